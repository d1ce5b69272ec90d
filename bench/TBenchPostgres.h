#pragma once

#include <QString>

// The benchmark databases on the PostgreSQL server named by MAGAZIN_TEST_PG_HOST, _PORT, _USER
// and _PASSWORD (scripts/run-bench starts a throwaway one): a database "magazin_bench_N" per
// size with the "Magazin" schema, its views, and the same rows as the SQLite file for N.
class TBenchPostgres
{
public:
    static bool Available();
    static QString DatabaseName(int goods);
    // The connection string of the data layer for the database of N goods.
    static QString ConnectionString(int goods);

    // Makes the database for N goods afresh (an older one is dropped), installs the schema,
    // loads the rows in one transaction, moves the key sequences past the loaded keys and
    // analyses the tables. Throws std::runtime_error.
    static void Load(int goods);
};
