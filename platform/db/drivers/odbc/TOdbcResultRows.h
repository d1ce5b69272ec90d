#pragma once

#include "platform/db/drivers/TResultReader.h"

#include <QList>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// The rows of a query on Qt's ODBC driver, read through the statement's own ODBC handle:
// Qt's driver reads a text into a buffer of the column's size in characters plus one, in
// narrow characters when the driver is FreeTDS, and a Cyrillic text longer than that buffer
// comes back empty or with broken letters. Here every text is read as UTF-16 in as many pieces
// as it takes, integers as 64 bits, a whole number of a decimal type without decimals or of
// money (12.0000) as an integer and any other as its text, bytes as their text "0x..." (how
// the program holds and shows them). A query without a statement handle reads through Qt.
class TOdbcResultRows : public TResultReader::Rows
{
public:
    enum class Kind { Integer, Real, Decimal, Text, Bytes };
    // A result column as the driver describes it: its name, how it is read, its ODBC type and
    // size (characters for a text, bytes for bytes; 0 where it has none, or no bound).
    struct Column
    {
        QString name;
        Kind kind = Kind::Text;
        short type = 0;
        qulonglong size = 0;
    };

    explicit TOdbcResultRows(QSqlQuery &query);
    // The rows of a statement handle of the program's own (TOdbcDirectResult).
    explicit TOdbcResultRows(void *statement);

    bool SkipToRows() override;
    bool Next() override;
    QVariant Value(int column) const override;
    const QSqlError &Error() const override { return m_error; }

    // The columns of the statement's current result.
    static QList<Column> DescribeColumns(void *statement);
    // A decimal's text as an integer when it is whole and fits 64 bits, else the text.
    static QVariant WholeNumber(const QString &text);
    // The diagnostic records of a statement, one after the other, as Qt's driver joins them
    // (and the first record's SQLSTATE after them, withState); the native error numbers of all
    // of them joined by ";".
    static QSqlError OdbcError(void *statement, const QString &what, QSqlError::ErrorType type, bool withState = false);

private:
    void DescribeColumns();
    QVariant ReadOdbcValue(int column, Kind kind);
    QByteArray ReadPieces(int column, short cType, int terminatorBytes, bool &isNull);
    void SetOdbcError(const QString &what);
    // Whether result column `column` (from 1) of statement is of a money type.
    static bool IsMoney(void *statement, int column);

    QSqlQuery *m_query = nullptr;
    void *m_statement = nullptr;     // the ODBC statement handle, when the query runs on ODBC
    QList<Kind> m_kinds;
    QVariantList m_row;
    QSqlError m_error;
};
