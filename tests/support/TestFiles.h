#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Files as the tests read and write them.

// The file's bytes; empty when it cannot be read.
QByteArray ReadFile(const QString &path);
// Writes the bytes whole; false when that fails.
bool WriteFile(const QString &path, const QByteArray &content);
// Whether the bytes hold the text in UTF-8 or UTF-16.
bool Holds(const QByteArray &bytes, const QString &text);
// The regular files below the folder (and its subfolders unless not recursive), or those
// written since `since` when given, that hold the text in UTF-8 or UTF-16; files over 64 MiB
// are not read.
QStringList FilesHolding(const QString &folder, const QString &text, const QDateTime &since = {}, bool recursive = true);
