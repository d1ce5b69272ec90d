// The busy cursor while the program waits for the database: put up when a wait begins and
// taken down when it ends, by the window's thread itself (Qt's cursor is that thread's); a wait
// on another thread leaves the mouse alone, and the end of the cursor object puts it back.
#include "platform/ui/TBusyCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTest>

#include <thread>

namespace {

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
    void waitShowsTheCursorUntilItEnds()
    {
        TBusyCursor cursor;
        for (int wait = 0; wait < 2; ++wait) {
            cursor.Begin();
            QVERIFY(cursor.Shown());
            QVERIFY(ShowsWaitCursor());
            cursor.End();
            QVERIFY(!cursor.Shown());
            QVERIFY(!QGuiApplication::overrideCursor());
        }
    }

    void waitOnAnotherThreadLeavesTheCursorAlone()
    {
        TBusyCursor cursor;
        std::thread([&cursor] {
            cursor.Begin();
            cursor.End();
            cursor.Begin();
        }).join();
        QVERIFY(!cursor.Shown());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void cursorOfTheProgramStaysUnderTheBusyCursor()
    {
        QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
        {
            TBusyCursor cursor;
            cursor.Begin();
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
