#pragma once

#include <QString>
#include <QStringList>

// The backends a test runs on, as the rows of its data table: "sqlite" (a file), "pg" (the test
// PostgreSQL through QPSQL) and "odbc-pg" (the same through QODBC and psqlODBC).
//
// Without the test PostgreSQL its rows cannot run: when the suite runs as CI runs it, the test
// fails saying so; elsewhere the rows are left out, the program says so when it ends, and a
// test with no row left is skipped (see TestParts.h).
namespace Backends {

const QStringList &All();

// In a _data function: the backends among `wanted` that run here, to make rows of (the test
// must still have a row when none do).
QStringList ForRows(const QStringList &wanted = All());
// In a _data function: a "backend" column and one row for each backend of ForRows(wanted);
// the test is skipped when there is none.
void AddRows(const QStringList &wanted = All());

} // namespace Backends
