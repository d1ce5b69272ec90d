// The goods editor on a bad day, in the whole running program: the server stops while a row is
// being edited, another user changes the row first, rubbish is pasted into the boxes. The error
// box shows the provider's or the conflict's text, the editor stays open with what was typed,
// and "Сохранить и выйти" succeeds once the cause is gone.
#include "support/PrivatePgServer.h"
#include "support/ProgramFolders.h"
#include "support/Reliability.h"
#include "support/RunProgram.h"

#include "data/DM.h"
#include "app/Main.h"
#include "goods/EditTovar.h"
#include "goods/Tovary.h"
#include "goods/TovaryAdd.h"
#include "platform/db/core/DbMessages.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/dataset/TField.h"
#include "platform/ui/TDBEdit.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TMessageBox.h"
#include "staff/Sotrudniki.h"
#include "support/ApplicationTestMain.h"
#include "suppliers/Postavshiki.h"
#include "support/Backends.h"
#include "support/ConfirmRecorder.h"
#include "support/DemoMagazin.h"
#include "support/TestParts.h"
#include "support/UserInput.h"

#include <QApplication>
#include <QClipboard>

#include <optional>

using namespace Reliability;

namespace {

// The settings file and password that make the program open this connection string.
struct ProgramSettings
{
    QByteArray ini;
    QByteArray password;
};

ProgramSettings SettingsFor(const QString &connectionString)
{
    const TConnectionString cs(connectionString);
    QByteArray ini = "[Connection]\nProvider=" + cs.Provider().toUtf8() + "\nDataSource=\"" + cs.DataSource().toUtf8()
        + "\"\nInitialCatalog=" + cs.InitialCatalog().toUtf8() + "\n";
    if (!cs.UserID().isEmpty())
        ini += "UserID=" + cs.UserID().toUtf8() + "\n";
    if (cs.Contains("Driver"))
        ini += "Driver=" + cs.Value("Driver").toUtf8() + "\n";
    if (!cs.CAFile().isEmpty())
        ini += "CAFile=\"" + cs.CAFile().toUtf8() + "\"\n";
    return {ini, cs.Password().toUtf8()};
}

class PasswordVariable
{
public:
    explicit PasswordVariable(const QByteArray &password) : m_saved(qgetenv("MAGAZIN_PASSWORD"))
    {
        qputenv("MAGAZIN_PASSWORD", password);
    }
    ~PasswordVariable() { qputenv("MAGAZIN_PASSWORD", m_saved); }

private:
    QByteArray m_saved;
};

// The program's folders with a settings file that opens this connection string, and the
// password in the environment, while it lives.
class ProgramConfiguredFor
{
public:
    explicit ProgramConfiguredFor(const QString &connectionString)
        : m_settings(SettingsFor(connectionString)), m_password(m_settings.password)
    {
        m_written = m_folders.WriteSettings(m_settings.ini);
    }
    bool Written() const { return m_written; }

private:
    ProgramFolders m_folders;
    ProgramSettings m_settings;
    PasswordVariable m_password;
    bool m_written = false;
};

// The demo database on a backend, and the program's folders configured for it, while it lives.
struct ProgramOnDemo
{
    DemoMagazin db;
    std::optional<ProgramConfiguredFor> program;

    explicit ProgramOnDemo(const QString &backend) : db(backend)
    {
        if (db.ok())
            program.emplace(db.connectionString());
    }
    QString Error() const
    {
        if (!db.ok())
            return db.error();
        return program->Written() ? QString() : QStringLiteral("the settings file was not written");
    }
};

// Selects the box's whole text and pastes over it with Ctrl+V.
void PasteOver(QWidget *box, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

void ClickSave()
{
    QTest::mouseClick(FEditTovar->Button1, Qt::LeftButton);
}

void ClickCell(QAbstractItemView *grid, int row, int column)
{
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// Clicks the grid's cell and types the text, one key per character: the first key opens the
// cell, the others go to its editor (whichever window the window system made active).
void TypeIntoCell(TDBGrid *grid, int row, int column, const QString &text)
{
    ClickCell(grid, row, column);
    for (const QChar c : text) {
        QWidget *to = grid->CellEditor() ? static_cast<QWidget *>(grid->CellEditor()) : grid;
        QTest::sendKeyEvent(QTest::Click, to, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}


} // namespace

class TstWindowFaults : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { PrintFigures(); }

    void serverStopsWhileEditing_data()
    {
        QTest::addColumn<bool>("odbc");
        QTest::newRow("QPSQL") << false;
        QTest::newRow("psqlODBC") << true;
    }
    void serverStopsWhileEditing()
    {
        REQUIRE_TEST_PG();
        REQUIRE_PART(PrivatePgServer::Possible(), PrivatePgServer::Part());
        QFETCH(bool, odbc);
        PrivatePgServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        const QString cs = server.connectionString(odbc);
        QCOMPARE(InstallMagazin(cs), QString());
        const ProgramConfiguredFor program(cs);
        QVERIFY(program.Written());

        const QString name = "Телевизор «без связи» 📺";
        const ProgramRunResult run = RunProgram([&](const QStringList &errors) {
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
            FEditTovar->Show();
            QVERIFY(QTest::qWaitForWindowActive(FEditTovar));
            User::TypeOver(FEditTovar->DBEdit1, name);
            User::TypeOver(FEditTovar->DBEdit3, "27990");

            QVERIFY2(server.Stop(), qPrintable(server.error()));
            Count("faults injected: server stopped and started");
            ClickSave();
            QCOMPARE(errors.size(), 1);
            QVERIFY2(IsConnectionFailure(errors.last()), qPrintable(errors.last()));
            QVERIFY2(!errors.last().contains(server.password()), "the error box shows the password");
            Count("operations failed cleanly while the server was away");
            QVERIFY(FEditTovar->isVisible());
            QCOMPARE(FEditTovar->DBEdit1->text(), name);
            QCOMPARE(FEditTovar->DBEdit3->text(), QString("27990"));
            QCOMPARE(FDM->ADOTovary->State(), TDataSetState::dsEdit);
            // Pressed again while the server is still away: the same, once more.
            ClickSave();
            QCOMPARE(errors.size(), 2);
            QVERIFY(FEditTovar->isVisible());

            QVERIFY2(server.Start(), qPrintable(server.error()));
            ClickSave();
            QVERIFY2(errors.size() == 2, qPrintable(errors.join('\n')));
            QVERIFY(!FEditTovar->isVisible());
            Count("pending rows kept and posted after the fault");
        });
        QVERIFY(run.mainWindowShown);
        QCOMPARE(ReadBack(cs, R"(SELECT "Наименование" FROM "Tovary" WHERE "Код" = 1)").toString(), name);
        QCOMPARE(ReadBack(cs, R"(SELECT "Цена" FROM "Tovary" WHERE "Код" = 1)").toInt(), 27990);
    }

    void anotherUserChangedTheRow_data() { Backends::AddRows(); }
    void anotherUserChangedTheRow()
    {
        QFETCH(QString, backend);
        const ProgramOnDemo demo(backend);
        QVERIFY2(demo.Error().isEmpty(), qPrintable(demo.Error()));
        const DemoMagazin &db = demo.db;

        const ProgramRunResult run = RunProgram([&](const QStringList &errors) {
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
            FEditTovar->Show();
            QVERIFY(QTest::qWaitForWindowActive(FEditTovar));
            TDataSet &goods = *FDM->ADOTovary;
            const int key = goods.FieldByName("Код")->AsInteger();
            // The other user, in a program of his own.
            TADOConnection other;
            other.SetConnectionString(db.connectionString());
            other.Execute(R"(UPDATE "Tovary" SET "Цена" = 30990 WHERE "Код" = ?)", {key});

            User::TypeOver(FEditTovar->DBEdit3, "28990");
            ClickSave();
            QCOMPARE(errors, QStringList{TApplication::ErrorBoxText(DbMessages::RowChangedForUpdate())});
            Count("conflicting writes detected");
            QVERIFY(FEditTovar->isVisible());
            QCOMPARE(FEditTovar->DBEdit3->text(), QString("28990"));
            QCOMPARE(goods.FieldByName("Цена")->AsInteger(), 28990);
            QCOMPARE(ReadBack(db.connectionString(), R"(SELECT "Цена" FROM "Tovary" WHERE "Код" = ?)", {key}).toInt(), 30990);
            // Quitting tries the row once more and asks before dropping it.
            SetConfirmBoxAnswer([](const QString &) { return true; });
        });
        SetConfirmBoxAnswer({});
        QVERIFY(run.mainWindowShown);
        QCOMPARE(run.errors.size(), 2);
        QCOMPARE(ReadBack(db.connectionString(), R"(SELECT "Цена" FROM "Tovary" WHERE "Код" = 1)").toInt(), 30990);
    }

    // Quitting saves what was typed and not yet posted, as a move would: a cell of the
    // employee grid, a box of the goods editor closed with its close button, a new row of the
    // new-goods window. A row the database refuses is shown, and "Cancel" in the box that
    // asks keeps the program open on it; "OK" quits without it.
    void quittingSavesWhatIsPending_data() { Backends::AddRows(); }
    void quittingSavesWhatIsPending()
    {
        QFETCH(QString, backend);
        const ProgramOnDemo demo(backend);
        QVERIFY2(demo.Error().isEmpty(), qPrintable(demo.Error()));
        const DemoMagazin &db = demo.db;
        ConfirmRecorder confirm;
        confirm.answer = false;

        const ProgramRunResult run = RunProgram([&](const QStringList &errors) {
            FSotrudniki->Show();
            QVERIFY(QTest::qWaitForWindowActive(FSotrudniki));
            TypeIntoCell(FSotrudniki->DBGrid1, 0, 1, "+7 999");

            FEditTovar->Show();
            QVERIFY(QTest::qWaitForWindowActive(FEditTovar));
            User::TypeOver(FEditTovar->DBEdit3, "27990");
            FEditTovar->close();

            FTovary->Show();
            QVERIFY(QTest::qWaitForWindowActive(FTovary));
            QTest::mouseClick(FTovary->Button1, Qt::LeftButton);
            QVERIFY(QTest::qWaitForWindowActive(FAddTovary));
            ClickCell(FAddTovary->DBGrid2, 2, 0);
            ClickCell(FAddTovary->DBGrid3, 4, 0);
            User::TypeOver(FAddTovary->DBEdit1, "Чайник");

            // Another user deletes the supplier being changed.
            FPostavshiki->Show();
            QVERIFY(QTest::qWaitForWindowActive(FPostavshiki));
            TypeIntoCell(FPostavshiki->DBGrid1, 1, 1, "Новое имя");
            TADOConnection other;
            other.SetConnectionString(db.connectionString());
            other.Execute(R"(DELETE FROM "Supplier" WHERE "Id" = 2)");

            FMain->close();
            QCOMPARE(errors, QStringList{TApplication::ErrorBoxText(DbMessages::RowChangedForUpdate())});
            QCOMPARE(confirm.questions, QStringList{"Quit and drop the changes that could not be saved?"});
            QVERIFY(!Application->Terminated());
            QVERIFY(FMain->isVisible());
            QCOMPARE(FDM->ADOTPostavshiki->State(), TDataSetState::dsEdit);
            QCOMPARE(FDM->ADOTPostavshiki->FieldByName("Name")->AsString(), QString("Новое имя"));
            confirm.answer = true;
        });
        QVERIFY(run.mainWindowShown);
        QCOMPARE(run.errors.size(), 2);
        QCOMPARE(confirm.questions.size(), 2);
        const QString cs = db.connectionString();
        QCOMPARE(ReadBack(cs, R"(SELECT "Телефон" FROM "Salespeople" WHERE "Код" = 1)").toString(), QString("+7 999"));
        QCOMPARE(ReadBack(cs, R"(SELECT "Цена" FROM "Tovary" WHERE "Код" = 1)").toInt(), 27990);
        QCOMPARE(ReadBack(cs, R"(SELECT "Тип" || '/' || "Производитель" FROM "Tovary" WHERE "Наименование" = ?)", {"Чайник"})
                     .toString(),
                 QString("3/5"));
        QCOMPARE(ReadBack(cs, R"(SELECT COUNT(*) FROM "Supplier" WHERE "Id" = 2 OR "Name" = ?)", {"Новое имя"}).toInt(), 0);
    }

    // The supplier list has no navigator: F5 in its grid reads the rows again. With the
    // conflicting row still pending it tries the save once more and keeps the row as typed; after
    // Escape it shows the other user's value, and the change typed again is saved.
    void conflictInTheSupplierListIsResolvedWithF5_data() { Backends::AddRows(); }
    void conflictInTheSupplierListIsResolvedWithF5()
    {
        QFETCH(QString, backend);
        const ProgramOnDemo demo(backend);
        QVERIFY2(demo.Error().isEmpty(), qPrintable(demo.Error()));
        const DemoMagazin &db = demo.db;
        const QString stored = R"(SELECT "Name" FROM "Supplier" WHERE "Id" = 1)";

        const ProgramRunResult run = RunProgram([&](const QStringList &errors) {
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
            FPostavshiki->Show();
            QVERIFY(QTest::qWaitForWindowActive(FPostavshiki));
            TDBGrid *grid = FPostavshiki->DBGrid1;
            TDataSet &suppliers = *FDM->ADOTPostavshiki;
            TADOConnection other;
            other.SetConnectionString(db.connectionString());
            other.Execute(R"(UPDATE "Supplier" SET "Name" = 'ООО «Другой»' WHERE "Id" = 1)");

            TypeIntoCell(grid, 0, 1, "ООО «Мой»");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QCOMPARE(errors, QStringList{TApplication::ErrorBoxText(DbMessages::RowChangedForUpdate())});
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
            QCOMPARE(errors.size(), 2);
            QCOMPARE(errors.last(), errors.first());
            QCOMPARE(suppliers.State(), TDataSetState::dsEdit);
            QCOMPARE(suppliers.FieldByName("Name")->AsString(), QString("ООО «Мой»"));
            Count("conflicting writes detected", 2);

            while (suppliers.State() != TDataSetState::dsBrowse)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
            QVERIFY(User::WaitForBackgroundWork());
            QCOMPARE(errors.size(), 2);
            // The rows may come in another order now; the current row is still the same supplier.
            QCOMPARE(suppliers.FieldByName("Id")->AsInteger(), 1);
            const int row = grid->currentIndex().row();
            QCOMPARE(grid->model()->index(row, 1).data().toString(), QString("ООО «Другой»"));

            TypeIntoCell(grid, row, 1, "ООО «Мой»");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QVERIFY2(errors.size() == 2, qPrintable(errors.join('\n')));
            QCOMPARE(ReadBack(db.connectionString(), stored).toString(), QString("ООО «Мой»"));
        });
        QVERIFY(run.mainWindowShown);
    }

    // Pasted text goes through the same checks as typed text: a text field takes at most 50
    // characters (not UTF-16 units), an integer field only digits and signs; a number beyond
    // 32 bits is refused when the box is left, with the field's message.
    void rubbishPastedIntoTheBoxes()
    {
        ProgramFolders folders;   // the embedded default database
        const ProgramRunResult run = RunProgram([&](const QStringList &errors) {
            FEditTovar->Show();
            QVERIFY(QTest::qWaitForWindowActive(FEditTovar));
            TDBEdit *name = FEditTovar->DBEdit1;
            TDBEdit *price = FEditTovar->DBEdit3;
            const QString emoji50 = QString("😀").repeated(50);
            PasteOver(name, emoji50);
            QCOMPARE(name->text(), emoji50);
            PasteOver(name, QString("😀").repeated(51));
            QCOMPARE(name->text(), emoji50);
            PasteOver(name, QString("Ж").repeated(49) + "😀");
            QCOMPARE(name->text(), QString("Ж").repeated(49) + "😀");
            Count("bad inputs tried: pasted texts", 3);

            const QString before = price->text();
            for (const QString &text : {QString("12abc"), QString(" 12"), QString("1.5"), QString("１２"), QString("12\n34"),
                                        QString("'; DROP TABLE Tovary; --")}) {
                PasteOver(price, text);
                QVERIFY2(price->text() == before, qPrintable(text + " was taken: " + price->text()));
                Count("bad inputs tried: pasted texts");
            }
            price->setFocus();
            QTest::keyClick(price, Qt::Key_End);
            QTest::keyClicks(price, "xyz ");
            QCOMPARE(price->text(), before);
            Count("bad inputs tried: pasted texts");

            PasteOver(price, "2147483648");
            ClickSave();
            QCOMPARE(errors, QStringList{TApplication::ErrorBoxText(DbMessages::InvalidIntValue().arg("2147483648", "Цена"))});
            QCOMPARE(QApplication::focusWidget(), price);
            QVERIFY(FEditTovar->isVisible());
            Count("bad inputs tried: pasted texts");
            PasteOver(price, "-2147483648");
            ClickSave();
            QCOMPARE(errors.size(), 1);
            QVERIFY(!FEditTovar->isVisible());
        });
        QVERIFY(run.mainWindowShown);
        const QString file = folders.Root() + "/data/magazin/Magazin.sqlite";
        const QString cs = "Provider=SQLite;Data Source=" + file;
        QCOMPARE(ReadBack(cs, R"(SELECT "Наименование" FROM "Tovary" WHERE "Код" = 1)").toString(), QString("Ж").repeated(49) + "😀");
        QCOMPARE(ReadBack(cs, R"(SELECT "Цена" FROM "Tovary" WHERE "Код" = 1)").toInt(), int(-2147483647 - 1));
    }
};

MAGAZIN_APPLICATION_TEST_MAIN(TstWindowFaults)
#include "tst_windowfaults.moc"
