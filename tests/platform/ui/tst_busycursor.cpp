// The busy cursor while the program waits for the database: a wait that ends before the delay
// leaves the mouse alone; one that holds the window's thread past it shows the busy cursor, and
// its end (or the end of the cursor object) puts the mouse back.
#include "platform/ui/TBusyCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTest>

#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Holds the window's thread, as a blocking driver call does, until the cursor shows or a
// generous bound passes.
bool HoldUntilShown(const TBusyCursor &cursor)
{
    const auto bound = std::chrono::steady_clock::now() + 20s;
    while (!cursor.Shown() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(10ms);
    return cursor.Shown();
}

bool ShowsWaitCursor()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

} // namespace

class TestBusyCursor : public QObject
{
    Q_OBJECT

private slots:
    void waitEndingBeforeTheDelayLeavesTheCursorAlone()
    {
        TBusyCursor cursor(1h);
        for (int wait = 0; wait < 3; ++wait) {
            cursor.Begin();
            QVERIFY(!cursor.Shown());
            QVERIFY(!QGuiApplication::overrideCursor());
            cursor.End();
            QVERIFY(!QGuiApplication::overrideCursor());
        }
    }

    void waitPastTheDelayShowsTheCursorUntilItEnds()
    {
        TBusyCursor cursor(20ms);
        for (int wait = 0; wait < 2; ++wait) {
            cursor.Begin();
            QVERIFY(HoldUntilShown(cursor));
            QVERIFY(ShowsWaitCursor());
            cursor.End();
            QVERIFY(!cursor.Shown());
            QVERIFY(!QGuiApplication::overrideCursor());
        }
    }

    void cursorOfTheProgramStaysUnderTheBusyCursor()
    {
        QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
        {
            TBusyCursor cursor(20ms);
            cursor.Begin();
            QVERIFY(HoldUntilShown(cursor));
            QVERIFY(ShowsWaitCursor());
        }
        // Gone with the object, while its wait still ran: the program's own cursor is back.
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
        QGuiApplication::restoreOverrideCursor();
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(TestBusyCursor)
#include "tst_busycursor.moc"
