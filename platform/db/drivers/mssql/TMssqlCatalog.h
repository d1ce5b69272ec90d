#pragma once

#include "platform/db/drivers/TColumnInfo.h"

#include <QString>

class QSqlQuery;

// How SQL Server's catalog describes a table's columns for the program: the kind of each
// column (the integer types of databases moved from desktop databases among the integers, each
// with the range it holds), its size in UTF-16 code units, what the optimistic check compares,
// the row version, and the key's type as a declaration spells it.
class TMssqlCatalog
{
public:
    // The catalog query; its one bound value is the table's quoted name, bound by the caller.
    static QString ColumnsQuery();
    // The query's rows: name, type, max_length, is_identity, is_computed, is_key,
    // is_rowversion, precision, scale.
    static TColumnList Columns(QSqlQuery &rows);
    // The catalog query for several tables at once: for each of `count` bound quoted names, in
    // order, the table's number (from 0) and the rows it holds as its partitions count them,
    // then the columns as ColumnsQuery gives them.
    static QString TablesColumnsQuery(int count, const QString &placeholder);
    // A column from a row of either query, its values from result column `first` on.
    static TColumnInfo ColumnFromRow(const QSqlQuery &rows, int first);
    // One column from its catalog values (max_length in bytes, -1 for (MAX)).
    static TColumnInfo Column(const QString &name, const QString &typeName, int maxLength, int precision, int scale);
};
