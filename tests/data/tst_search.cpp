// Search as you type on the goods: the first row by folded name among those that begin with
// the text, settling first, and silence for anything the criterion language refuses.
#include "data/DM.h"
#include "data/TNameSearch.h"
#include "data/TSchemaInstaller.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/lookup/TCriterion.h"
#include "platform/ui/TApplication.h"
#include "support/TestSqlite.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>
#include <optional>

namespace {
// Inserted in this order, so Тетрадь is the third row, which detailsFollowTheFoundRow relies on.
// The names share prefixes in mixed case and carry an apostrophe, a star and a hash, the
// characters that matter to the criterion's quoting.
const QStringList Goods{"Телевизор Рубин", "телефон Nokia", "Тетрадь", "O'Brien кофе", "Утюг", "ab*c", "Ива #1",
                        "ИВАНОВ чай", "Zebra", "zeta"};
}

// Each test gets a fresh SQLite file filled from the names above and a data module opened on it.
// The tests call SearchTovary as a keystroke would and then read the row the goods dataset stands
// on. A search that finds nothing leaves the cursor alone, so tests first put it on a known row to
// tell a hit from a miss.
class TstSearch : public QObject
{
    Q_OBJECT
    std::unique_ptr<TApplication> m_app;
    // Declared before m_dm so that the module, which has the file open, is destroyed first;
    // cleanup keeps the same order.
    std::unique_ptr<TestSqlite> m_file;
    std::unique_ptr<TFDM> m_dm;

    TDataSet &Goods() { return *m_dm->ADOTovary; }
    QString Current() { return Goods().FieldByName("Наименование")->AsString(); }
    // Counts in the database itself, past the dataset's own rows, so it shows what was really
    // stored. The condition is pasted into the SQL as it stands; -1 means no result row came back.
    int Count(const QString &where)
    {
        QSqlQuery q = m_dm->ADOConnection1->Execute(R"(SELECT COUNT(*) FROM "Tovary" WHERE )" + where);
        return q.next() ? q.value(0).toInt() : -1;
    }

private slots:
    void initTestCase()
    {
        static char name[] = "tst_search";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<TApplication>(1, argv);
        m_app->Initialize();
    }

    void init()
    {
        m_file = std::make_unique<TestSqlite>();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
            db.setDatabaseName(m_file->path());
            QVERIFY(db.open());
            TSchemaInstaller::Install(db, TSchemaInstaller::Backend::SQLite, false);
            QSqlQuery insert(db);
            insert.prepare(R"(INSERT INTO "Tovary"("Наименование") VALUES (?))");
            // The :: is needed because inside the class Goods means the accessor method.
            for (const QString &name : ::Goods) {
                insert.addBindValue(name);
                QVERIFY(insert.exec());
            }
        }
        QSqlDatabase::removeDatabase("fixture");
        // Must come before the module is constructed: its datasets are already usable on the next
        // lines.
        TFDM::SetConnectionString(m_file->connectionString());
        m_dm = std::make_unique<TFDM>();
        FDM = m_dm.get();
        Goods().Last(); // start away from every match
    }

    void cleanup()
    {
        m_dm.reset();
        m_file.reset();
    }

    // Text is normally quoted with apostrophes and gets a closing star; an apostrophe inside
    // switches the quotes to #. With both characters inside, # is still chosen, though the text
    // then contains its own delimiter. Empty text becomes an equality, not a pattern that would
    // match every name.
    void criterionText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("criterion");
        QTest::newRow("plain") << "Те" << "Наименование LIKE 'Те*'";
        QTest::newRow("apostrophe") << "O'B" << "Наименование LIKE #O'B*#";
        QTest::newRow("empty") << "" << "Наименование = ''";
        QTest::newRow("verbatim") << "50%" << "Наименование LIKE '50%*'";
        QTest::newRow("hash") << "Ива #" << "Наименование LIKE 'Ива #*'";
        QTest::newRow("star inside") << "ab*c" << "Наименование LIKE 'ab*c*'";
        QTest::newRow("apostrophe and hash") << "x'#y" << "Наименование LIKE #x'#y*#";
        QTest::newRow("blanks kept") << " Те " << "Наименование LIKE ' Те *'";
    }
    // The criterion the search makes directly means what its text says: the same criterion as
    // the text parsed, or, where the text is refused, none.
    void criterionText()
    {
        QFETCH(QString, text);
        QFETCH(QString, criterion);
        QCOMPARE(TNameSearch::Criterion("Наименование", text), criterion);
        // Stays empty when the constructor throws, so a refused text is compared as "no criterion"
        // on both sides.
        std::optional<TCriterion> parsed;
        try {
            parsed.emplace(criterion);
        } catch (const EDatabaseError &) {
        }
        const std::optional<TCriterion> made = TNameSearch::CriterionFor("Наименование", text);
        QCOMPARE(made.has_value(), parsed.has_value());
        if (!made)
            return;
        QCOMPARE(made->FieldName(), parsed->FieldName());
        QCOMPARE(made->Op(), parsed->Op());
        QCOMPARE(made->Value(), parsed->Value());
        QCOMPARE(made->FoldedKey(), parsed->FoldedKey());
        QCOMPARE(made->IsPrefixMatch(), parsed->IsPrefixMatch());
        QCOMPARE(made->IsExactMatch(), parsed->IsExactMatch());
        QCOMPARE(made->IsNumber(), parsed->IsNumber());
    }

    // Keystrokes of a row run one after another on the same cursor. Rows that expect no move begin
    // with a text that matches, so the expected name is where that first search landed.
    void typing_data()
    {
        QTest::addColumn<QStringList>("keystrokes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one letter, first by sorted name") << QStringList{"Т"} << "Телевизор Рубин";
        QTest::newRow("two letters narrow") << QStringList{"Т", "Тет"} << "Тетрадь";
        QTest::newRow("case ignored") << QStringList{"телеф"} << "телефон Nokia";
        // Folded, "ива #1" and "иванов чай" part at the fourth character, and the blank sorts
        // before "н".
        QTest::newRow("upper Cyrillic") << QStringList{"ИВ"} << "Ива #1";
        QTest::newRow("lower finds upper") << QStringList{"иван"} << "ИВАНОВ чай";
        QTest::newRow("latin ties by case fold") << QStringList{"z"} << "Zebra";
        QTest::newRow("no match leaves the row") << QStringList{"Т", "Тх"} << "Телевизор Рубин";
        QTest::newRow("deleting widens again") << QStringList{"Тет", "Те"} << "Телевизор Рубин";
        QTest::newRow("apostrophe") << QStringList{"O'Br"} << "O'Brien кофе";
        QTest::newRow("hash inside") << QStringList{"Ива #"} << "Ива #1";
        QTest::newRow("star inside is refused") << QStringList{"Т", "ab*"} << "Телевизор Рубин";
        QTest::newRow("apostrophe and hash refused") << QStringList{"Т", "x'#y"} << "Телевизор Рубин";
        QTest::newRow("empty text finds no empty name") << QStringList{"Ут", ""} << "Утюг";
    }
    void typing()
    {
        QFETCH(QStringList, keystrokes);
        QFETCH(QString, expected);
        for (const QString &text : keystrokes)
            m_dm->SearchTovary(text);
        QCOMPARE(Current(), expected);
    }

    void emptyTextFindsAnEmptyName()
    {
        // Typed empty text stores NULL; an empty name can only come from elsewhere.
        m_dm->ADOConnection1->Execute(R"(INSERT INTO "Tovary"("Наименование") VALUES (''))");
        Goods().Refresh();
        // Moves off the inserted row, so that ending on the last record shows the search found it.
        Goods().First();
        m_dm->SearchTovary("");
        // Checked apart from the text, because an empty QString and a null one compare equal.
        QCOMPARE(Goods().FieldByName("Наименование")->IsNull(), false);
        QCOMPARE(Current(), QString());
        QCOMPARE(Goods().RecNo(), Goods().RecordCount());
    }

    // A pending edit is posted before the search moves on, while a new row with nothing typed in
    // it is dropped: the record count stays as it was and the dataset is back in browse.
    void settlesBeforeSearching()
    {
        Goods().First();
        Goods().Edit();
        Goods().FieldByName("Наименование")->SetAsString("Аквариум");
        m_dm->SearchTovary("Ут");
        QCOMPARE(Count(R"("Наименование" = 'Аквариум')"), 1);
        QCOMPARE(Current(), QString("Утюг"));

        const int rows = Goods().RecordCount();
        Goods().Append();
        m_dm->SearchTovary("Тет");
        QCOMPARE(Goods().RecordCount(), rows);
        QCOMPARE(Goods().State(), TDataSetState::dsBrowse);
    }

    // Takes the index built by the first search through an insert, a rename, a delete and a row
    // added by plain SQL. First() before a search makes sure the match is reached by searching and
    // not by already standing on it.
    void indexFollowsWrites()
    {
        m_dm->SearchTovary("Т"); // builds the lookup index
        Goods().Append();
        Goods().FieldByName("Наименование")->SetAsString("Аквариум");
        Goods().Post();
        Goods().First();
        m_dm->SearchTovary("Акв");
        QCOMPARE(Current(), QString("Аквариум"));

        m_dm->SearchTovary("Тет");
        Goods().Edit();
        Goods().FieldByName("Наименование")->SetAsString("Блокнот");
        Goods().Post();
        Goods().First();
        m_dm->SearchTovary("Бло");
        QCOMPARE(Current(), QString("Блокнот"));
        m_dm->SearchTovary("Тет");
        QCOMPARE(Current(), QString("Блокнот")); // the old name is gone from the index

        m_dm->SearchTovary("Акв");
        Goods().Delete();
        // The row the cursor falls to after the delete; searching the deleted name again must not
        // move it.
        const QString after = Current();
        m_dm->SearchTovary("Акв");
        QCOMPARE(Current(), after);

        m_dm->ADOConnection1->Execute(R"(INSERT INTO "Tovary"("Наименование") VALUES ('Арбуз'))");
        // The insert went past the dataset, so the new name is looked for only after a refresh.
        Goods().Refresh();
        m_dm->SearchTovary("Арб");
        QCOMPARE(Current(), QString("Арбуз"));
    }

    // Two texts are tried so that the first failure cannot silence the next one.
    void closedDatasetFailsEveryKeystroke()
    {
        Goods().Close();
        for (const QString &text : {QString("Т"), QString("Те")}) {
            try {
                m_dm->SearchTovary(text);
                QFAIL("expected the closed-dataset error");
            } catch (const EDatabaseError &e) {
                QCOMPARE(e.Message(), QString("ADOTovary: Cannot perform this operation on a closed dataset"));
            }
        }
    }

    void detailsFollowTheFoundRow()
    {
        // Key 3 is that of Тетрадь, and the type row is tied to the goods row by equal "Код". The
        // detail is refreshed before the search, so what brings this type up is the move of the
        // master's cursor.
        m_dm->ADOConnection1->Execute(R"(INSERT INTO "Type_tovarov"("Код","Тип") VALUES (3,'Канцелярия'))");
        m_dm->ADOType_tovarov->Refresh();
        m_dm->SearchTovary("Тетр");
        QCOMPARE(m_dm->ADOType_tovarov->FieldByName("Тип")->AsString(), QString("Канцелярия"));
    }
};

QTEST_MAIN(TstSearch)
#include "tst_search.moc"
