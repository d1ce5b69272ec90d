#pragma once

#include <QString>

// The large "Magazin" databases of the benchmarks: a SQLite file per size, with N goods, one
// type and one manufacturer row per goods key, N/10 employees with their position, address and
// department rows, N/10 suppliers, an index on the goods name (for SQLite's own prefix query)
// and the keystroke script over its goods names. The same N always gives the same rows.
class TBenchDatabase
{
public:
    static QString DatabasePath(const QString &folder, int goods);
    static QString KeystrokesPath(const QString &folder, int goods);
    static QString ConnectionString(const QString &databasePath);
    // The name of the index on "Tovary"."Наименование".
    static const char *NameIndex();

    // Writes both files for N goods into folder (made when missing), replacing older ones.
    // Throws std::runtime_error.
    static void Generate(const QString &folder, int goods);
};
