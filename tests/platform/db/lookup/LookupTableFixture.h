#pragma once

#include "platform/db/connection/TADOConnection.h"
#include "platform/db/dataset/TADOTable.h"
#include "platform/db/lookup/TLookupCursor.h"

#include <QTemporaryDir>

class TField;

// A SQLite file with one table "T" ("Код" key, "Имя" text of 50, "Цена" integer) for the test
// to fill, then opened by OpenTable as a table dataset with declared fields; and the dataset's
// lookup cursor, owned here as the search side owns it in the data module.
struct LookupTableFixture
{
    LookupTableFixture();

    // Runs a statement on the file; a failure ends the test program.
    void Exec(const QString &sql);
    void OpenTable();
    // The lookup cursor, ordered by the field.
    TLookupCursor &Cursor(const QString &field = QStringLiteral("Имя"));
    // "name#key" of a record, "NULL#key" for a NULL name.
    QString Describe(TRowStore::Record record) const;

    QTemporaryDir dir;
    TADOConnection connection;
    TADOTable table;
    TLookupCursor lookup{table};
    TField *kod = nullptr;
    TField *name = nullptr;
    TField *price = nullptr;
};
