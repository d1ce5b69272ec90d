#pragma once

#include "TdsReply.h"
#include "TdsStandIn.h"
#include "platform/db/connection/TADOConnection.h"
#include "platform/db/dataset/TADOTable.h"

#include <QList>
#include <QString>
#include <QVariant>

// A table of the stand-in server: its columns (the first is the key), its rows, and what the
// catalog query of the SQL Server dialect and "SELECT * FROM [table]" answer for it.
struct TdsTable
{
    QString name;
    TdsColumns columns;
    QList<QVariantList> rows;

    // The catalog's rows for the columns (name, type, max_length, identity, computed, key, rowversion,
    // precision, scale).
    TdsReply CatalogReply() const;
    // The columns, then the rows given, then their count.
    TdsReply RowsReply(const QList<QVariantList> &someRows) const;
    TdsReply RowsReply() const { return RowsReply(rows); }
    // Scripts the catalog query and the table's SELECT * on server.
    void ScriptOn(TdsStandIn &server) const;
};

// A stand-in with a table scripted, and a connection and a table dataset on it (not yet open).
// The connection waits 2 s at most for the login and for each statement.
struct TdsFixture
{
    TdsStandIn server;
    TADOConnection connection;
    TADOTable table;

    explicit TdsFixture(const TdsTable &t, const QString &password = QStringLiteral("shop-secret"),
                        const QString &extra = QStringLiteral("Encrypt=no"));
};
