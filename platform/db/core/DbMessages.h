/*
 * Gives each message as a function that returns its text, inline so that many sources can include
 * the header. Only ProviderNotFound fills in its own value; the other texts that carry %1, %2 and
 * so on return them open, and the caller fills them with QString::arg. The order of the markers is
 * therefore part of each function's contract, and nothing checks it when compiling. Values that
 * may hold a % themselves should go in through one arg(a, b) call, since chained calls also
 * replace markers inside the text just inserted.
 */
#pragma once

#include <QString>

// The data layer's own message texts, in one place. Which of them carry a dataset's name is
// decided where they are raised (TDataSet::Raise).
namespace DbMessages {

// --- connection -----------------------------------------------------------------------------
// qtDriver: the Qt driver that is missing, when the provider is known but its driver is not.
inline QString ProviderNotFound(const QString &qtDriver = {})
{
    const QString text = QStringLiteral("Provider cannot be found. It may not be properly installed");
    // With "QODBC" the text ends in "(Qt driver QODBC)"; without a name the plain sentence stays.
    return qtDriver.isEmpty() ? text : text + QStringLiteral(" (Qt driver %1)").arg(qtDriver);
}
inline QString MissingConnection() { return QStringLiteral("Missing Connection or ConnectionString"); }
inline QString NotSqliteDatabase() { return QStringLiteral("The connection is not an open SQLite database"); }

// For a server that offers no encryption at all; SessionNotEncrypted is for one that would encrypt
// the login only. Both texts promise that the password was not sent, so they are true only when
// raised before the login goes out.
inline QString EncryptionRequired()
{
    return QStringLiteral("The server does not offer an encrypted connection, and this connection requires one "
                          "(Encrypt): the login and the password were not sent");
}
inline QString SessionNotEncrypted()
{
    return QStringLiteral("The server does not encrypt the session (it would encrypt the login alone), and this "
                          "connection requires an encrypted one (Encrypt): the login and the password were not sent");
}
// The marker takes the limit in whole seconds as the text spells the unit itself; a limit kept in
// milliseconds has to be divided first.
inline QString NoAnswer() { return QStringLiteral("The database did not answer within %1 s"); }
inline QString NoAnswerConnectionClosed()
{
    // The marker of NoAnswer stays open in the joined text, so one arg call still fills it: 30
    // gives "did not answer within 30 s; the connection was closed, ...".
    return NoAnswer() + QStringLiteral("; the connection was closed, and the next action connects again");
}
inline QString DatabaseFileGone()
{
    // Says that nothing was saved, so it fits only where the write has not taken place.
    return QStringLiteral("The database file %1 is no longer there: it was deleted or moved away while the program ran, "
                          "and nothing was saved. Put the file back and save again");
}
inline QString DatabaseFileNotReopened()
{
    // %1 is the file and %2 the reason opening it failed. A path may hold a % of its own, so both
    // belong in one arg call.
    return QStringLiteral("The database file %1 was replaced while the program ran, and opening it again failed: %2");
}
inline QString FreeTdsCannotTake()
{
    // %1 names the setting, not its value: the sentence reads "The password holds ...". In an ODBC
    // connection string a closing brace ends a quoted value and a semicolon ends the attribute, so
    // the two together inside a value look like its end.
    return QStringLiteral("The %1 holds \"};\", which the FreeTDS driver cannot take; "
                          "change it, or use Microsoft's ODBC driver (Driver)");
}
inline QString OdbcFileDsnText()
{
    // Qt's ODBC driver looks for ".dsn" anywhere in the database name it is given, and that may be
    // a whole connection string; any part of it can therefore set this off.
    return QStringLiteral("The server, database or user name holds \".dsn\", which Qt's ODBC driver takes for a file DSN");
}
inline QString CAFileUnreadable() { return QStringLiteral("The CA file \"%1\" cannot be read"); }
inline QString CAFileUnusableFreeTds()
{
    // The limit is spelled out in the text and must be changed together with the check behind it.
    // It counts bytes, not characters: 120 letters of two bytes each in UTF-8 make 240 bytes,
    // already too long.
    return QStringLiteral("The CA file \"%1\" cannot be given to FreeTDS: its path or the server's name holds ; # or "
                          "more than one blank in a row, begins or ends with a blank, or is longer than 200 bytes");
}
inline QString FreeTdsConfigSet()
{
    return QStringLiteral("FREETDSCONF names FreeTDS's settings file (%1): leave CAFile out, and put the server into "
                          "that file with \"ca file = ...\"");
}
inline QString FreeTdsConfigNotWritten() { return QStringLiteral("The FreeTDS settings for the CA file cannot be written: %1"); }
inline QString CAFileMicrosoftDriver()
{
    return QStringLiteral("Microsoft's ODBC driver checks the server's certificate against the machine's CA store, not "
                          "a CA file: add the CA there (update-ca-certificates) and leave CAFile out");
}
// Unlike CAFileUnreadable, this is about the characters of the path, not the file's content:
// semicolons and braces have a meaning of their own in a connection string.
inline QString CAFileUnusable() { return QStringLiteral("The CA file \"%1\" cannot be used: its path holds ; { or }"); }
inline QString NoSystemCertificates()
{
    return QStringLiteral("The system's CA certificates, which check the server's certificate, are not installed "
                          "(ca-certificates): install them, or give CAFile");
}
inline QString PinnedCertificateUnreadable()
{
    return QStringLiteral("The server certificate pinned at setup (\"%1\") cannot be read: run magazin --setup again");
}
inline QString PinnedCertificateDiffers()
{
    // %1 is the fingerprint the server showed, %2 the pinned one. Swapped, the message would still
    // look right and would mislead whoever compares the two.
    return QStringLiteral("The server's certificate (SHA-256 %1) is not the one pinned at setup (SHA-256 %2): the "
                          "connection was closed. If the server's certificate was replaced, run magazin --setup again");
}
inline QString PinnedCertificateNeedsLibpq()
{
    return QStringLiteral("A certificate pinned at setup can be held against the server's only by PostgreSQL's own "
                          "client library, not through psqlODBC: nothing was sent to the server. Run magazin --setup "
                          "without an ODBC driver, or give a CA file instead of the pin");
}
inline QString CertificateNotTrusted()
{
    // Begins in lower case and so reads as the continuation of a longer message; %1 is the reason
    // the certificate was refused.
    return QStringLiteral("the server's certificate is not trusted (%1), so the password was not sent; magazin --setup "
                          "shows the certificate's fingerprint and can pin it");
}
inline QString PinnedMicrosoftDriver()
{
    return QStringLiteral("Microsoft's ODBC driver checks the server's certificate against the machine's CA store, not "
                          "a pinned certificate: add the server's certificate there (update-ca-certificates)");
}

// --- dataset state --------------------------------------------------------------------------
inline QString NotEditing() { return QStringLiteral("Dataset not in edit or insert mode"); }
inline QString DataSetClosed() { return QStringLiteral("Cannot perform this operation on a closed dataset"); }
inline QString DataSetOpen() { return QStringLiteral("Cannot perform this operation on an open dataset"); }
inline QString DataSetEmpty() { return QStringLiteral("Cannot perform this operation on an empty dataset"); }
inline QString ReadOnlyDataSet() { return QStringLiteral("Cannot modify a read-only dataset"); }
inline QString NoCurrentRecord()
{
    return QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                          "Requested operation requires a current record");
}

// --- fields ---------------------------------------------------------------------------------
inline QString FieldNotFound() { return QStringLiteral("Field '%1' not found"); }
// %1 is the field, %2 the kind asked for and %3 the kind the field has; FieldTypeName gives the
// names for the last two.
inline QString FieldTypeMismatch() { return QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3"); }
inline QString InvalidIntValue() { return QStringLiteral("'%1' is not a valid integer value for field '%2'"); }
// The value comes first and the field second, as in InvalidIntValue, while the other field
// messages begin with the field. A call for 300 in a field Count limited to 0 to 255 passes 300,
// Count, 0, 255.
inline QString ValueOutOfRange() { return QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4"); }
inline QString FieldReadOnly() { return QStringLiteral("Field '%1' cannot be modified"); }
// %2 is the greatest length allowed, not the length of the value.
inline QString ValueTooLong() { return QStringLiteral("Value for field '%1' is longer than %2 characters"); }
inline QString NulCharacter() { return QStringLiteral("Value for field '%1' holds a NUL character, which cannot be stored"); }

// --- writing rows ---------------------------------------------------------------------------
inline QString TransactionRolledBack()
{
    // Holds only for a unit that was rolled back as a whole; when the outcome is unknown,
    // MayHaveBeenStored is the text that fits.
    return QStringLiteral("Nothing was stored: a part of the change was refused");
}

inline QString RowChangedForUpdate()
{
    // The wording stays open ("may have been changed") because an UPDATE that finds no row cannot
    // tell a changed row from a deleted one.
    return QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read");
}
inline QString RowChangedForDelete()
{
    return QStringLiteral("Row cannot be located for deletion. Some values may have been changed since it was last read");
}
inline QString IdentityInsertNeedsAlter()
{
    // The brackets are already in the text, so %1 takes the bare table name: dbo.Items would come
    // out as [dbo.Items], which SQL Server reads as one name.
    return QStringLiteral("Storing a row with its master's key needs SET IDENTITY_INSERT, and that needs the ALTER "
                          "permission on the table, which this login lacks: GRANT ALTER ON [%1] TO the login");
}
inline QString KeySequenceNeedsPermission()
{
    // The script's name and the "_keys" ending are plain text here; renaming either in the
    // database scripts means changing this message too.
    return QStringLiteral("New rows take their keys from a sequence of the database (named after the table, ending "
                          "in _keys), which this login may not make or take values from: run sqlserver-keys.sql "
                          "of the program's schema scripts as the database's owner, and GRANT UPDATE ON the "
                          "sequence TO the login");
}
inline QString MayHaveBeenStored()
{
    // A connection lost after the statement was sent leaves open whether it took effect, so the
    // text claims neither success nor failure.
    return QStringLiteral("The server may have stored the row before the connection was lost; Refresh shows it");
}
inline QString KeyTaken()
{
    // %1 is the table, %2 the key already in use.
    return QStringLiteral("The new rows were not stored: a row of %1 already holds the key %2 they were to carry");
}
inline QString RowNotAdded() { return QStringLiteral("The database did not add the row"); }
inline QString MasterNotPosted() { return QStringLiteral("Master record is missing"); }

// --- find criteria --------------------------------------------------------------------------
inline QString InvalidCriterion() { return QStringLiteral("Invalid find criterion \"%1\": %2"); }
inline QString CriterionUnclosedFieldName() { return QStringLiteral("the closing \"]\" of the field name is missing"); }
inline QString CriterionEmptyFieldName() { return QStringLiteral("the field name is empty"); }
inline QString CriterionFieldExpected() { return QStringLiteral("a field name is expected"); }
inline QString CriterionOperatorExpected()
{
    return QStringLiteral("an operator (=, <>, <, >, <=, >=, LIKE) is expected after the field name");
}
inline QString CriterionValueExpected() { return QStringLiteral("a value is expected after the operator"); }
// %1 is the delimiter that was expected. It has to be filled before the text goes into
// InvalidCriterion, which would otherwise show the marker.
inline QString CriterionUnclosedValue() { return QStringLiteral("the closing %1 of the value is missing"); }
inline QString CriterionTextAfterValue() { return QStringLiteral("text follows the closing %1 of the value"); }
inline QString CriterionLikeNeedsText() { return QStringLiteral("LIKE needs a text value in apostrophes or \"#\" signs"); }
// For a value such as Smith in Name = Smith, which is no number and has no delimiters.
inline QString CriterionBadValue() { return QStringLiteral("the value is neither a number nor a delimited text"); }
inline QString CriterionWildcardNotLast()
{
    // "Ab*" is accepted, "*b" and "A*b" are not.
    return QStringLiteral("a LIKE pattern may hold a wildcard (\"*\" or \"%\") only as its last character");
}

} // namespace DbMessages
