// The new-goods window: "Добавить" in the goods list, typing the row, picking a type and a
// manufacturer in their grids, "ОК" storing the picked keys and posting; the posted goods show
// in the goods list at once; "Отмена" and the window's own "Добавить".
#include "GoodsList.h"
#include "support/ApplicationTestMain.h"
#include "support/Backends.h"
#include "support/DemoMagazin.h"
#include "support/UserInput.h"

#include "data/DM.h"
#include "goods/EditTovar.h"
#include "goods/Tovary.h"
#include "goods/TovaryAdd.h"
#include "platform/db/dataset/TField.h"
#include "platform/ui/TDBEdit.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TMessageBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>

namespace {

const QString NotEditing = QStringLiteral("QueryTovary: Dataset not in edit or insert mode.");

// The goods name of the current goods row.
QString CurrentGoodsName()
{
    return FDM->ADOTovary->FieldByName(QStringLiteral("Наименование"))->AsString();
}

QVariant GoodsValue(const char *field)
{
    return FDM->ADOTovary->FieldByName(QString::fromUtf8(field))->Value();
}

} // namespace

class TstTovaryAdd : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoMagazin> m_fixture;

    // "Добавить" in the goods list, then the new goods typed in.
    void StartNewGoods(const QString &name, const QString &model, const QString &price)
    {
        User::Click(FTovary->Button1);
        QVERIFY(QTest::qWaitForWindowActive(FAddTovary));
        QCOMPARE(FDM->QueryTovary->State(), TDataSetState::dsInsert);
        User::TypeInto(FAddTovary->DBEdit1, name);
        User::TypeInto(FAddTovary->DBEdit2, model);
        User::TypeInto(FAddTovary->DBEdit3, price);
    }

    QVariantList DatabaseRow(const QString &name) const
    {
        return m_fixture->Row(R"(SELECT "Модель", "Цена", "Тип", "Производитель" FROM "Tovary" WHERE "Наименование" = ?)",
                              {name});
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<DemoMagazin>();
        const QString failed = ShowGoodsList(*m_fixture);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
    void cleanup() { m_fixture.reset(); }

    void newGoodsGetThePickedTypeAndManufacturer();
    void postedGoodsLeavePendingGoodsChangesAlone_data();
    void postedGoodsLeavePendingGoodsChangesAlone();
    void cancelDropsTheNewRowAndHides();
    void addingAgainWritesAChangedRowAndDropsAnUntouchedOne_data();
    void addingAgainWritesAChangedRowAndDropsAnUntouchedOne();
    void boxesNeverChangeAnExistingGoodsRow_data();
    void boxesNeverChangeAnExistingGoodsRow();
    void goodsGridIsCutToTheWindow();
    void typingAfterAddOrOkGoesIntoTheName_data();
    void typingAfterAddOrOkGoesIntoTheName();
    void ownTypeRowsNeverMeetRowsOfOtherGoods();
    void theProgramNeverConflictsWithItself_data() { Backends::AddRows(); }
    void theProgramNeverConflictsWithItself();
};

void TstTovaryAdd::newGoodsGetThePickedTypeAndManufacturer()
{
    StartNewGoods(QStringLiteral("Чайник"), QStringLiteral("Tefal KI 2"), QStringLiteral("1990"));

    // Picking: the grids move their queries, the boxes follow; the key boxes take no typing.
    User::ClickCell(FAddTovary->DBGrid2, 2);
    QCOMPARE(FAddTovary->DBEdit4->text(), QStringLiteral("Стиральные машины"));
    QCOMPARE(FAddTovary->DBEditTypeTovar->text(), QStringLiteral("3"));
    User::ClickCell(FAddTovary->DBGrid3, 4);
    QCOMPARE(FAddTovary->DBEdit5->text(), QStringLiteral("LG"));
    QCOMPARE(FAddTovary->DBEditProizvoditel->text(), QStringLiteral("5"));
    User::Click(FAddTovary->DBEditTypeTovar);
    User::Type(FAddTovary->DBEditTypeTovar, QStringLiteral("9"));
    QCOMPARE(FAddTovary->DBEditTypeTovar->text(), QStringLiteral("3"));
    QCOMPARE(FDM->QueryTypeTovarov->State(), TDataSetState::dsBrowse);
    // Every column of the goods query is in its grid, the new row among the rows.
    QCOMPARE(FAddTovary->DBGrid1->model()->columnCount(), 6);
    QCOMPARE(FAddTovary->DBGrid1->model()->rowCount(), 13);

    User::Click(FAddTovary->Button1);
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
    QVERIFY(FAddTovary->isVisible());
    QCOMPARE(FDM->QueryTovary->State(), TDataSetState::dsBrowse);
    QCOMPARE(FAddTovary->DBEdit6->text(), QStringLiteral("3"));
    QCOMPARE(FAddTovary->DBEdit7->text(), QStringLiteral("5"));
    QCOMPARE(DatabaseRow("Чайник"), QVariantList({"Tefal KI 2", 1990, 3, 5}));

    // The goods list has the row at once: typing finds it.
    QCOMPARE(FDM->ADOTovary->RecordCount(), 13);
    User::Click(FTovary->Edit1);
    User::Type(FTovary->Edit1, QStringLiteral("Ча"));
    QCOMPARE(CurrentGoodsName(), QStringLiteral("Чайник"));
    QCOMPARE(GoodsValue("Тип").toInt(), 3);
    QCOMPARE(GoodsValue("Производитель").toInt(), 5);
    // ... with its own type and manufacturer rows, which the lower grid and the editor show.
    const int key = GoodsValue("Код").toInt();
    QCOMPARE(m_fixture->Row(R"(SELECT "Тип" FROM "Type_tovarov" WHERE "Код" = ?)", {key}),
             QVariantList{"Стиральные машины"});
    QCOMPARE(m_fixture->Row(R"(SELECT "Производитель" FROM "Proizvoditel" WHERE "Код" = ?)", {key}),
             QVariantList{"LG"});
    QCOMPARE(User::CellText(FTovary->DBGrid2, 0, 0), QStringLiteral("Стиральные машины"));
    User::Click(FTovary->RadioButton2);
    QCOMPARE(User::CellText(FTovary->DBGrid2, 0, 0), QStringLiteral("LG"));

    // "ОК" again without a new "Добавить": the goods query is browsing.
    FAddTovary->Show();
    QVERIFY(QTest::qWaitForWindowActive(FAddTovary));
    User::Click(FAddTovary->Button1);
    QCOMPARE(m_fixture->errors, QStringList{NotEditing});
    QCOMPARE(FDM->QueryTovary->State(), TDataSetState::dsBrowse);
    QCOMPARE(m_fixture->Count("Tovary"), 13);

    // The window's own "Добавить" starts another new row.
    User::Click(FAddTovary->Button3);
    QCOMPARE(FDM->QueryTovary->State(), TDataSetState::dsInsert);
    QCOMPARE(FAddTovary->DBEdit1->text(), QString());
}

void TstTovaryAdd::postedGoodsLeavePendingGoodsChangesAlone_data()
{
    QTest::addColumn<QString>("dataSetName");
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("value");
    QTest::newRow("goods row") << "ADOTovary" << "Цена" << "1";
    QTest::newRow("its type row") << "ADOType_tovarov" << "Тип" << "ТВ";
}

void TstTovaryAdd::postedGoodsLeavePendingGoodsChangesAlone()
{
    QFETCH(QString, dataSetName);
    QFETCH(QString, fieldName);
    QFETCH(QString, value);
    auto *pending = FDM->findChild<TDataSet *>(dataSetName);
    pending->Edit();
    pending->FieldByName(fieldName)->SetAsString(value);

    StartNewGoods(QStringLiteral("Фен"), QStringLiteral("Tefal FV"), QStringLiteral("4990"));
    User::ClickCell(FAddTovary->DBGrid2, 6);
    User::ClickCell(FAddTovary->DBGrid3, 6);
    User::Click(FAddTovary->Button1);
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
    QCOMPARE(DatabaseRow("Фен"), QVariantList({"Tefal FV", 4990, 7, 7}));

    QCOMPARE(pending->State(), TDataSetState::dsEdit);
    QVERIFY(pending->Modified());
    QCOMPARE(pending->FieldByName(fieldName)->AsString(), value);
    QCOMPARE(m_fixture->Row(R"(SELECT "Цена" FROM "Tovary" WHERE "Код" = 1)").value(0).toInt(), 32990);
    QCOMPARE(m_fixture->Row(R"(SELECT "Тип" FROM "Type_tovarov" WHERE "Код" = 1)").value(0).toString(),
             QStringLiteral("Телевизоры"));
    // ... and the new goods are in the goods list all the same.
    TDataSet *goods = FDM->ADOTovary;
    const TField *name = goods->FieldByName(QStringLiteral("Наименование"));
    QCOMPARE(goods->RowValue(goods->RecordCount() - 1, name).toString(), QStringLiteral("Фен"));
}

void TstTovaryAdd::cancelDropsTheNewRowAndHides()
{
    StartNewGoods(QStringLiteral("Чайник"), QStringLiteral("Tefal KI 2"), QStringLiteral("1990"));
    User::Click(FAddTovary->Button2);
    QVERIFY(!FAddTovary->isVisible());
    QCOMPARE(FDM->QueryTovary->State(), TDataSetState::dsBrowse);
    QCOMPARE(FDM->QueryTovary->RecordCount(), 12);
    QCOMPARE(FAddTovary->DBGrid1->model()->rowCount(), 12);
    QCOMPARE(m_fixture->Count("Tovary"), 12);
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
}

void TstTovaryAdd::addingAgainWritesAChangedRowAndDropsAnUntouchedOne_data()
{
    QTest::addColumn<bool>("fromGoodsList");
    QTest::addColumn<bool>("typed");
    QTest::newRow("goods list, typed row") << true << true;
    QTest::newRow("goods list, untouched row") << true << false;
    QTest::newRow("this window, typed row") << false << true;
    QTest::newRow("this window, untouched row") << false << false;
}

void TstTovaryAdd::addingAgainWritesAChangedRowAndDropsAnUntouchedOne()
{
    QFETCH(bool, fromGoodsList);
    QFETCH(bool, typed);
    User::Click(FTovary->Button1);
    QVERIFY(QTest::qWaitForWindowActive(FAddTovary));
    User::ClickCell(FAddTovary->DBGrid2, 2);
    User::ClickCell(FAddTovary->DBGrid3, 4);
    if (typed)
        User::TypeInto(FAddTovary->DBEdit1, QStringLiteral("Чайник"));
    User::Click(FAddTovary->DBEdit2);

    if (fromGoodsList) {
        FTovary->Show();
        QVERIFY(QTest::qWaitForWindowActive(FTovary));
        User::Click(FTovary->Button1);
        QVERIFY(QTest::qWaitForWindowActive(FAddTovary));
    } else {
        User::Click(FAddTovary->Button3);
    }
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
    QCOMPARE(FDM->QueryTovary->State(), TDataSetState::dsInsert);
    QCOMPARE(FDM->QueryTovary->RecordCount(), 12 + int(typed) + 1);
    QCOMPARE(m_fixture->Count("Tovary"), 12 + int(typed));
    // A row written by settling shows in the goods list too, with the picks "ОК" would give it.
    QCOMPARE(FDM->ADOTovary->RecordCount(), 12 + int(typed));
    if (typed)
        QCOMPARE(DatabaseRow("Чайник").mid(2), QVariantList({3, 5}));
}

void TstTovaryAdd::boxesNeverChangeAnExistingGoodsRow_data()
{
    QTest::addColumn<int>("clickedRow");   // in the goods grid before the boxes; -1: none
    QTest::addColumn<bool>("editInGrid");  // a price typed into that row's cell instead
    // The new row stands first; leaving the grid for the boxes keeps it.
    QTest::newRow("new row clicked, then the boxes") << 0 << false;
    // The click drops the untouched new row (a double click on "Добавить" lands here); typing
    // into a box starts another.
    QTest::newRow("goods row clicked, then the boxes") << 3 << false;
    // "ОК" posts the grid's change to that row without the picks.
    QTest::newRow("goods row changed in the grid") << 3 << true;
}

void TstTovaryAdd::boxesNeverChangeAnExistingGoodsRow()
{
    QFETCH(int, clickedRow);
    QFETCH(bool, editInGrid);
    const QString goods3 = QStringLiteral(R"(SELECT "Наименование", "Модель", "Тип", "Цена", "Производитель"
                                            FROM "Tovary" WHERE "Код" = 3)");
    const QVariantList before = m_fixture->Row(goods3);
    User::Click(FTovary->Button1);
    QVERIFY(QTest::qWaitForWindowActive(FAddTovary));
    User::ClickCell(FAddTovary->DBGrid2, 6);
    User::ClickCell(FAddTovary->DBGrid3, 6);
    // The grid shows the new row first, so goods 3 stands in row 3.
    User::ClickCell(FAddTovary->DBGrid1, clickedRow, 1);
    if (editInGrid) {
        User::ClickCell(FAddTovary->DBGrid1, clickedRow - 1, 4);
        for (const QChar c : QStringLiteral("777"))
            User::Type(QApplication::focusWidget(), c);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        User::Click(FAddTovary->Button1);
        QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
        QVariantList changed = before;
        changed[3] = 777;
        QCOMPARE(m_fixture->Row(goods3), changed);
        QCOMPARE(m_fixture->Count("Tovary"), 12);
        return;
    }
    User::TypeInto(FAddTovary->DBEdit1, QStringLiteral("Фен"));
    User::TypeInto(FAddTovary->DBEdit2, QStringLiteral("Braun HD 3"));
    User::TypeInto(FAddTovary->DBEdit3, QStringLiteral("2990"));
    User::Click(FAddTovary->Button1);
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
    QCOMPARE(m_fixture->Row(goods3), before);
    QCOMPARE(m_fixture->Count("Tovary"), 13);
    QCOMPARE(DatabaseRow("Фен"), QVariantList({"Braun HD 3", 2990, 7, 7}));
}

// The goods grid is stated wider than the window is from its left: it keeps its place and ends at
// the window's right edge, so its scroll bar brings the last columns into view, and the price
// cell of the new row opens inside the window.
void TstTovaryAdd::typingAfterAddOrOkGoesIntoTheName_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("the goods list's Добавить") << "list";
    QTest::newRow("the window's own Добавить") << "own";
    QTest::newRow("ОК") << "ok";
}

// After picks in the type and manufacturer grids, "Добавить" (the list's or the window's own)
// and "ОК" put the focus into the name box: what is typed next is the new goods' name, and no
// manufacturer or type row changes.
void TstTovaryAdd::typingAfterAddOrOkGoesIntoTheName()
{
    QFETCH(QString, button);
    const auto everyRow = [this] {
        return m_fixture->Rows(R"(SELECT "Код" || '|' || "Тип" FROM "Type_tovarov")")
               + m_fixture->Rows(R"(SELECT "Код" || '|' || "Производитель" FROM "Proizvoditel")")
               + m_fixture->Rows(R"(SELECT "Код" || '|' || "Наименование" FROM "Tovary")");
    };
    const QStringList before = everyRow();
    StartNewGoods(QStringLiteral("Чайник"), QStringLiteral("Tefal KI 2"), QStringLiteral("1990"));
    User::ClickCell(FAddTovary->DBGrid2, 2);
    User::ClickCell(FAddTovary->DBGrid3, 4);
    if (button == "list") {
        User::Click(FTovary->Button1);
        QVERIFY(QTest::qWaitForWindowActive(FAddTovary));
    } else if (button == "own") {
        User::Click(FAddTovary->Button3);
    } else {
        User::Click(FAddTovary->Button1);
    }
    QCOMPARE(QApplication::focusWidget(), FAddTovary->DBEdit1);
    User::Type(QStringLiteral("Second"));
    QCOMPARE(FAddTovary->DBEdit1->text(), QStringLiteral("Second"));
    User::Click(FAddTovary->Button1);
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
    QStringList added = everyRow();
    for (const QString &row : before)
        QVERIFY2(added.removeOne(row), qPrintable(QStringLiteral("changed: ") + row));
    // The first goods (posted by "Добавить" or "ОК") and the second, each with its own type and
    // manufacturer rows.
    QCOMPARE(added.filter(QStringLiteral("|Second")).size(), 1);
    QCOMPARE(added.filter(QStringLiteral("|Чайник")).size(), 1);
    QCOMPARE(added.filter(QStringLiteral("|LG")).size(), 2);
}

void TstTovaryAdd::goodsGridIsCutToTheWindow()
{
    User::Click(FTovary->Button1);
    QVERIFY(QTest::qWaitForWindowActive(FAddTovary));
    TDBGrid *grid = FAddTovary->DBGrid1;
    QCOMPARE(FAddTovary->frameGeometry().size(), QSize(1108, 570));
    QCOMPARE(grid->geometry(), QRect(360, 24, FAddTovary->width() - 360, 209));
    QVERIFY(grid->horizontalScrollBar()->maximum() > 0);

    grid->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(grid, Qt::Key_Right);
    QCOMPARE(grid->SelectedField()->FieldName(), QStringLiteral("Цена"));
    QTest::keyClick(grid, Qt::Key_F2);
    QLineEdit *editor = grid->CellEditor();
    QVERIFY(editor);
    const QRect shown(editor->mapTo(FAddTovary, QPoint(0, 0)), editor->size());
    QVERIFY2(FAddTovary->rect().contains(shown), qPrintable(QString("cell editor at %1,%2 %3x%4")
                                                                 .arg(shown.x()).arg(shown.y())
                                                                 .arg(shown.width()).arg(shown.height())));
    User::Type(editor, QStringLiteral("750"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(FDM->QueryTovary->FieldByName(QStringLiteral("Цена"))->AsString(), QStringLiteral("750"));
}

// Goods, type and manufacturer rows share one key space: a type or manufacturer added to the
// lists here, and a new goods row, each take a key that no row of the three tables holds. So
// the goods without a type row (13) does not get the new type, the new goods' own rows never
// land on a row that is there already, and the rows picked from are left as they were.
void TstTovaryAdd::ownTypeRowsNeverMeetRowsOfOtherGoods()
{
    m_fixture.reset();
    m_fixture = std::make_unique<DemoMagazin>(QStringList{
        R"(INSERT INTO "Tovary" ("Код", "Наименование") VALUES (13, 'Чайник'))"});
    const QString failed = ShowGoodsList(*m_fixture);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    User::Click(FTovary->Button1);
    QVERIFY(QTest::qWaitForWindowActive(FAddTovary));
    // A new type and a new manufacturer at the ends of their lists, picked.
    for (TDBGrid *grid : {FAddTovary->DBGrid2, FAddTovary->DBGrid3}) {
        User::ClickCell(grid, 0, 1);
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(grid, Qt::Key_Down);
        const QString name = grid == FAddTovary->DBGrid2 ? QStringLiteral("Тостеры") : QStringLiteral("Tefal");
        User::Type(grid, name.left(1));   // opens the cell
        User::Type(grid->CellEditor(), name.mid(1));
        QTest::keyClick(grid->CellEditor(), Qt::Key_Up);
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    }
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
    QCOMPARE(m_fixture->Row(R"(SELECT "Код" FROM "Type_tovarov" WHERE "Тип" = 'Тостеры')"), QVariantList{14});
    QCOMPARE(m_fixture->Row(R"(SELECT "Код" FROM "Proizvoditel" WHERE "Производитель" = 'Tefal')"), QVariantList{15});

    User::TypeInto(FAddTovary->DBEdit1, QStringLiteral("Тостер"));
    User::Click(FAddTovary->Button1);
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
    QCOMPARE(m_fixture->Row(R"(SELECT "Код", "Тип", "Производитель" FROM "Tovary" WHERE "Наименование" = 'Тостер')"),
             QVariantList({16, 14, 15}));
    QCOMPARE(m_fixture->Row(R"(SELECT "Тип" FROM "Type_tovarov" WHERE "Код" = 16)"), QVariantList{"Тостеры"});
    QCOMPARE(m_fixture->Row(R"(SELECT "Производитель" FROM "Proizvoditel" WHERE "Код" = 16)"), QVariantList{"Tefal"});
    QCOMPARE(m_fixture->Row(R"(SELECT "Тип" FROM "Type_tovarov" WHERE "Код" = 14)"), QVariantList{"Тостеры"});
    QCOMPARE(m_fixture->Count("Type_tovarov"), 14);
    QCOMPARE(m_fixture->Count("Proizvoditel"), 14);

    // The goods list: the old goods still has no type, the new one has its own.
    FTovary->Show();
    QVERIFY(QTest::qWaitForWindowActive(FTovary));
    User::Click(FTovary->Edit1);
    User::Type(FTovary->Edit1, QStringLiteral("Чай"));
    QCOMPARE(CurrentGoodsName(), QStringLiteral("Чайник"));
    QCOMPARE(FTovary->DBGrid2->model()->rowCount(), 0);
    User::TypeOver(FTovary->Edit1, QStringLiteral("Тост"));
    QCOMPARE(CurrentGoodsName(), QStringLiteral("Тостер"));
    QCOMPARE(User::CellText(FTovary->DBGrid2, 0, 0), QStringLiteral("Тостеры"));
}

// A goods row deleted and a type renamed in this window's grids show as they now are in the
// goods list and the goods editor at once, and changing that type there afterwards is no
// conflict with the program's own write. The deleted goods takes its type and manufacturer
// rows with it.
void TstTovaryAdd::theProgramNeverConflictsWithItself()
{
    QFETCH(QString, backend);
    m_fixture.reset();
    m_fixture = std::make_unique<DemoMagazin>(backend);
    m_fixture->OpenProgram(FTovary, FEditTovar, FAddTovary);
    QVERIFY2(m_fixture->ok(), qPrintable(m_fixture->error()));
    QVERIFY(User::ShowAndActivate(FTovary));
    User::Click(FTovary->Button1);
    QVERIFY(QTest::qWaitForWindowActive(FAddTovary));
    SetConfirmBoxAnswer([](const QString &) { return true; });

    // "Пылесос" (4) stands fourth once the untouched new row is dropped by the click.
    User::ClickCell(FAddTovary->DBGrid1, 4, 1);
    QCOMPARE(FDM->QueryTovary->FieldByName("Наименование")->AsString(), QStringLiteral("Пылесос"));
    User::Press(Qt::Key_Delete, Qt::ControlModifier);
    SetConfirmBoxAnswer({});
    QStringList listed;
    for (int row = 0; row < FTovary->DBGrid1->model()->rowCount(); ++row)
        listed << User::CellText(FTovary->DBGrid1, row, 0);
    QCOMPARE(listed.size(), 11);
    QVERIFY(!listed.contains(QStringLiteral("Пылесос")));
    QCOMPARE(m_fixture->Rows(R"(SELECT 'goods' FROM "Tovary" WHERE "Код" = 4 UNION ALL
                               SELECT 'type' FROM "Type_tovarov" WHERE "Код" = 4 UNION ALL
                               SELECT 'maker' FROM "Proizvoditel" WHERE "Код" = 4)"),
             QStringList());

    // The goods list stands on "Телевизор" (1); its type is renamed in the types grid.
    QCOMPARE(CurrentGoodsName(), QStringLiteral("Телевизор"));
    User::ClickCell(FAddTovary->DBGrid2, 0, 1);
    User::Type(FAddTovary->DBGrid2, QStringLiteral("Т"));
    User::Type(FAddTovary->DBGrid2->CellEditor(), QStringLiteral("елевизоры LED"));
    QTest::keyClick(FAddTovary->DBGrid2->CellEditor(), Qt::Key_Down);
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
    QCOMPARE(User::CellText(FTovary->DBGrid2, 0, 0), QStringLiteral("Телевизоры LED"));

    QString shownInEditor;
    WhenModalShown([&](QWidget *) {
        QVERIFY(QTest::qWaitForWindowActive(FEditTovar));
        shownInEditor = FEditTovar->DBEdit4->text();
        User::TypeInto(FEditTovar->DBEdit4, QStringLiteral("ТВ"));
        User::Click(FEditTovar->Button1);
        if (FEditTovar->isVisible())
            FEditTovar->close();
    });
    FTovary->Show();
    QVERIFY(QTest::qWaitForWindowActive(FTovary));
    User::Click(FTovary->Button2);
    QCOMPARE(shownInEditor, QStringLiteral("Телевизоры LED"));
    QVERIFY2(m_fixture->errors.isEmpty(), qPrintable(m_fixture->errors.join('\n')));
    QCOMPARE(m_fixture->Rows(R"(SELECT "Тип" FROM "Type_tovarov" WHERE "Код" = 1)"), QStringList{"ТВ"});
    QCOMPARE(User::CellText(FAddTovary->DBGrid2, 0, 1), QStringLiteral("ТВ"));
}

MAGAZIN_APPLICATION_TEST_MAIN(TstTovaryAdd)
#include "tst_tovaryadd.moc"
