#pragma once

#include "platform/db/connection/TADOConnection.h"
#include "platform/db/dataset/TADOTable.h"
#include "platform/db/dataset/TDataSource.h"
#include "support/TestDatabase.h"

#include <QString>
#include <QVariant>

// A goods-like master "M" with two details "D1" and "D2" that share its key, open on a fresh
// database: "sqlite" (a file), "pg" (QPSQL) or "odbc-pg" (QODBC through psqlODBC). "Log"
// records every insert in the order the database saw it. A database that cannot be made fails
// the test, and the datasets stay closed.
struct MasterDetailFixture
{
    TestDatabase database;
    QString connectionString;
    TADOConnection connection;
    TADOTable master, d1, d2;
    TDataSource masterSource, d1Source, d2Source;

    explicit MasterDetailFixture(const QString &backend = QStringLiteral("sqlite"));

    // Runs a statement directly (DDL included); a failure ends the test program.
    void Exec(const QString &sql);
    QVariant Scalar(const QString &sql);
    // "M:4 D1:4 D2:4": the inserts since the fixture was made.
    QString Log();

private:
    void Setup(TADOTable &table, TDataSource &source, const char *tableName, const char *name);
};
