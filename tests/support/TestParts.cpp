/*
 * Decides what happens to a test whose needed part is absent: in CI it fails, elsewhere the gap is
 * noted and reported once. LeftOut passes each note to a single LeftOutNotes object, which groups
 * them by part, then by kind, then by test name. Its destructor prints them to stderr as the
 * program ends.
 */
#include "TestParts.h"

#include "TestPg.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace TestParts {

namespace {

// Collects what was left out and prints it in one line when the program ends.
class LeftOutNotes
{
public:
    ~LeftOutNotes()
    {
        if (m_parts.isEmpty())
            return;
        QStringList parts;
        for (const Part &part : m_parts) {
            QStringList groups;
            for (const Group &group : part.groups)
                groups.append(group.name + QLatin1Char(' ') + group.tests.join(QStringLiteral(", ")));
            parts.append(QStringLiteral("without %1: %2").arg(part.name, groups.join(QStringLiteral("; "))));
        }
        const QString line = QStringLiteral("%1: partial run: %2\n").arg(m_program, parts.join(QStringLiteral("; ")));
        std::fputs(line.toLocal8Bit().constData(), stderr);
    }
    void Add(const QString &part, const QString &kind, const QString &test)
    {
        // The name is taken while the application object still exists, because the destructor runs
        // after main, when it may be gone.
        if (m_program.isEmpty() && QCoreApplication::instance())
            m_program = QCoreApplication::applicationName();
        QStringList &tests = Find(Find(m_parts, part).groups, kind).tests;
        // A test can be noted once per data row or call, but is listed once.
        if (!tests.contains(test))
            tests.append(test);
    }

private:
    struct Group
    {
        QString name;   // what of them was left out: "tests", "the psqlODBC row of"
        QStringList tests;
    };
    struct Part
    {
        QString name;
        QList<Group> groups;
    };
    template <class T>
    static T &Find(QList<T> &list, const QString &name)
    {
        for (T &item : list) {
            if (item.name == name)
                return item;
        }
        // The returned reference points into the list, so it holds only until the next append to
        // that list.
        list.append(T{name});
        return list.last();
    }

    QString m_program;
    QList<Part> m_parts;
};

LeftOutNotes &Notes()
{
    // Built by the first note, so a run that left nothing out has no object and prints nothing.
    static LeftOutNotes notes;
    return notes;
}

} // namespace

bool InCi()
{
    const QString ci = qEnvironmentVariable("CI").trimmed().toLower();
    return ci == QLatin1String("true") || ci == QLatin1String("1");
}

bool HaveTestPg()
{
    return TestPg::available();
}

QString TestPgMissing()
{
    return QStringLiteral("the test PostgreSQL (MAGAZIN_TEST_PG_* are not set; scripts/run-tests starts one)");
}

void LeftOut(const QString &part, const QString &what)
{
    const QString kind = what.isEmpty() ? QStringLiteral("tests") : what + QStringLiteral(" of");
    Notes().Add(part, kind, QString::fromLatin1(QTest::currentTestFunction()));
}

QString MissingInCi(const QString &part)
{
    return QStringLiteral("CI=true, and this test needs %1").arg(part);
}

bool Need(bool available, const QString &part, const QString &what)
{
    if (available)
        return true;
    // QFAIL would not compile here, since it returns without a value; qFail only records the
    // failure, and the caller goes on with false.
    if (InCi())
        QTest::qFail(qPrintable(MissingInCi(part)), __FILE__, __LINE__);
    else
        LeftOut(part, what);
    return false;
}

} // namespace TestParts
