#pragma once

class TADOConnection;

// A unit of work on the connection: what runs between construction and Commit is stored
// together or not at all. Nested units join the outermost one, which alone commits. A unit
// left without Commit (an exception on the way) rolls back what it wrote.
class TTransaction
{
public:
    explicit TTransaction(TADOConnection &connection);   // throws EDatabaseError
    ~TTransaction();
    TTransaction(const TTransaction &) = delete;
    TTransaction &operator=(const TTransaction &) = delete;

    // Throws EDatabaseError with the provider's text when the database refuses the commit;
    // nothing of the unit is stored then.
    void Commit();

private:
    TADOConnection &m_connection;
    bool m_done = false;
};
