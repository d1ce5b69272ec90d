#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

class TFDM;

// Small helpers shared by the reliability tests.
namespace Reliability {

// The first value of a statement run through a connection of its own: what another program
// sees in the database.
QVariant ReadBack(const QString &connectionString, const QString &sql, const QVariantList &values = {});
// The row counts of the eight tables, read so, as the program's check prints them.
QString TableCounts(const QString &connectionString);

// Whether an error text is what a provider says when the server cannot be reached or the
// session was cut.
bool IsConnectionFailure(const QString &text);

// A data module on the connection string, made the way the program makes it.
std::unique_ptr<TFDM> OpenDataModule(const QString &connectionString);

// Sets an environment variable for its lifetime (unsets it when value is null), then puts
// back what was there.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const QByteArray &value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_saved;
};

// A figure of the run, printed at the end of the test program as "figure: <name> = <value>".
void Count(const char *name, int by = 1);
void PrintFigures();

} // namespace Reliability
