#include "support/ApplicationTestMain.h"

#include "app/Main.h"
#include "app/Startup.h"
#include "data/DM.h"
#include "goods/EditTovar.h"
#include "goods/Tovary.h"
#include "goods/TovaryAdd.h"
#include "staff/Editor.h"
#include "staff/Sotrudniki.h"
#include "suppliers/Postavshiki.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Fresh settings and data folders for one start of the program.
class FreshFolders
{
public:
    FreshFolders()
    {
        m_config = qgetenv("XDG_CONFIG_HOME");
        m_data = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + "/config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + "/data"));
    }
    ~FreshFolders()
    {
        qputenv("XDG_CONFIG_HOME", m_config);
        qputenv("XDG_DATA_HOME", m_data);
    }
    void WriteSettings(const QByteArray &ini)
    {
        QDir().mkpath(m_dir.path() + "/config/magazin");
        QFile file(m_dir.path() + "/config/magazin/magazin.ini");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_config;
    QByteArray m_data;
};


QList<TDataSet *> AllDataSets()
{
    return {FDM->ADOTovary,     FDM->ADOType_tovarov, FDM->ADOTProizvoditel, FDM->ADOTSotrudniki,
            FDM->ADOTDoljnosti, FDM->ADOTAddress,     FDM->ADOTOtdel,        FDM->ADOTPostavshiki,
            FDM->QueryTovary,   FDM->QueryTypeTovarov, FDM->QueryProizvoditel};
}

void ClickThroughWindow(TForm *form, QWidget *button)
{
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, button->mapTo(form, button->rect().center()));
}

} // namespace

class TstStartup : public QObject
{
    Q_OBJECT
private slots:
    void windowsAreCreatedHiddenAtTheirPlaces_data();
    void windowsAreCreatedHiddenAtTheirPlaces();
    void mainWindowButtonsShowTheListWindows();
    void startsWithAnUnreachableServer();
};

void TstStartup::windowsAreCreatedHiddenAtTheirPlaces_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("outer");
    QTest::newRow("FMain") << "FMain" << "Главная форма" << QRect(464, 170, 290, 380);
    QTest::newRow("FTovary") << "FTovary" << "Товары" << QRect(220, 185, 998, 467);
    QTest::newRow("FSotrudniki") << "FSotrudniki" << "Сотрудники" << QRect(442, 228, 977, 476);
    QTest::newRow("FPostavshiki") << "FPostavshiki" << "Поставщики" << QRect(225, 173, 928, 481);
    QTest::newRow("FEditor") << "FEditor" << "FEditor" << QRect(228, 260, 1032, 579);
    QTest::newRow("FEditTovar") << "FEditTovar" << "FEditTovar" << QRect(234, 179, 928, 480);
    QTest::newRow("FAddTovary") << "FAddTovary" << "FAddTovary" << QRect(188, 131, 1108, 570);
}

void TstStartup::windowsAreCreatedHiddenAtTheirPlaces()
{
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(QRect, outer);
    FreshFolders folders;
    TApplication application(0, nullptr);
    application.Initialize();
    int errors = 0;
    Application->SetErrorSink([&](const QString &) { ++errors; });
    CreateAllForms();
    QCOMPARE(errors, 0);
    const QMap<QString, TForm *> forms{{"FMain", FMain},         {"FTovary", FTovary},
                                       {"FSotrudniki", FSotrudniki}, {"FPostavshiki", FPostavshiki},
                                       {"FEditor", FEditor},     {"FEditTovar", FEditTovar},
                                       {"FAddTovary", FAddTovary}};
    TForm *form = forms.value(window);
    QVERIFY(form);
    QCOMPARE(Application->MainForm(), FMain);
    QVERIFY(!form->isVisible());
    QVERIFY(form->isWindow());
    QCOMPARE(form->parentWidget(), form == FMain ? nullptr : static_cast<QWidget *>(FMain));
    QCOMPARE(form->windowTitle(), caption);
    form->Show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QCOMPARE(form->frameGeometry(), outer);
}

void TstStartup::mainWindowButtonsShowTheListWindows()
{
    FreshFolders folders;
    TApplication application(0, nullptr);
    application.Initialize();
    CreateAllForms();
    QCOMPARE(FMain->Button1->text(), QStringLiteral("Товары"));
    QCOMPARE(FMain->Button1->geometry(), QRect(64, 48, 113, 41));
    QCOMPARE(FMain->Button2->text(), QStringLiteral("Сотрудники"));
    QCOMPARE(FMain->Button2->geometry(), QRect(64, 112, 113, 41));
    QCOMPARE(FMain->Button3->text(), QStringLiteral("Поставщики"));
    QCOMPARE(FMain->Button3->geometry(), QRect(64, 184, 113, 41));

    QStringList seen;
    auto checks = [&] {
        QVERIFY(QTest::qWaitForWindowActive(FMain));
        // Tab order: Button1, Button2, Button3.
        FMain->Button1->setFocus();
        QTest::keyClick(FMain->Button1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), FMain->Button2);
        QTest::keyClick(FMain->Button2, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), FMain->Button3);

        ClickThroughWindow(FMain, FMain->Button1);
        QVERIFY(QTest::qWaitForWindowActive(FTovary));
        ClickThroughWindow(FMain, FMain->Button2);
        QVERIFY(QTest::qWaitForWindowActive(FSotrudniki));
        // Pressing "Товары" again brings the one goods window back to the front.
        const int windows = QApplication::topLevelWidgets().size();
        ClickThroughWindow(FMain, FMain->Button1);
        QVERIFY(QTest::qWaitForWindowActive(FTovary));
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
        QVERIFY(FSotrudniki->isVisible());

        // Closing a list window hides it; its button shows the same window again.
        QPointer<TForm> goods(FTovary);
        FTovary->close();
        QVERIFY(!goods->isVisible());
        ClickThroughWindow(FMain, FMain->Button3);
        QVERIFY(QTest::qWaitForWindowActive(FPostavshiki));
        ClickThroughWindow(FMain, FMain->Button1);
        QVERIFY(QTest::qWaitForWindowActive(goods));
        seen.append("all shown");
    };
    QTimer::singleShot(0, [&] {
        checks();
        // Closing the main window ends the program with the list windows still open.
        FMain->close();
    });
    QPointer<TForm> lists[] = {FTovary, FSotrudniki, FPostavshiki};
    Application->Run();
    QCOMPARE(seen, QStringList{"all shown"});
    for (const QPointer<TForm> &list : lists)
        QVERIFY(list.isNull());
}

void TstStartup::startsWithAnUnreachableServer()
{
    FreshFolders folders;
    folders.WriteSettings("[Connection]\nProvider=PostgreSQL\nDataSource=\"127.0.0.1,1\"\n"
                          "UserID=shop\nConnectTimeout=3\n");
    const QByteArray password = qgetenv("MAGAZIN_PASSWORD");
    qputenv("MAGAZIN_PASSWORD", "not-used");
    TApplication application(0, nullptr);
    application.Initialize();
    QStringList errors;
    bool mainVisibleDuringErrors = false;
    Application->SetErrorSink([&](const QString &text) {
        errors.append(text);
        mainVisibleDuringErrors |= FMain && FMain->isVisible();
    });
    CreateAllForms();
    qputenv("MAGAZIN_PASSWORD", password);

    // One box for the connection and one for each of the eleven datasets, as they happen,
    // before the main window appears.
    QCOMPARE(errors.size(), 12);
    QVERIFY(!mainVisibleDuringErrors);
    for (const QString &text : errors) {
        QVERIFY2(text.contains("Connection refused"), qPrintable(text));
        QVERIFY2(!text.contains("not-used"), "the password must never be shown");
    }
    for (TDataSet *dataSet : AllDataSets())
        QVERIFY2(!dataSet->Active(), qPrintable(dataSet->objectName()));

    bool mainShown = false;
    QTimer::singleShot(0, [&] {
        mainShown = FMain->isVisible();
        FMain->close();
    });
    Application->Run();
    QVERIFY(mainShown);
    QCOMPARE(errors.size(), 12);
}

MAGAZIN_APPLICATION_TEST_MAIN(TstStartup)
#include "tst_startup.moc"
