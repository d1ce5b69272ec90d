// Rubbish typed or pasted into the program: texts that look like SQL, control characters,
// characters outside the Basic Multilingual Plane, right-to-left text and names of exactly the
// field's size; integer texts of every wrong shape; hostile table names. Each is stored and
// read back equal through every backend that runs here, or refused with a clear message while
// the row keeps everything else that was typed.
#include "support/Reliability.h"

#include "data/DM.h"
#include "platform/db/core/DbMessages.h"
#include "platform/db/dataset/TADOTable.h"
#include "platform/db/dataset/TField.h"
#include "support/ApplicationTestMain.h"
#include "support/Backends.h"
#include "support/DemoMagazin.h"
#include "support/ErrorOf.h"
#include "support/ErrorRecorder.h"
#include "support/TestParts.h"

#include <memory>

using namespace Reliability;

namespace {


struct TextCase
{
    const char *name;
    QString value;
};

// Texts a name field must keep exactly as given.
QList<TextCase> TextsKept()
{
    const QString cyrillic50 = QStringLiteral("Холодильник двухкамерный Атлант ХМ-4624-101 черный");
    Q_ASSERT(cyrillic50.size() == 50);
    return {
        {"single quotes", "O'Brien's 'лучший' товар"},
        {"double quotes", "\"Рубин\" «Витязь» „Электрон“"},
        {"semicolons", "a;b;;c;"},
        {"SQL injection", "'; DROP TABLE Tovary; --"},
        {"SQL injection, quoted names", "x\"); DROP TABLE \"Supplier\"; --"},
        {"backslashes", "C:\\new\\table\\ \\\\ \\' \\0"},
        {"wildcards", "100%_*?[a-z]#^$"},
        {"tab and new lines", "строка 1\tстолбец\nстрока 2\r\nстрока 3"},
        {"control characters", QString::fromUtf8("\x01\x02\x1b[31m\x1f\x7f\u0085")},
        {"emoji", "Телевизор 📺 😀 🇷🇺 👨‍👩‍👧"},
        {"outside the BMP", "𠀋𡈽 𝔘𝔫𝔦𝔠𝔬𝔡𝔢 𓀀"},
        {"right-to-left", "שלום עולם مرحبا بالعالم"},
        {"mixed direction", "abc שלום 123 مرحبا ЖЭ"},
        {"direction overrides", "\u202Eливо\u202C\u2066x\u2069\u200F"},
        {"combining marks", "и\u0306 е\u0308 Z\u0351\u0352\u0353"},
        {"spaces kept", "  два пробела по краям  "},
        {"50 Cyrillic characters", cyrillic50},
        {"50 emoji (100 UTF-16 units)", QString("😀").repeated(50)},
        {"49 Cyrillic and an emoji last", QString("Ж").repeated(49) + "😀"},
    };
}

// Texts that do not fit a string(50) field: refused before anything is sent.
QList<TextCase> TextsTooLong()
{
    return {
        {"51 Cyrillic characters", QString("Ж").repeated(51)},
        {"51 emoji", QString("😀").repeated(51)},
        {"a pasted page", QString("Длинный текст. ").repeated(200)},
    };
}

struct IntegerCase
{
    const char *text;
    QVariant stored;   // invalid: refused
};

QList<IntegerCase> IntegerTexts()
{
    const QVariant refused;
    return {
        {"abc", refused},       {"12a", refused},        {"1-2", refused},         {"--1", refused},
        {"+-1", refused},       {"1+", refused},         {" 12", refused},         {"12 ", refused},
        {"1 2", refused},       {"１２", refused},       {"١٢", refused},          {"²", refused},
        {"0x10", refused},      {"1e3", refused},        {"1.5", refused},         {"1,5", refused},
        {"+", refused},         {"-", refused},          {"\t5", refused},         {"12\n34", refused},
        {"2147483648", refused}, {"-2147483649", refused}, {"99999999999999999999", refused},
        {"'; DROP TABLE Tovary; --", refused},
        {"0", 0},               {"-0", 0},               {"+7", 7},                {"007", 7},
        {"2147483647", 2147483647}, {"-2147483648", int(-2147483647 - 1)},
    };
}

} // namespace

class TstBadInput : public QObject
{
    Q_OBJECT
    QStringList m_errors;
    ErrorRecorder m_recorder{m_errors};
    // The demo database of every test, on the backend its row names, and the program's data
    // module on it once a test asks for it.
    std::unique_ptr<DemoMagazin> m_db;
    std::unique_ptr<TFDM> m_dm;

    TFDM &Program()
    {
        if (!m_dm)
            m_dm = OpenDataModule(m_db->connectionString());
        return *m_dm;
    }

private slots:
    void init()
    {
        QFETCH(QString, backend);
        m_db = std::make_unique<DemoMagazin>(backend);
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }
    void cleanupTestCase() { PrintFigures(); }

    void textsAreStoredAsGiven_data() { Backends::AddRows(); }
    void textsAreStoredAsGiven()
    {
        const DemoMagazin &db = *m_db;
        TDataSet &goods = *Program().ADOTovary;
        for (const TextCase &c : TextsKept()) {
            goods.Append();
            goods.FieldByName("Наименование")->SetAsString(c.value);
            goods.FieldByName("Модель")->SetAsString(c.value);
            goods.FieldByName("Цена")->SetAsString("1");
            const QString error = ErrorOf([&] { goods.Post(); });
            QVERIFY2(error.isEmpty(), qPrintable(QString(c.name) + ": " + error));
            const int key = goods.FieldByName("Код")->AsInteger();
            QCOMPARE(goods.FieldByName("Наименование")->AsString(), c.value);
            const QVariant stored = ReadBack(db.connectionString(), R"(SELECT "Наименование" FROM "Tovary" WHERE "Код" = ?)", {key});
            QVERIFY2(stored.toString() == c.value, c.name);
            QVERIFY2(ReadBack(db.connectionString(), R"(SELECT "Модель" FROM "Tovary" WHERE "Код" = ?)", {key}).toString() == c.value,
                     c.name);
            Count("bad inputs tried: texts");
        }
        // Read again from the database, every text is still itself.
        goods.Refresh();
        QStringList names;
        for (int row = 0; row < goods.RecordCount(); ++row)
            names << goods.RowValue(row, goods.FieldByName("Наименование")).toString();
        for (const TextCase &c : TextsKept())
            QVERIFY2(names.contains(c.value), c.name);
        // The tables the hostile texts name are all still there.
        for (const char *table : {"Tovary", "Supplier"})
            QVERIFY(ReadBack(db.connectionString(), QString("SELECT count(*) FROM \"%1\"").arg(table)).toInt() > 0);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    }

    // A NUL character goes into SQLite, but PostgreSQL refuses it and drivers that pass text as
    // C strings cut it off with the rest: the field refuses it on every backend, with a clear
    // message, before anything is sent.
    void nulCharacter_data() { Backends::AddRows(); }
    void nulCharacter()
    {
        const DemoMagazin &db = *m_db;
        TDataSet &suppliers = *Program().ADOTPostavshiki;
        const int before = ReadBack(db.connectionString(), R"(SELECT count(*) FROM "Supplier")").toInt();
        suppliers.Append();
        suppliers.FieldByName("Name")->SetAsString("до после");
        suppliers.FieldByName("INN")->SetAsString("42");
        const QString value = QStringLiteral("до") + QChar(0) + QStringLiteral("после");
        QCOMPARE(ErrorOf([&] { suppliers.FieldByName("Name")->SetAsString(value); }), DbMessages::NulCharacter().arg("Name"));
        Count("bad inputs tried: texts");
        QCOMPARE(suppliers.State(), TDataSetState::dsInsert);
        QCOMPARE(suppliers.FieldByName("Name")->AsString(), QString("до после"));
        QCOMPARE(suppliers.FieldByName("INN")->AsInteger(), 42);
        QCOMPARE(ReadBack(db.connectionString(), R"(SELECT count(*) FROM "Supplier")").toInt(), before);
        suppliers.Post();
        const int key = suppliers.FieldByName("Id")->AsInteger();
        QCOMPARE(ReadBack(db.connectionString(), R"(SELECT "Name" FROM "Supplier" WHERE "Id" = ?)", {key}).toString(),
                 QString("до после"));
    }

    // The check is the field's own: SQLite, which enforces no length, shows it.
    void tooLongTextsAreRefused_data() { Backends::AddRows({"sqlite"}); }
    void tooLongTextsAreRefused()
    {
        TDataSet &goods = *Program().ADOTovary;
        goods.Append();
        goods.FieldByName("Модель")->SetAsString("М-1");
        for (const TextCase &c : TextsTooLong()) {
            goods.FieldByName("Наименование")->SetAsString("Было");
            QCOMPARE(ErrorOf([&] { goods.FieldByName("Наименование")->SetAsString(c.value); }),
                     DbMessages::ValueTooLong().arg("Наименование").arg(50));
            QCOMPARE(goods.FieldByName("Наименование")->AsString(), QString("Было"));
            QCOMPARE(goods.FieldByName("Модель")->AsString(), QString("М-1"));
            QCOMPARE(goods.State(), TDataSetState::dsInsert);
            Count("bad inputs tried: texts");
        }
        goods.Post();
        QCOMPARE(goods.FieldByName("Наименование")->AsString(), QString("Было"));
    }

    void integerTexts_data() { Backends::AddRows(); }
    void integerTexts()
    {
        const DemoMagazin &db = *m_db;
        TDataSet &goods = *Program().ADOTovary;
        for (const IntegerCase &c : IntegerTexts()) {
            const QString text = QString::fromUtf8(c.text);
            goods.Append();
            goods.FieldByName("Наименование")->SetAsString("Цена: " + text);
            goods.FieldByName("Цена")->SetAsString("100");
            const QString error = ErrorOf([&] { goods.FieldByName("Цена")->SetAsString(text); });
            Count("bad inputs tried: integer texts");
            if (!c.stored.isValid()) {
                QCOMPARE(error, DbMessages::InvalidIntValue().arg(text, "Цена"));
                QCOMPARE(goods.FieldByName("Цена")->AsInteger(), 100);
                QCOMPARE(goods.FieldByName("Наименование")->AsString(), "Цена: " + text);
                QCOMPARE(goods.State(), TDataSetState::dsInsert);
                goods.Cancel();
                continue;
            }
            QVERIFY2(error.isEmpty(), qPrintable(text + ": " + error));
            goods.Post();
            const int key = goods.FieldByName("Код")->AsInteger();
            QCOMPARE(ReadBack(db.connectionString(), R"(SELECT "Цена" FROM "Tovary" WHERE "Код" = ?)", {key}).toInt(),
                     c.stored.toInt());
        }
        // Empty text stores NULL.
        goods.Append();
        goods.FieldByName("Наименование")->SetAsString("Без цены");
        goods.FieldByName("Цена")->SetAsString("");
        goods.Post();
        QVERIFY(goods.FieldByName("Цена")->IsNull());
        const int key = goods.FieldByName("Код")->AsInteger();
        QVERIFY(ReadBack(db.connectionString(), R"(SELECT "Цена" FROM "Tovary" WHERE "Код" = ?)", {key}).isNull());
        Count("bad inputs tried: integer texts");
    }

    // Names that reach the SQL text are quoted: a table name made to break out of its quotes
    // names a table that does not exist, and the tables stay.
    void hostileNamesAreQuoted_data() { Backends::AddRows(); }
    void hostileNamesAreQuoted()
    {
        const DemoMagazin &db = *m_db;
        TADOConnection connection;
        connection.SetConnectionString(db.connectionString());
        for (const QString &name : {QString("Tovary\"; DROP TABLE \"Supplier\"; --"), QString("Supplier]; DROP TABLE Tovary; --"),
                                    QString("Tovary' OR '1'='1")}) {
            TADOTable table;
            table.setObjectName("ADOTHostile");
            table.SetConnection(&connection);
            table.SetTableName(name);
            const QString error = ErrorOf([&] { table.Open(); });
            QVERIFY2(!error.isEmpty(), qPrintable(name));
            QVERIFY(!table.Active());
            Count("bad inputs tried: table names");
        }
        for (const char *table : {"Tovary", "Supplier"})
            QVERIFY(ReadBack(db.connectionString(), QString("SELECT count(*) FROM \"%1\"").arg(table)).toInt() > 0);
    }

    // The searches take any text, verbatim: each finds the name it begins, except a text the
    // criterion language cannot take as it is (a "*" before its end, or both an apostrophe and
    // a "#"), which finds nothing and moves nothing, without a message.
    void searchesTakeAnyText_data() { Backends::AddRows(); }
    void searchesTakeAnyText()
    {
        const DemoMagazin &db = *m_db;
        TDataSet &suppliers = *Program().ADOTPostavshiki;
        QList<TextCase> texts = TextsKept();
        texts.append(TextCase{"apostrophe and hash", "O'Brien #1"});
        for (const TextCase &c : texts) {
            suppliers.Append();
            suppliers.FieldByName("Name")->SetAsString(c.value);
            suppliers.Post();
        }
        QStringList wrong;
        for (const TextCase &c : texts) {
            suppliers.First();
            const QString first = suppliers.FieldByName("Name")->AsString();
            const bool unusable = c.value.indexOf(u'*') >= 0 || (c.value.contains(u'\'') && c.value.contains(u'#'));
            Program().SearchPostavshiki(c.value);
            if (suppliers.FieldByName("Name")->AsString() != (unusable ? first : c.value))
                wrong << c.name;
            Count("bad inputs tried: search texts");
        }
        QVERIFY2(wrong.isEmpty(), qPrintable("wrong row after searching: " + wrong.join(", ")));
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    }
};

MAGAZIN_APPLICATION_TEST_MAIN(TstBadInput)
#include "tst_badinput.moc"
