#pragma once

#include <QString>
#include <QTest>

// The parts of this machine some tests need: the test PostgreSQL that scripts/run-tests starts,
// the PostgreSQL server programs, the keyring (QtKeychain, a D-Bus session with gnome-keyring,
// secret-tool). The X tests (tests/app/x11-session.sh) follow the same rule.
//
// When the suite runs as CI runs it (CI=true in the environment), every part must be there: a
// test that needs a missing one fails and says which part is missing. Elsewhere the test, or
// the rows of its data table that need the part, are left out, and the program says so in one
// line when it ends.
namespace TestParts {

// Whether the environment says the suite runs in CI (CI=true, or CI=1).
bool InCi();
// Whether the test PostgreSQL (MAGAZIN_TEST_PG_*) is there.
bool HaveTestPg();
// "the test PostgreSQL (MAGAZIN_TEST_PG_* are not set; scripts/run-tests starts one)"
QString TestPgMissing();

// Notes that the current test (`what` empty) or a part of it ("the psqlODBC row") was left out
// for want of `part`, for the one line at the end:
// "tst_x: partial run: without <part>: tests a, b; the pg/odbc-pg rows of c, d; without ...".
void LeftOut(const QString &part, const QString &what = QString());
// The text a test fails with in CI when the part is missing.
QString MissingInCi(const QString &part);

// Before the rows of a data table, or the half of a test, that need a part: whether the part is
// there. When it is not, fails the test in CI, and elsewhere notes `what` ("the psqlODBC row")
// as left out; the test goes on either way, without what needs the part.
bool Need(bool available, const QString &part, const QString &what);

} // namespace TestParts

// In a test function, or in a _data function for the whole test: when `available` is false,
// fails in CI, and elsewhere skips with a note for the line at the end. `part` names what is
// missing and how to get it.
#define REQUIRE_PART(available, part)                                                              \
    do {                                                                                           \
        if (!(available)) {                                                                        \
            const QString part_ = (part);                                                          \
            if (TestParts::InCi())                                                                 \
                QFAIL(qPrintable(TestParts::MissingInCi(part_)));                                  \
            TestParts::LeftOut(part_);                                                             \
            QSKIP(qPrintable(QStringLiteral("needs ") + part_));                                   \
        }                                                                                          \
    } while (false)

#define REQUIRE_TEST_PG() REQUIRE_PART(TestParts::HaveTestPg(), TestParts::TestPgMissing())
