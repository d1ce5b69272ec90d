/*
 * Starts the program inside the test process and checks its windows, start-up errors, icon, text
 * fit and colours. Each test builds a FreshFolders, then a TApplication, calls Initialize and then
 * CreateAllForms; the form pointers and FDM are used after that. StatedPlaces and AllForms share
 * the window names as keys, so a row's name leads to both the form and its expected rectangle. Two
 * tests go on to Application->Run, and those do their work from a zero timer that ends by closing
 * the main window.
 */
#include "support/ApplicationTestMain.h"

#include "app/Main.h"
#include "app/Startup.h"
#include "data/DM.h"
#include "goods/EditTovar.h"
#include "goods/Tovary.h"
#include "goods/TovaryAdd.h"
#include "platform/ui/TDBGrid.h"
#include "platform/db/dataset/TDataModule.h"
#include "staff/Editor.h"
#include "staff/Sotrudniki.h"
#include "suppliers/Postavshiki.h"

#include <QDir>
#include <QStyle>
#include <QStyleFactory>

#include <cmath>
#include <memory>
#include <QFontInfo>
#include <QScreen>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Fresh settings and data folders for one start of the program.
class FreshFolders
{
public:
    // Points the settings and data paths into the temporary folder and keeps the old values. The
    // tests declare this object before the TApplication, so it is destroyed after it and the
    // variables change back when the application object is gone.
    FreshFolders()
    {
        m_config = qgetenv("XDG_CONFIG_HOME");
        m_data = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + "/config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + "/data"));
    }
    ~FreshFolders()
    {
        // A variable that was not set before comes back empty, which the XDG rules treat the same
        // as unset.
        qputenv("XDG_CONFIG_HOME", m_config);
        qputenv("XDG_DATA_HOME", m_data);
    }
    // Call this before the application object is built, so that the settings are there when the
    // program starts. QVERIFY returns from this helper alone: if the file can't be opened, the
    // failure is recorded but the calling test goes on.
    void WriteSettings(const QByteArray &ini)
    {
        // Opening a file for writing does not create missing folders, and the constructor has
        // named the path without making it.
        QDir().mkpath(m_dir.path() + "/config/magazin");
        QFile file(m_dir.path() + "/config/magazin/magazin.ini");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }

private:
    // The folder and what the program wrote in it are deleted with this member, after the
    // destructor body has put the variables back.
    QTemporaryDir m_dir;
    QByteArray m_config;
    QByteArray m_data;
};


// Reads FDM when called, so it may be used after CreateAllForms and not before. The connection
// itself is not in the list, which is why the error count in the unreachable server test is one
// more than the eleven here.
QList<TDataSet *> AllDataSets()
{
    return {FDM->ADOTovary,     FDM->ADOType_tovarov, FDM->ADOTProizvoditel, FDM->ADOTSotrudniki,
            FDM->ADOTDoljnosti, FDM->ADOTAddress,     FDM->ADOTOtdel,        FDM->ADOTPostavshiki,
            FDM->QueryTovary,   FDM->QueryTypeTovarov, FDM->QueryProizvoditel};
}

void ClickThroughWindow(TForm *form, QWidget *button)
{
    // The click goes to the native window, so Qt finds the widget under the point as it does for a
    // real mouse, and a button that is covered would not get it. The form must have been shown,
    // since windowHandle() is null before a native window exists, and the button must lie inside
    // the form for mapTo.
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, button->mapTo(form, button->rect().center()));
}

// Each window's place and outer size as its form states them.
QMap<QString, QRect> StatedPlaces()
{
    // The numbers are x, y, width and height, so FMain spans 464 to 753 across and 170 to 549
    // down. They are compared with frameGeometry(), which counts the title bar and borders.
    return {{"FMain", QRect(464, 170, 290, 380)},        {"FTovary", QRect(220, 185, 998, 467)},
            {"FSotrudniki", QRect(442, 228, 977, 476)},  {"FPostavshiki", QRect(225, 173, 928, 481)},
            {"FEditor", QRect(228, 260, 1032, 579)},     {"FEditTovar", QRect(234, 179, 928, 480)},
            {"FAddTovary", QRect(188, 131, 1108, 570)}};
}

QMap<QString, TForm *> AllForms()
{
    // The pointers are read at each call, so a map taken before CreateAllForms would not hold the
    // new forms. QMap sorts by name, so loops begin with FAddTovary, not FMain. An unknown name
    // gives a null form from value().
    return {{"FMain", FMain},         {"FTovary", FTovary},       {"FSotrudniki", FSotrudniki},
            {"FPostavshiki", FPostavshiki}, {"FEditor", FEditor}, {"FEditTovar", FEditTovar},
            {"FAddTovary", FAddTovary}};
}

// The text of a label, a push button or a radio button, when the control is too small for it:
// a label in both directions, a button across (the "Отдел" radio button is 9 pixels high as
// stated, and its caption still shows).
QString ClippedText(QWidget *control)
{
    // An empty result means that the text fits or that the control is of a kind not checked here.
    QString text;
    QRect room;
    if (auto *label = qobject_cast<QLabel *>(control)) {
        text = label->text();
        if (label->width() < label->sizeHint().width() || label->height() < label->sizeHint().height())
            return text;
        return {};
    }
    auto *button = qobject_cast<QAbstractButton *>(control);
    // This also keeps a null button from the code below: push buttons and radio buttons are both
    // QAbstractButtons, so whatever gets past this line was cast successfully.
    if (!qobject_cast<QPushButton *>(control) && !qobject_cast<QRadioButton *>(control))
        return {};
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text = button->text();
    // The style says what is left for the caption once the button's frame or the radio button's
    // round mark is taken off. Comparing with the full width of the control would let a caption
    // run into them unnoticed.
    room = control->style()->subElementRect(qobject_cast<QPushButton *>(control) ? QStyle::SE_PushButtonContents
                                                                                  : QStyle::SE_RadioButtonContents,
                                            &option, control);
    // Measured in fractions of a pixel: a caption 70.4 wide in a room of 70 counts as clipped,
    // where rounding down would hide it.
    const QSizeF needed = QFontMetricsF(control->font()).size(Qt::TextSingleLine, text);
    if (room.width() < needed.width())
        return text;
    return {};
}

// The titles and values of a grid's columns that would not show whole: every title, and the
// widest value of a number column ("-2147483648"), as Qt's own item view sizes them.
QStringList ClippedColumns(TDBGrid *grid)
{
    // Holds one entry per fault, so a number column can appear twice: once for its title and once
    // for its value.
    QStringList clipped;
    const QHeaderView *titles = grid->horizontalHeader();
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        const QString title = grid->model()->headerData(column, Qt::Horizontal).toString();
        // As the title is drawn: in the header's own font (sectionSizeHint measures it bold,
        // for highlighted sections, which these grids do not have).
        QStyleOptionHeader header;
        header.initFrom(titles);
        header.text = title;
        header.orientation = Qt::Horizontal;
        // The size includes the margins the style puts around a title, not just the width of the
        // letters.
        const QSize titleNeeds = titles->style()->sizeFromContents(QStyle::CT_HeaderSection, &header, QSize(), titles);
        if (titles->sectionSize(column) < titleNeeds.width())
            clipped << title;
        // Right alignment is what marks a number column here, read from the first row's cell.
        // Columns aligned otherwise are checked for their title alone.
        const QModelIndex cell = grid->model()->index(0, column);
        if (!(grid->model()->data(cell, Qt::TextAlignmentRole).toInt() & Qt::AlignRight))
            continue;
        // Filled by hand with what the view would give for a real cell, so the test needs no row
        // holding the value. Without HasDisplay the style would reserve no room for the text.
        QStyleOptionViewItem option;
        option.initFrom(grid->viewport());
        option.font = grid->font();
        option.fontMetrics = QFontMetrics(grid->font());
        option.features = QStyleOptionViewItem::HasDisplay;
        option.displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
        option.text = QStringLiteral("-2147483648");
        // For example, a column 80 pixels wide leaves 79 for the cell, so a value that needs 80 is
        // reported and one that needs 79 is not.
        const QSize needed = grid->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), grid);
        // The cell is the column less its grid line.
        if (grid->columnWidth(column) - 1 < needed.width())
            clipped << title + QStringLiteral(" -2147483648");
    }
    return clipped;
}

} // namespace

// Qt Test calls a slot ending in _data to fill the table for the slot of the same name, which then
// runs once per row. Each test function has its own TApplication on the stack, so the forms are
// built anew for each row.
class TstStartup : public QObject
{
    Q_OBJECT
private slots:
    void windowsAreCreatedHiddenAtTheirPlaces_data();
    void windowsAreCreatedHiddenAtTheirPlaces();
    void mainWindowButtonsShowTheListWindows();
    void startsWithAnUnreachableServer();
    void windowsFitTheScreen();
    void everyWindowShowsTheProgramIcon();
    void everyTextFits_data();
    void everyTextFits();
    void everyControlIsReadable_data();
    void everyControlIsReadable();
};

void TstStartup::windowsAreCreatedHiddenAtTheirPlaces_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("outer");
    // A window not listed here is expected to carry its own name as its title: the FEditor row
    // expects "FEditor", the FTovary row "Товары".
    const QMap<QString, QString> captions{{"FMain", "Главная форма"}, {"FTovary", "Товары"},
                                          {"FSotrudniki", "Сотрудники"}, {"FPostavshiki", "Поставщики"}};
    for (const auto &[window, outer] : StatedPlaces().asKeyValueRange())
        QTest::newRow(qPrintable(window)) << window << captions.value(window, window) << outer;
}

// Each window on a screen too small for some of them: inside the screen, at its stated place
// and size where they fit, else moved, and narrower or lower only where the screen is.
void TstStartup::windowsFitTheScreen()
{
    FreshFolders folders;
    TApplication application(0, nullptr);
    application.Initialize();
    CreateAllForms();
    QStringList moved;
    for (const auto &[window, stated] : StatedPlaces().asKeyValueRange()) {
        TForm *form = AllForms().value(window);
        form->Show();
        // The frame's size and final place are known once the window system has put the window on
        // the screen, so they are read after this wait.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QRect available = form->screen()->availableGeometry();
        const QRect shown = form->frameGeometry();
        QVERIFY2(available.contains(shown), qPrintable(window));
        // boundedTo takes the smaller value in each direction separately. With 1024x768 available,
        // FAddTovary, stated as 1108x570, must show as 1024x570: narrower, but no lower.
        QCOMPARE(shown.size(), stated.size().boundedTo(available.size()));
        // On that same screen FMain fits where it is stated and must not move, while FEditor would
        // reach 228 + 1032 = 1260 across and is listed as moved.
        if (available.contains(stated))
            QCOMPARE(shown, stated);
        else
            moved << window;
        form->hide();
    }
    // Tells which windows the run really moved. An empty list means the screen was large enough
    // for all of them, so the moving was not exercised.
    qInfo("moved onto the screen of %dx%d: %s", QGuiApplication::primaryScreen()->availableGeometry().width(),
          QGuiApplication::primaryScreen()->availableGeometry().height(), qPrintable(moved.join(u' ')));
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
    // Set before CreateAllForms because the data module opens during that call and its failures
    // are reported there and then.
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
    // The other six forms have FMain as their parent widget and are still windows of their own.
    // Through that parent link they are deleted together with FMain.
    QCOMPARE(form->parentWidget(), form == FMain ? nullptr : static_cast<QWidget *>(FMain));
    QCOMPARE(form->windowTitle(), caption);
    form->Show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // Exact places need a large enough screen: FSotrudniki reaches 442 + 977 = 1419 across and
    // FEditor 260 + 579 = 839 down. On a smaller one the windows are moved, as windowsFitTheScreen
    // expects.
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

    // Filled by the last line of the checks below. A failing QVERIFY leaves them early, so an
    // empty list after Run shows that they did not get to the end.
    QStringList seen;
    // Kept as a lambda of its own because QVERIFY and QCOMPARE return from the function they stand
    // in. A failure then leaves just these checks, and the timer still closes FMain; otherwise Run
    // would wait with nobody to end it.
    auto checks = [&] {
        // Keyboard focus moves with Tab in the active window, so the window must be active before
        // the key clicks.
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
    // The timer fires once Run is processing events, by which time Run has shown the main window;
    // no test line shows it.
    QTimer::singleShot(0, [&] {
        checks();
        // Closing the main window ends the program with the list windows still open.
        FMain->close();
    });
    // Taken before Run, while the forms still exist. A QPointer turns null when its object is
    // deleted, so the loop after Run checks that the end of the program destroyed the list
    // windows.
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
    // The made-up password is in place while CreateAllForms connects and is put back right after,
    // before the first check that could leave the function. Its odd text lets the loop below
    // search the messages for it.
    const QByteArray password = qgetenv("MAGAZIN_PASSWORD");
    qputenv("MAGAZIN_PASSWORD", "not-used");
    TApplication application(0, nullptr);
    application.Initialize();
    QStringList errors;
    bool mainVisibleDuringErrors = false;
    Application->SetErrorSink([&](const QString &text) {
        errors.append(text);
        // Errors can arrive before FMain has been created, hence the null test. Once true, the
        // flag stays true for the later errors.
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
    // Counted again after Run: showing and closing the main window must not report anything
    // further.
    QCOMPARE(errors.size(), 12);
}

// The icon built into the program (the icon theme has none in the tests), and the desktop file
// name the window system finds the menu entry by: the program file's name.
void TstStartup::everyWindowShowsTheProgramIcon()
{
    FreshFolders folders;
    TApplication application(0, nullptr);
    application.Initialize();
    UseProgramIcon();
    CreateAllForms();
    QCOMPARE(QGuiApplication::desktopFileName(), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    for (TForm *form : AllForms()) {
        const QIcon icon = form->windowIcon();
        QVERIFY2(!icon.isNull(), qPrintable(form->objectName()));
        // QIcon does not enlarge a bitmap, so an icon whose largest picture is 48 pixels would
        // give 48 for the 256 request and fail here.
        for (const int size : {16, 48, 256})
            QCOMPARE(icon.pixmap(QSize(size, size)).size(), QSize(size, size));
    }
}

// Every label, button and radio button shows its whole text in the window's font, and every
// grid column its title and, for numbers, the widest 32-bit value; the lower grids on each of
// the data sources they switch to.
void TstStartup::everyTextFits_data()
{
    QTest::addColumn<QString>("window");
    // Empty leaves the form's grids on the sources they start with; otherwise it names the source
    // that DBGrid2 is switched to before the window is shown.
    QTest::addColumn<QString>("lowerGridSource");
    QTest::newRow("FMain") << "FMain" << "";
    QTest::newRow("FTovary, types") << "FTovary" << "";
    QTest::newRow("FTovary, manufacturers") << "FTovary" << "DSProizvoditel";
    QTest::newRow("FSotrudniki, positions") << "FSotrudniki" << "";
    QTest::newRow("FSotrudniki, addresses") << "FSotrudniki" << "DSAddress";
    QTest::newRow("FSotrudniki, departments") << "FSotrudniki" << "DSOtdel";
    QTest::newRow("FPostavshiki") << "FPostavshiki" << "";
    QTest::newRow("FEditor") << "FEditor" << "";
    QTest::newRow("FEditTovar") << "FEditTovar" << "";
    QTest::newRow("FAddTovary") << "FAddTovary" << "";
}

void TstStartup::everyTextFits()
{
    QFETCH(QString, window);
    QFETCH(QString, lowerGridSource);
    FreshFolders folders;
    TApplication application(0, nullptr);
    application.Initialize();
    CreateAllForms();
    TForm *form = AllForms().value(window);
    QVERIFY(form);
    if (!lowerGridSource.isEmpty()) {
        auto *lowerGrid = form->findChild<TDBGrid *>("DBGrid2");
        lowerGrid->SetDataSource(TDataModule::FindDataSource(lowerGridSource));
    }
    // The font the fixed layouts were drawn for (the package depends on it).
    QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("Liberation Sans"));
    form->Show();
    QVERIFY(QTest::qWaitForWindowExposed(form));

    QStringList clipped;
    int checked = 0;
    // The search goes down through all children, and for FMain these include the other forms. The
    // test on window() leaves out their controls, which are measured in their own rows.
    for (QWidget *control : form->findChildren<QWidget *>()) {
        if (control->window() != form)
            continue;
        if (auto *grid = qobject_cast<TDBGrid *>(control)) {
            // A grid without columns would come through ClippedColumns with nothing to report and
            // look as if it fitted.
            QVERIFY2(grid->model()->columnCount() > 0, qPrintable(grid->objectName()));
            for (const QString &column : ClippedColumns(grid))
                clipped << grid->objectName() + QStringLiteral(": ") + column;
            ++checked;
        } else if (qobject_cast<QLabel *>(control) || qobject_cast<QPushButton *>(control)
                   || qobject_cast<QRadioButton *>(control)) {
            QCOMPARE(control->font(), form->font());
            if (const QString text = ClippedText(control); !text.isEmpty())
                clipped << control->objectName() + QStringLiteral(": ") + text;
            ++checked;
        }
    }
    // Guards against passing because nothing was found to measure. The three buttons of FMain are
    // enough to reach the limit.
    QVERIFY(checked >= 3);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
}

void TstStartup::everyControlIsReadable_data()
{
    QTest::addColumn<QPalette>("colours");
    QTest::addColumn<bool>("changedWhileShown");
    // The factory hands the style over to its caller, so it is held here and deleted once the
    // palette has been copied from it.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette light = fusion->standardPalette();
    // Roles not listed below keep their light colour. setColor without a group changes the active,
    // inactive and disabled colours alike.
    QPalette dark = light;
    for (const auto &[role, colour] : std::initializer_list<std::pair<QPalette::ColorRole, QColor>>{
             {QPalette::Window, QColor(0x35, 0x35, 0x35)}, {QPalette::WindowText, Qt::white},
             {QPalette::Base, QColor(0x2a, 0x2a, 0x2a)},   {QPalette::AlternateBase, QColor(0x42, 0x42, 0x42)},
             {QPalette::Text, Qt::white},                 {QPalette::Button, QColor(0x35, 0x35, 0x35)},
             {QPalette::ButtonText, Qt::white},           {QPalette::Highlight, QColor(0x2a, 0x82, 0xda)},
             {QPalette::HighlightedText, Qt::black}})
        dark.setColor(role, colour);
    QTest::newRow("light") << light << false;
    QTest::newRow("dark") << dark << false;
    // The same colours as the row before, but applied when the windows are already up, which finds
    // controls that took a colour once at creation and kept it.
    QTest::newRow("dark, switched to while shown") << dark << true;
}

// Every control of every window, with a light and a dark palette: each background it can paint
// has the text colour of the same palette, far enough from it to read (WCAG's 4.5 : 1).
void TstStartup::everyControlIsReadable()
{
    QFETCH(QPalette, colours);
    QFETCH(bool, changedWhileShown);
    FreshFolders folders;
    TApplication application(0, nullptr);
    application.Initialize();
    const QPalette before = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (!changedWhileShown)
        QApplication::setPalette(colours);
    CreateAllForms();
    for (TForm *form : AllForms())
        form->Show();
    if (changedWhileShown)
        QApplication::setPalette(colours);
    // Relative luminance of an sRGB colour: each channel, from 0 to 1, is first made linear and
    // then weighted. Black gives 0 and white gives 1.
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives 1.05 / 0.05 = 21; white on the dark palette's window colour, with a luminance of
    // about 0.036, gives about 12.3.
    const auto contrast = [&](const QColor &a, const QColor &b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::Window, QPalette::WindowText}, {QPalette::Button, QPalette::ButtonText},
        {QPalette::Base, QPalette::Text}};
    QStringList unreadable;
    int controls = 0;
    for (TForm *form : AllForms()) {
        // From FMain this also reaches the other forms and their controls, so they are examined
        // again and counted more than once.
        QList<QWidget *> all = form->findChildren<QWidget *>();
        all << form;
        for (QWidget *control : std::as_const(all)) {
            const QPalette &palette = control->palette();
            auto roles = std::vector(std::begin(pairs), std::end(pairs));
            // Adds the control's own pair to the three common ones, since a control may be set to
            // paint with other roles.
            roles.emplace_back(control->backgroundRole(), control->foregroundRole());
            // Greyed-out texts of disabled controls are meant to be faint.
            for (const auto &[background, text] : roles) {
                // Naming the Active group gives a disabled control's normal colours in place of
                // its grey ones.
                const QColor textColour = palette.color(QPalette::Active, text);
                const QColor backgroundColour = palette.color(QPalette::Active, background);
                if (contrast(backgroundColour, textColour) < 4.5)
                    unreadable << QStringLiteral("%1.%2: %3 on %4").arg(form->objectName(), control->objectName(),
                                                                        textColour.name(), backgroundColour.name());
            }
            ++controls;
        }
    }
    // Put back before the checks, because a failing one returns from the function at once.
    QApplication::setPalette(before);
    QVERIFY(controls > 100);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("; "))));
}

MAGAZIN_APPLICATION_TEST_MAIN(TstStartup)
#include "tst_startup.moc"
