/*
 * Works out which detail rows hang on a master row, deletes them and tells open datasets. The
 * constructor records table, column and value up front, so Delete and LetGo use the same list and
 * LetGo no longer needs the master's row. Delete belongs inside the unit of work and LetGo after
 * its commit, since a rollback would otherwise leave datasets without rows that still exist.
 */
#include "platform/db/dataset/TOwnedRows.h"

#include "platform/db/connection/TADOConnection.h"
#include "platform/db/connection/TStatementBatch.h"
#include "platform/db/dataset/TConnectionDataSets.h"
#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/dataset/TMasterDataLink.h"

#include <algorithm>

namespace {

bool SameTable(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TOwnedRows::TOwnedRows(const TDataSet &master, const QVariantList &row)
{
    // Looks beyond the given dataset: a detail linked to another dataset on the same table counts
    // as well.
    for (const TDataSet *onTable : TConnectionDataSets::Of(*master.Connection()).DataSets()) {
        if (!SameTable(onTable->UpdateTable(), master.UpdateTable()))
            continue;
        for (const TDataSet *detail : TMasterDataLink::DetailsOf(*onTable)) {
            const TField *masterField = master.FindField(detail->MasterFields());
            // Without index fields, the link column is taken to have the same name in both tables.
            const QString linkField = detail->IndexFieldNames().isEmpty() ? detail->MasterFields() : detail->IndexFieldNames();
            // The row must be in the master's store order, because StoreColumn indexes it. A NULL
            // link value owns no rows.
            if (masterField && !detail->UpdateTable().isEmpty() && !row[masterField->StoreColumn()].isNull())
                Add(detail->UpdateTable(), {linkField, row[masterField->StoreColumn()]});
        }
    }
}

void TOwnedRows::Add(const QString &table, const TColumnValue &rows)
{
    // Two datasets on one master table may have details on the same table and column, which then
    // yield a single delete.
    const bool known = std::any_of(m_rows.begin(), m_rows.end(), [&](const auto &owned) {
        return SameTable(owned.first, table) && owned.second.column == rows.column;
    });
    if (!known)
        m_rows.append({table, rows});
}

void TOwnedRows::Delete(TADOConnection &connection) const
{
    for (const auto &[table, rows] : m_rows) {
        const TSqlStatement statement = connection.Dialect().DeleteRow(table, rows, {});
        // An open batch collects the statement; otherwise it runs at once.
        if (TStatementBatch *batch = connection.Batch())
            batch->Add(statement);
        else
            connection.Execute(statement);
    }
}

void TOwnedRows::LetGo(TADOConnection &connection) const
{
    for (const auto &[table, rows] : m_rows) {
        for (TDataSet *other : TConnectionDataSets::Of(connection).DataSets()) {
            if (other->Active() && SameTable(other->UpdateTable(), table))
                other->RowsDeletedElsewhere(rows);
        }
    }
}
