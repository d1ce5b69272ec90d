#pragma once

#include <QSqlError>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSqlQuery;
class QSqlRecord;
class TSqlDialect;

// Reads the rows of an executed query, each value as the data layer holds it: qlonglong,
// double, QString, or a null QVariant. How they are read is the driver's (TSqlDialect::ResultRows).
class TResultReader
{
public:
    // One driver's way of reading the rows of a query.
    class Rows
    {
    public:
        virtual ~Rows() = default;
        // Moves past the results of a batch that have no columns (row counts) to the first that
        // has; false when there is none.
        virtual bool SkipToRows() = 0;
        // The next row; false at the end and on failure (then Error() is set).
        virtual bool Next() = 0;
        // A value of the row read by Next.
        virtual QVariant Value(int column) const = 0;
        virtual const QSqlError &Error() const = 0;
    };

    TResultReader(QSqlQuery &query, const TSqlDialect &dialect);
    ~TResultReader();
    TResultReader(const TResultReader &) = delete;
    TResultReader &operator=(const TResultReader &) = delete;

    bool SkipToRows() { return m_rows->SkipToRows(); }
    bool Next() { return m_rows->Next(); }
    QVariant Value(int column) const { return m_rows->Value(column); }
    const QSqlError &Error() const { return m_rows->Error(); }

    // The names of a result's columns, in order.
    static QStringList ColumnNames(const QSqlRecord &result);

private:
    std::unique_ptr<Rows> m_rows;
};
