/*
 * Supplies the texts the data layer puts into its exceptions, built by inline functions that
 * return a QString. Texts with %1, %2 or %3 are templates that the caller completes with arg(), as
 * FieldByName does with the name it could not find.
 */
#pragma once

#include <QString>

// The data layer's own message texts, in one place.
namespace DbMessages {
// TDataSet raises this when a field is set or a post is asked for outside edit and insert state.
inline QString NotEditing() { return QStringLiteral("Dataset not in edit or insert mode"); }
inline QString DataSetClosed() { return QStringLiteral("Cannot perform this operation on a closed dataset"); }
inline QString DataSetOpen() { return QStringLiteral("Cannot perform this operation on an open dataset"); }
inline QString DataSetEmpty() { return QStringLiteral("Cannot perform this operation on an empty dataset"); }
inline QString FieldNotFound() { return QStringLiteral("Field '%1' not found"); }
inline QString FieldTypeMismatch() { return QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3"); }
inline QString InvalidIntValue() { return QStringLiteral("'%1' is not a valid integer value for field '%2'"); }
inline QString FieldReadOnly() { return QStringLiteral("Field '%1' cannot be modified"); }
inline QString ValueTooLong() { return QStringLiteral("Value for field '%1' is longer than %2 characters"); }
inline QString NulCharacter() { return QStringLiteral("Value for field '%1' holds a NUL character, which cannot be stored"); }
inline QString RowChangedForUpdate()
{
    return QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read");
}
inline QString RowChangedForDelete()
{
    return QStringLiteral("Row cannot be located for deletion. Some values may have been changed since it was last read");
}
// Raised when the writer hands back no stored row, before the insert's transaction is committed.
inline QString RowNotAdded() { return QStringLiteral("The database did not add the row"); }
// Raised when a detail row that takes its key from the master finds no key there.
inline QString MasterNotPosted() { return QStringLiteral("Master record is missing"); }
} // namespace DbMessages
