#pragma once

class TADOConnection;

// While it is held, the reads on the connection all see one state of the database (a master's
// rows and its details' read again): a read transaction where the backend gives one
// (TSqlDialect::BeginReadSnapshot); nothing elsewhere, or inside a unit of work, whose reads
// see what it wrote.
class TReadSnapshot
{
public:
    explicit TReadSnapshot(TADOConnection &connection);   // throws EDatabaseError
    ~TReadSnapshot();
    TReadSnapshot(const TReadSnapshot &) = delete;
    TReadSnapshot &operator=(const TReadSnapshot &) = delete;

private:
    TADOConnection &m_connection;
    bool m_open = false;
};
