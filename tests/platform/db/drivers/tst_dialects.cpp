// What each dialect generates without a server: the choice of dialect and driver, the SQL
// Server statements and the values they bind (SQL Server itself cannot run here), and how
// provider errors are cleaned up and classified.
#include "platform/db/connection/TDriverChoice.h"
#include "platform/db/core/DbMessages.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/drivers/TServerTrust.h"
#include "platform/db/drivers/mssql/TFreeTdsConfig.h"
#include "platform/db/drivers/mssql/TMssqlCatalog.h"
#include "platform/db/drivers/mssql/TMssqlDialect.h"
#include "platform/db/drivers/postgres/TPostgresDialect.h"
#include "platform/db/drivers/sqlite/TSqliteDialect.h"

#include "support/ErrorOf.h"

#include <QSqlDatabase>
#include <QTest>

namespace {

// Builds the expected bytes by hand, so that TMssqlDialect::Utf16Bytes is held against a separate
// computation. A character outside the BMP is already two QChars in a QString and so gives four
// bytes. A null text and an empty one both give a null array here, and QByteArray's == takes null
// and empty as equal, so tests that care about the difference check isNull() separately.
QByteArray Utf16(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text) {
        // Low byte first: "Б" is U+0411 and becomes 11 04. The other order would be a different
        // text for SQL Server, whose NVARCHAR is little-endian.
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// What stands in the SQL for a bound string: the value travels as bytes and the server turns it
// back into NVARCHAR. It holds exactly one "?", so a string still takes one place in the list of
// values.
const QString S = QStringLiteral("CAST(CAST(? AS VARBINARY(MAX)) AS NVARCHAR(MAX))");

// How SQL Server compares a text of the optimistic check: as UTF-16 bytes and their number.
QString ExactText(const QString &column)
{
    // The inner cast brings the column to UTF-16 first, so that the bytes of a VARCHAR column can
    // also be held against the UTF-16 bytes bound.
    const QString bytes = "CAST(CAST(" + column + " AS NVARCHAR(MAX)) AS VARBINARY(MAX))";
    // Takes two values per column, the bytes and then their number. The number is needed because
    // SQL Server takes binary values that differ only in trailing zero bytes as equal.
    return "(" + bytes + " = ? AND DATALENGTH(" + bytes + ") = ?)";
}

} // namespace

// Qt Test runs the private slots one by one. A slot named like another with "_data" added fills
// the table for it, and the test then runs once per row. No connection is opened: the tests look
// at generated SQL, bound values, connection settings and hand-made QSqlError objects.
class TstDialects : public QObject
{
    Q_OBJECT
private slots:
    // The rows cover the spelling of key and provider in different case, a version suffix after a
    // dot, and the Driver key, which alone moves PostgreSQL from QPSQL to QODBC.
    void choosesDialectByProvider_data()
    {
        QTest::addColumn<QString>("connectionString");
        QTest::addColumn<QString>("dialect");
        QTest::addColumn<QString>("driver");
        QTest::newRow("SQLOLEDB.1") << "Provider=SQLOLEDB.1;Data Source=srv" << "SQL Server" << "QODBC";
        QTest::newRow("sqloledb") << "provider=sqloledb" << "SQL Server" << "QODBC";
        QTest::newRow("MSOLEDBSQL") << "Provider=MSOLEDBSQL" << "SQL Server" << "QODBC";
        QTest::newRow("MSOLEDBSQL19.1") << "Provider=MSOLEDBSQL19.1" << "SQL Server" << "QODBC";
        QTest::newRow("SQLite") << "Provider=SQLite;Data Source=/tmp/x.sqlite" << "SQLite" << "QSQLITE";
        QTest::newRow("sqlite") << "PROVIDER=sqlite" << "SQLite" << "QSQLITE";
        QTest::newRow("PostgreSQL") << "Provider=PostgreSQL" << "PostgreSQL" << "QPSQL";
        // Same provider as the row before. The dialect stays PostgreSQL and only the Qt driver
        // changes, because a Driver entry names an ODBC driver.
        QTest::newRow("PostgreSQL with Driver") << "Provider=PostgreSQL;Driver=PG" << "PostgreSQL" << "QODBC";
    }
    void choosesDialectByProvider()
    {
        QFETCH(QString, connectionString);
        QFETCH(QString, dialect);
        QFETCH(QString, driver);
        const auto chosen = TDriverChoice::ForConnectionString(TConnectionString(connectionString));
        QCOMPARE(chosen->Name(), dialect);
        QCOMPARE(chosen->QtDriver(), driver);
    }

    // "SQLOLEDBX" pins down how a provider is matched: "SQLOLEDB.1" is accepted, but a known name
    // followed by anything other than a dotted version must not pass as a prefix.
    void unknownProvider_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::newRow("other") << "Microsoft.Jet.OLEDB.4.0";
        QTest::newRow("none") << "";
        QTest::newRow("look-alike") << "SQLOLEDBX";
    }
    void unknownProvider()
    {
        QFETCH(QString, provider);
        QString error;
        // If nothing is thrown, the error text stays empty and the comparison below fails, so a
        // provider accepted by mistake is noticed too.
        try {
            TDriverChoice::ForConnectionString(TConnectionString("Provider=" + provider));
        } catch (const EDatabaseError &e) {
            error = e.Message();
        }
        QCOMPARE(error, QStringLiteral("Provider cannot be found. It may not be properly installed"));
    }

    // The expected ODBC strings are compared whole, so the order of the entries counts as well as
    // their values. The last column chooses how a closing brace inside a FreeTDS value is written.
    void sqlServerOdbcConnectionString_data()
    {
        QTest::addColumn<QString>("connectionString");
        QTest::addColumn<QString>("odbc");
        QTest::addColumn<bool>("doubledBraces");    // FreeTDS 1.4 and later
        // Encrypted, the server's certificate and name are checked against the system's CAs, which
        // FreeTDS takes from a section of the program's own freetds.conf.
        const QString checked = "Driver={FreeTDS};Servername=" + TFreeTdsConfig::SectionName("srv", TServerTrust::SystemStoreFile());
        // The tail shared by the encrypted FreeTDS rows. Timeout=30 is the 30 that the test
        // function passes in. TextSize is 2^31 - 1, the largest signed 32-bit number.
        const QString freeTds = QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8;Encryption=require;Timeout=30;TextSize=2147483647");
        // The port leaves the Data Source and becomes an entry of its own: "srv,1433" gives the
        // section for "srv" and Port=1433. The next row has no port, and then the entry is missing
        // altogether, not empty.
        QTest::newRow("FreeTDS, port") << "Provider=SQLOLEDB.1;Data Source=srv,1433;Initial Catalog=Magazin;User ID=sa;Password=p"
                                       << checked + ";Port=1433;Database=Magazin;UID=sa;PWD=p" + freeTds << false;
        QTest::newRow("FreeTDS, no port") << "Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=Magazin;User ID=sa;Password=p"
                                          << checked + ";Database=Magazin;UID=sa;PWD=p" + freeTds << false;
        // With Encrypt=no there is no certificate to check, so the host is given directly as
        // Server and no section of freetds.conf is named. Encryption then falls from "require" to
        // "request".
        QTest::newRow("FreeTDS, no encryption")
            << "Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=M;User ID=sa;Password=p;Encrypt=no"
            << "Driver={FreeTDS};Server=srv;Database=M;UID=sa;PWD=p;TDS_Version=7.4;ClientCharset=UTF-8;Encryption=request;"
               "Timeout=30;TextSize=2147483647" << false;
        // FreeTDS takes a braced value up to the first "};", braces inside as they are
        QTest::newRow("FreeTDS, password in braces")
            << "Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=M;User ID=sa;Password=\"a;b}c\""
            << checked + ";Database=M;UID=sa;PWD={a;b}c}" + freeTds << false;
        // A closing brace alone does not call for braces: "a}b" goes bare, while "a;b}c" in the
        // row above must be wrapped because its semicolon would end the entry.
        QTest::newRow("FreeTDS, brace without semicolon")
            << "Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=M;User ID=sa;Password=a}b"
            << checked + ";Database=M;UID=sa;PWD=a}b" + freeTds << false;
        // The Microsoft driver takes the port within Server, after the comma, and gets none of the
        // FreeTDS entries. Encrypt=yes is added although the source string does not mention it.
        // The brace is doubled, "a;b}c" becoming {a;b}}c}, even though the flag is false: the flag
        // concerns FreeTDS only.
        QTest::newRow("Microsoft driver")
            << "Provider=MSOLEDBSQL;Driver=ODBC Driver 18 for SQL Server;Data Source=srv,1500;Initial Catalog=Magazin;"
               "User ID=sa;Password=\"a;b}c\""
            << "Driver={ODBC Driver 18 for SQL Server};Server=srv,1500;Database=Magazin;UID=sa;PWD={a;b}}c};Encrypt=yes" << false;
        // The certificate entries are passed on to the driver, and the value NO comes out in lower
        // case.
        QTest::newRow("Microsoft driver, certificate")
            << "Provider=MSOLEDBSQL;Driver=ODBC Driver 18 for SQL Server;Data Source=srv;Initial Catalog=M;User ID=sa;"
               "Password=p;Encrypt=yes;TrustServerCertificate=NO;HostNameInCertificate=db.shop.local"
            << "Driver={ODBC Driver 18 for SQL Server};Server=srv;Database=M;UID=sa;PWD=p;Encrypt=yes;"
               "TrustServerCertificate=no;HostNameInCertificate=db.shop.local" << false;
        // An explicit Encrypt=no wins over the default of yes seen in the first row for this
        // driver.
        QTest::newRow("Microsoft driver, trusted, unencrypted")
            << "Provider=MSOLEDBSQL;Driver=ODBC Driver 18 for SQL Server;Data Source=srv;Initial Catalog=M;User ID=sa;"
               "Password=p;Encrypt=no;TrustServerCertificate=yes"
            << "Driver={ODBC Driver 18 for SQL Server};Server=srv;Database=M;UID=sa;PWD=p;Encrypt=no;TrustServerCertificate=yes" << false;
        // FreeTDS 1.4 and later read "}}" as one brace, as ODBC has it
        QTest::newRow("newer FreeTDS, password in braces")
            << "Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=M;User ID=sa;Password=\"a;b}c\""
            << checked + ";Database=M;UID=sa;PWD={a;b}}c}" + freeTds << true;
        // This value needs the doubled form: written as {x};y}, it would end at the first "};" and
        // the password would be read as "x". Doubled, it is {x}};y} and is read back as x};y.
        QTest::newRow("newer FreeTDS, brace and semicolon")
            << "Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=M;User ID=sa;Password=\"x};y\""
            << checked + ";Database=M;UID=sa;PWD={x}};y}" + freeTds << true;
    }
    void sqlServerOdbcConnectionString()
    {
        QFETCH(QString, connectionString);
        QFETCH(QString, odbc);
        QFETCH(bool, doubledBraces);
        // The flag of the row is turned into the enumeration here. The 30 is the timeout in
        // seconds that the FreeTDS rows expect as Timeout=30.
        QCOMPARE(TMssqlDialect::OdbcConnectionString(TConnectionString(connectionString), 30,
                                                     doubledBraces ? TMssqlOdbcString::Braces::Doubled
                                                                   : TMssqlOdbcString::Braces::UpToBraceSemicolon),
                 odbc);
    }

    // Checks where the two limits end up for each way to connect: 15 seconds for connecting and 30
    // for the work afterwards. Configure only fills in the QSqlDatabase, and nothing is opened.
    void configuresTimeouts()
    {
        const TConnectionString pg("Provider=PostgreSQL;Data Source=db.local,5433;Initial Catalog=Magazin;User ID=u;Password=p");
        {
            // The QSqlDatabase objects live in a block of their own. Qt wants no copy of a
            // connection left when removeDatabase is called for its name, and warns that the
            // connection is still in use otherwise.
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "cfg-pg");
            TPostgresDialect().Configure(db, pg, std::chrono::seconds(15), std::chrono::seconds(30));
            QCOMPARE(db.hostName(), QStringLiteral("db.local"));
            QCOMPARE(db.port(), 5433);
            // The units differ: connect_timeout is in seconds, while tcp_user_timeout and
            // statement_timeout are in milliseconds, so 30 seconds become 30000. With the
            // keepalive values a silent peer is given up after about 5 + 3 * 5 = 20 seconds of
            // idleness.
            QCOMPARE(db.connectOptions(),
                     QStringLiteral("connect_timeout=15;sslmode=verify-full;sslrootcert='%1';keepalives=1;keepalives_idle=5;"
                                    "keepalives_interval=5;keepalives_count=3;tcp_user_timeout=30000;"
                                    "options='-c client_min_messages=warning -c statement_timeout=30000'")
                         .arg(TServerTrust::SystemStoreFile()));
            QSqlDatabase odbc = QSqlDatabase::addDatabase("QODBC", "cfg-odbc");
            // A copy, as the Driver entry must not reach the settings of the direct connection.
            TConnectionString viaOdbc = pg;
            viaOdbc.SetValue("Driver", "PG");
            TPostgresDialect(TPostgresDialect::Driver::Odbc).Configure(odbc, viaOdbc, std::chrono::seconds(15), std::chrono::seconds(30));
            // The same libpq settings travel inside pqopt, separated by blanks and wrapped in
            // braces, since semicolons separate the entries of the ODBC string itself. The connect
            // timeout is not among them: it is given as a Qt connect option, checked next.
            QCOMPARE(odbc.databaseName(), QStringLiteral("Driver={PG};Server=db.local;Port=5433;Database=Magazin;UID=u;PWD=p;"
                                                         "SSLmode=verify-full;pqopt={sslrootcert='%1' keepalives=1 "
                                                         "keepalives_idle=5 keepalives_interval=5 keepalives_count=3 "
                                                         "tcp_user_timeout=30000 "
                                                         "options='-c client_min_messages=warning -c statement_timeout=30000'}")
                                              .arg(TServerTrust::SystemStoreFile()));
            QCOMPARE(odbc.connectOptions(), QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15"));
            QSqlDatabase mssql = QSqlDatabase::addDatabase("QODBC", "cfg-mssql");
            TMssqlDialect().Configure(mssql, TConnectionString("Provider=SQLOLEDB.1;Data Source=srv"), std::chrono::seconds(15), std::chrono::seconds(30));
            // For SQL Server both limits are ODBC connection attributes in Qt's options: 15 for
            // the login, 30 for the connection once it is made.
            QCOMPARE(mssql.connectOptions(), QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15;SQL_ATTR_CONNECTION_TIMEOUT=30"));
        }
        // Only after the block above has ended, when the objects holding these connections are
        // gone.
        for (const char *name : {"cfg-pg", "cfg-odbc", "cfg-mssql"})
            QSqlDatabase::removeDatabase(name);
    }

    // psqlODBC shows nothing of the server's certificate to hold against the one pinned: such a
    // connection is refused before the driver is given the password.
    void pinnedCertificateRefusedThroughPsqlOdbc()
    {
        // The test borrows the system's CA file as its certificate, so it needs a machine that has
        // one. This line makes the lack of it show up here and not as a puzzling failure further
        // down.
        QVERIFY(!TServerTrust::SystemStoreFile().isEmpty());
        TConnectionString cs("Provider=PostgreSQL;Data Source=db.local;Initial Catalog=Magazin;User ID=u;Password=p;Driver=PG");
        cs.SetValue("ServerCertificate", TServerTrust::SystemStoreFile());   // any certificate stands for the pinned one
        // Makes sure that a pin was really read from the file. Without a digest, the missing
        // refusal below would say nothing about how pins are handled.
        QVERIFY(!TServerTrust(cs).PinnedDigest().isEmpty());
        {
            QSqlDatabase odbc = QSqlDatabase::addDatabase("QODBC", "pin-odbc");
            // Only Configure is called inside the lambda, so the refusal must come from preparing
            // the connection and not from an attempt to open it.
            const QString refusal = ErrorOf([&] {
                TPostgresDialect(TPostgresDialect::Driver::Odbc).Configure(odbc, cs, std::chrono::seconds(15), std::chrono::seconds(30));
            });
            QCOMPARE(refusal, DbMessages::PinnedCertificateNeedsLibpq());
            // Over ODBC the whole connection string, password included, is kept as the database
            // name. No PWD in it shows that the refusal came before the string was handed over.
            QVERIFY(!odbc.databaseName().contains("PWD"));
        }
        // The block above has ended by now, so no QSqlDatabase object still refers to the
        // connection.
        QSqlDatabase::removeDatabase("pin-odbc");
    }

    // SQL Server wraps a name in brackets and doubles only the closing one, so a]b becomes [a]]b].
    // PostgreSQL uses double quotes and doubles those inside. SelectAll must quote the table name
    // by the same rule of its backend.
    void quotesIdentifiers()
    {
        QCOMPARE(TMssqlDialect().QuoteIdentifier("Наименование"), QStringLiteral("[Наименование]"));
        QCOMPARE(TMssqlDialect().QuoteIdentifier("a]b"), QStringLiteral("[a]]b]"));
        QCOMPARE(TPostgresDialect().QuoteIdentifier("a\"b"), QStringLiteral("\"a\"\"b\""));
        QCOMPARE(TSqliteDialect().SelectAll("Tovary"), QStringLiteral("SELECT * FROM \"Tovary\""));
        QCOMPARE(TMssqlDialect().SelectAll("Tovary"), QStringLiteral("SELECT * FROM [Tovary]"));
    }

    // The key is bound as a value and never written into the SQL. The third argument of InsertRow
    // tells whether the row brings its own key; for SQLite the statement has the same form either
    // way, unlike SQL Server and PostgreSQL, tested further down.
    void readsOneRowAndInsertsPerBackend()
    {
        const TSqlStatement row = TMssqlDialect().SelectRow("Tovary", {"Код", 4});
        QCOMPARE(row.sql, QStringLiteral("SELECT * FROM [Tovary] WHERE [Код] = ?"));
        QCOMPARE(row.values, QVariantList({4}));
        QCOMPARE(TSqliteDialect().InsertRow("T", {{"Тип", 1}}, false).sql,
                 QStringLiteral("INSERT INTO \"T\" (\"Тип\") VALUES (?) RETURNING *"));
        QCOMPARE(TSqliteDialect().InsertRow("T", {{"Код", 3}}, true).sql,
                 QStringLiteral("INSERT INTO \"T\" (\"Код\") VALUES (?) RETURNING *"));
    }

    // The split is at the last comma: "a,b,1500" gives host "a,b" and port "1500". Blanks around
    // both parts are dropped, and a named instance after a backslash stays part of the host.
    void splitsServerAndPort_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("host") << "srv" << "srv" << "";
        QTest::newRow("host,port") << "srv,1433" << "srv" << "1433";
        QTest::newRow("blanks") << " srv , 1433 " << "srv" << "1433";
        QTest::newRow("instance") << "srv\\SHOP" << "srv\\SHOP" << "";
        QTest::newRow("last comma") << "a,b,1500" << "a,b" << "1500";
        QTest::newRow("empty") << "" << "" << "";
    }
    void splitsServerAndPort()
    {
        QFETCH(QString, dataSource);
        QFETCH(QString, host);
        QFETCH(QString, port);
        TConnectionString cs;
        // Set directly and not parsed from a whole connection string, so that only the splitting
        // is tested and blanks and commas arrive as written.
        cs.SetValue("Data Source", dataSource);
        QCOMPARE(cs.ServerHost(), host);
        QCOMPARE(cs.ServerPort(), port);
    }

    // Covers both halves of how text is bound: Utf16Bytes makes the bytes, and Parameter adds them
    // to the list of values and returns the SQL that reads them back as text.
    void sqlServerStringsTravelAsUtf16()
    {
        const QString text = QStringLiteral("Телевизор «Рубин» ёЁ");
        QCOMPARE(TMssqlDialect::Utf16Bytes(text), Utf16(text));
        QCOMPARE(TMssqlDialect::Utf16Bytes(text).size(), text.size() * 2);
        // An empty text and a null one must stay apart, or an empty string would be stored as
        // NULL. Both have size 0, so the tests look at isNull() and not at the length.
        QVERIFY(!TMssqlDialect::Utf16Bytes(QStringLiteral("")).isNull());
        QVERIFY(TMssqlDialect::Utf16Bytes(QStringLiteral("")).isEmpty());
        QVERIFY(TMssqlDialect::Utf16Bytes(QString()).isNull());
        // A character beyond the BMP goes as its surrogate pair.
        QCOMPARE(TMssqlDialect::Utf16Bytes(QString::fromUcs4(U"\U0001F600")), QByteArray("\x3d\xd8\x00\xde", 4));

        // Shared by the three calls below: each appends its value and returns the matching SQL, so
        // the values end up in the order of the question marks.
        QVariantList values;
        QCOMPARE(TMssqlDialect().Parameter(42, values), QStringLiteral("?"));
        QCOMPARE(TMssqlDialect().Parameter(text, values), S);
        // A null of type QString still gets the casts of a string: the type of the variant
        // decides, not its content. Its bound value is a null byte array, checked at the end.
        QCOMPARE(TMssqlDialect().Parameter(QVariant(QMetaType::fromType<QString>()), values), S);
        QCOMPARE(values.size(), 3);
        QCOMPARE(values[0], QVariant(42));
        QCOMPARE(values[1].typeId(), QMetaType::QByteArray);
        QCOMPARE(values[1].toByteArray(), Utf16(text));
        QVERIFY(values[2].toByteArray().isNull());
    }

    // The key described by TColumnInfo steers the batch: its name goes into OUTPUT and the join,
    // its declared type into the table variable, and autoIncrement decides about IDENTITY_INSERT.
    // The cases below change one or two of these at a time.
    void sqlServerInsert()
    {
        // The row is read back through the table variable the insert fills, by a SELECT in the
        // same batch: an OUTPUT without INTO is refused on a table with triggers.
        const TMssqlDialect d;
        TColumnInfo key;
        key.name = "Код";
        key.declaredType = "int";
        key.autoIncrement = true;
        // The join finds the stored row by the key that the insert wrote into @k, so values filled
        // in by defaults or triggers come back as well.
        const QString readBack = "SELECT t.* FROM @k AS k JOIN [%1] AS t ON t.[Код] = k.k";
        // No key among the values: the identity is made by the server and reaches @k through
        // OUTPUT. The string takes the casts and the number a plain question mark, and the values
        // keep the order of the columns.
        TSqlStatement s = d.InsertRow("Tovary", {{"Наименование", "ТВ"}, {"Цена", 5}}, false, key);
        QCOMPARE(s.sql, "SET NOCOUNT ON; DECLARE @k TABLE (k int); "
                        "INSERT INTO [Tovary] ([Наименование], [Цена]) OUTPUT INSERTED.[Код] INTO @k VALUES (" + S + ", ?); "
                        + readBack.arg("Tovary"));
        QCOMPARE(s.values, QVariantList({Utf16("ТВ"), 5}));

        // With an explicit identity value, IDENTITY_INSERT is switched on before the insert and
        // off right after it. SQL Server allows it for only one table per session, so leaving it
        // on would get in the way of the next table.
        s = d.InsertRow("Type_tovarov", {{"Код", 7}, {"Тип", "Кинескоп"}}, true, key);
        QCOMPARE(s.sql, "SET NOCOUNT ON; DECLARE @k TABLE (k int); SET IDENTITY_INSERT [Type_tovarov] ON; "
                        "INSERT INTO [Type_tovarov] ([Код], [Тип]) OUTPUT INSERTED.[Код] INTO @k VALUES (?, " + S + "); "
                        "SET IDENTITY_INSERT [Type_tovarov] OFF; " + readBack.arg("Type_tovarov"));
        QCOMPARE(s.values, QVariantList({7, Utf16("Кинескоп")}));
        // Nothing has to follow an explicit key on SQL Server; PostgreSQL needs a further
        // statement here, tested in postgresInsertAndSequence.
        QVERIFY(d.AfterExplicitKeyInsert("Type_tovarov", "Код").isEmpty());

        // A key that is no identity needs no IDENTITY_INSERT (which such a table refuses).
        key.autoIncrement = false;
        // The column of @k takes the key's own declared type, here decimal(10,0), so that the key
        // passes through unchanged and the join compares like with like.
        key.declaredType = "decimal(10,0)";
        s = d.InsertRow("Doljnosti", {{"Код", 7}}, true, key);
        QCOMPARE(s.sql, "SET NOCOUNT ON; DECLARE @k TABLE (k decimal(10,0)); "
                        "INSERT INTO [Doljnosti] ([Код]) OUTPUT INSERTED.[Код] INTO @k VALUES (?); " + readBack.arg("Doljnosti"));

        // Two cases at once: a key whose type is unknown goes through sql_variant, and a row
        // without values becomes DEFAULT VALUES, since SQL Server accepts no empty column list.
        key.declaredType.clear();
        s = d.InsertRow("Tovary", {}, false, key);
        QCOMPARE(s.sql, "SET NOCOUNT ON; DECLARE @k TABLE (k sql_variant); "
                        "INSERT INTO [Tovary] OUTPUT INSERTED.[Код] INTO @k DEFAULT VALUES; " + readBack.arg("Tovary"));
        QVERIFY(s.values.isEmpty());

        // Without a key only the number of rows added comes back.
        s = d.InsertRow("Log", {{"Текст", "x"}}, false);
        // Here @k receives a 1 for the inserted row in place of a key, and the final SELECT
        // returns it under the column name "@k". There is nothing to join by, so the stored row
        // itself is not read back.
        QCOMPARE(s.sql, "SET NOCOUNT ON; DECLARE @k TABLE (k int); "
                        "INSERT INTO [Log] ([Текст]) OUTPUT 1 INTO @k VALUES (" + S + "); SELECT k AS [@k] FROM @k");
    }

    // Both statements share the check of the original values: the row is touched only if its key
    // and the given originals still match. How an original is compared depends on its value and on
    // the third member, which marks it as text to be compared exactly.
    void sqlServerUpdateAndDelete()
    {
        // The rows touched are counted in the batch itself, whatever NOCOUNT the server's user
        // options set or a trigger reports; the update hands back its row as stored now.
        const TMssqlDialect d;
        QVERIFY(d.CountsInResult());
        // A null that still has a type. As an original it must turn into IS NULL, because "= NULL"
        // is never true in SQL, and it then binds no value.
        const QVariant nullInt(QMetaType::fromType<int>());
        TSqlStatement s = d.UpdateRow("Tovary", {{"Наименование", "Б"}, {"Цена", 3}}, {"Код", 4},
                                      {{"Наименование", "А", true}, {"Цена", nullInt}});
        // COUNT(*) always yields one row, and the LEFT JOIN keeps it even if the table has no row
        // with that key. So n can be read in any case: 0 when the check failed, 1 when the row was
        // updated.
        QCOMPARE(s.sql, "SET NOCOUNT ON; DECLARE @n TABLE (n int); UPDATE [Tovary] SET [Наименование] = " + S
                            + ", [Цена] = ? OUTPUT 1 INTO @n WHERE [Код] = ? AND " + ExactText("[Наименование]")
                            + " AND [Цена] IS NULL; SELECT t.*, c.n FROM (SELECT COUNT(*) AS n FROM @n) AS c "
                              "LEFT JOIN [Tovary] AS t ON t.[Код] = ?");
        // In the order of the question marks: the two new values, the key 4, the original "А" as
        // bytes with its length of 2, nothing for the null price, and the key once more for
        // reading the row back.
        QCOMPARE(s.values, QVariantList({Utf16("Б"), 3, 4, Utf16("А"), 2, 4}));
        // A changed key: the row is read back by the new one.
        QCOMPARE(d.UpdateRow("Doljnosti", {{"Код", 9}}, {"Код", 4}, {}).values, QVariantList({9, 4, 9}));

        // Three ways to compare in one statement: the marked text by its bytes, the number with a
        // plain "=", and a string without the mark through the casts and "=", which leaves the
        // comparison to the server and the column's type.
        s = d.DeleteRow("Supplier", {"Id", 2}, {{"Name", "Поставщик", true}, {"Цена", 5}, {"Сумма", "12.3400"}});
        QCOMPARE(s.sql, "SET NOCOUNT ON; DECLARE @n TABLE (n int); DELETE FROM [Supplier] OUTPUT 1 INTO @n WHERE [Id] = ? AND "
                            + ExactText("[Name]") + " AND [Цена] = ? AND [Сумма] = " + S + "; SELECT COUNT(*) FROM @n");
        // "Поставщик" has 9 letters, hence 18 bytes, and only the marked text brings its length
        // along. The unmarked "12.3400" is bound as bytes alone.
        QCOMPARE(s.values, QVariantList({2, Utf16("Поставщик"), 18, 5, Utf16("12.3400")}));
        // No columns to set give an empty statement, as an UPDATE with an empty SET list would be
        // no valid SQL. A caller has to look for this before running it.
        QVERIFY(d.UpdateRow("Supplier", {}, {"Id", 2}, {}).sql.isEmpty());
        // A row version is compared as the bytes it is.
        const QByteArray version("\x00\x00\x00\x00\x00\x00\x07\xd1", 8);
        s = d.DeleteRow("Supplier", {"Id", 2}, {{"Версия", version}});
        // Binary values take a plain question mark, without the casts meant for text and without a
        // length.
        QVERIFY(s.sql.contains("WHERE [Id] = ? AND [Версия] = ?;"));
        QCOMPARE(s.values, QVariantList({2, version}));
    }

    void sqlServerComparesTextExactly_data()
    {
        // What a case- and accent-insensitive collation with padding takes as equal to "Ёлка".
        QTest::addColumn<QString>("text");
        QTest::newRow("as read") << "Ёлка";
        QTest::newRow("case") << "ёлка";
        QTest::newRow("ё to е") << "Елка";
        QTest::newRow("trailing spaces") << "Ёлка  ";
        QTest::newRow("emoji") << QString::fromUcs4(U"Ёлка \U0001F384");
        QTest::newRow("empty") << "";
    }
    // The SQL is the same for the whole table, and only the bound bytes and their number tell the
    // texts apart. "Ёлка" binds 8 bytes, with two trailing spaces 12, and with a space and the
    // emoji 4 + 1 + 2 = 7 units, so 14.
    void sqlServerComparesTextExactly()
    {
        QFETCH(QString, text);
        const TSqlStatement s = TMssqlDialect().DeleteRow("T", {"Код", 1}, {{"Имя", text, true}});
        QVERIFY(s.sql.contains("WHERE [Код] = ? AND " + ExactText("[Имя]") + ";"));
        QCOMPARE(s.values, QVariantList({1, Utf16(text), int(Utf16(text).size())}));
        // Needed besides the comparison above, which takes null and empty arrays as equal. For the
        // empty text a null would be bound as NULL, and a comparison with NULL matches no row.
        QVERIFY(!s.values[1].toByteArray().isNull());
    }

    // The first four columns are what SQL Server's catalog tells about a column, the rest what
    // TMssqlCatalog::Column must make of it. The length is in bytes, so nvarchar with 100 has a
    // size of 50 and varchar with 50 also 50; -1 stands for (max) and gives size 0.
    void sqlServerColumnKinds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("scale");
        QTest::addColumn<TFieldType>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("compared");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<QString>("declared");
        // The full range of qint64. In rows that are not integers these are mere fillers, since
        // the test looks at the limits for ftInteger only.
        const qint64 lowest = std::numeric_limits<qint64>::min(), highest = std::numeric_limits<qint64>::max();
        const TFieldType integer = TFieldType::ftInteger, text = TFieldType::ftWideString, other = TFieldType::ftOther;
        QTest::newRow("int") << "int" << 4 << 10 << 0 << integer << 0 << true << qint64(INT_MIN) << qint64(INT_MAX) << "int";
        QTest::newRow("tinyint") << "tinyint" << 1 << 3 << 0 << integer << 0 << true << 0LL << 255LL << "tinyint";
        QTest::newRow("smallint") << "smallint" << 2 << 5 << 0 << integer << 0 << true << -32768LL << 32767LL << "smallint";
        QTest::newRow("bigint") << "bigint" << 8 << 19 << 0 << integer << 0 << true << lowest << highest << "bigint";
        QTest::newRow("bit") << "bit" << 1 << 1 << 0 << integer << 0 << true << 0LL << 1LL << "bit";
        // Money counts as an integer field despite its four decimals, limited to whole units: the
        // largest money is (2^63 - 1) / 10000 = 922337203685477.5807, so 922337203685477 is the
        // last whole number that fits. Smallmoney follows from 2^31 - 1 in the same way and ends
        // at 214748.
        QTest::newRow("money") << "money" << 8 << 19 << 4 << integer << 0 << true << -922337203685477LL
                               << 922337203685477LL << "money";
        QTest::newRow("smallmoney") << "smallmoney" << 4 << 10 << 4 << integer << 0 << true << -214748LL << 214748LL
                                    << "smallmoney";
        // Without decimals the precision sets the limits: 18 digits give 10^18 - 1, and 5 digits
        // in the next row give 99999.
        QTest::newRow("decimal(18,0)") << "decimal" << 9 << 18 << 0 << integer << 0 << true << -999999999999999999LL
                                       << 999999999999999999LL << "decimal(18,0)";
        QTest::newRow("numeric(5,0)") << "numeric" << 5 << 5 << 0 << integer << 0 << true << -99999LL << 99999LL
                                      << "numeric(5,0)";
        // 38 digits go far beyond qint64, so the limits stop at its maximum. The lower one is
        // minus that maximum, one above the lowest qint64, which keeps the range symmetric.
        QTest::newRow("numeric(38,0)") << "numeric" << 17 << 38 << 0 << integer << 0 << true << -highest << highest
                                       << "numeric(38,0)";
        // Two decimals make the same type something other than an integer, and it is then left out
        // of the comparison.
        QTest::newRow("decimal(10,2)") << "decimal" << 9 << 10 << 2 << other << 0 << false << lowest << highest
                                       << "decimal(10,2)";
        QTest::newRow("nvarchar(50)") << "nvarchar" << 100 << 0 << 0 << text << 50 << true << lowest << highest
                                      << "nvarchar(50)";
        QTest::newRow("nvarchar(max)") << "nvarchar" << -1 << 0 << 0 << text << 0 << false << lowest << highest
                                       << "nvarchar(max)";
        QTest::newRow("varchar(50)") << "varchar" << 50 << 0 << 0 << text << 50 << true << lowest << highest << "varchar(50)";
        QTest::newRow("nchar(10)") << "nchar" << 20 << 0 << 0 << text << 10 << true << lowest << highest << "nchar(10)";
        QTest::newRow("ntext") << "ntext" << 16 << 0 << 0 << text << 0 << false << lowest << highest << "ntext";
        QTest::newRow("text") << "text" << 16 << 0 << 0 << text << 0 << false << lowest << highest << "text";
        QTest::newRow("image") << "image" << 16 << 0 << 0 << other << 0 << false << lowest << highest << "image";
        QTest::newRow("xml") << "xml" << -1 << 0 << 0 << other << 0 << false << lowest << highest << "xml";
        QTest::newRow("varbinary(max)") << "varbinary" << -1 << 0 << 0 << other << 0 << false << lowest << highest
                                        << "varbinary(max)";
        QTest::newRow("datetime2") << "datetime2" << 8 << 27 << 7 << other << 0 << false << lowest << highest
                                   << "datetime2(7)";
        // The declared type serves for the table variable of an insert, as sqlServerInsert shows.
        // SQL Server accepts no explicit value for a timestamp column, so the variable needs
        // binary(8) to take one in.
        QTest::newRow("rowversion") << "timestamp" << 8 << 0 << 0 << other << 0 << false << lowest << highest << "binary(8)";
    }
    void sqlServerColumnKinds()
    {
        QFETCH(QString, type);
        QFETCH(int, maxLength);
        QFETCH(int, precision);
        QFETCH(int, scale);
        const TColumnInfo c = TMssqlCatalog::Column("c", type, maxLength, precision, scale);
        // QTEST fetches the expected value from the named column of the table itself, which is why
        // the results have no QFETCH above.
        QTEST(c.type, "kind");
        QTEST(c.size, "size");
        QTEST(c.compared, "compared");
        if (c.type == TFieldType::ftInteger) {
            QTEST(c.minimum, "minimum");
            QTEST(c.maximum, "maximum");
        }
        QTEST(c.declaredType, "declared");
        // Holds for the whole table, varchar and numbers included: a size is always to be counted
        // in UTF-16 units.
        QVERIFY(c.sizeInUtf16);
    }

    // The statement is checked in pieces, for the parts the column description depends on, and not
    // as a whole, so its layout may change without breaking the test.
    void sqlServerCatalogQuery()
    {
        const TSqlStatement s = TMssqlDialect().TableColumnsStatement("Товары]x");
        QVERIFY(s.sql.contains("FROM sys.columns AS c"));
        QVERIFY(s.sql.contains("c.is_identity"));
        QVERIFY(s.sql.contains("TYPE_NAME(c.system_type_id)"));   // an alias type as what it is
        QVERIFY(s.sql.contains("c.precision, c.scale"));
        QVERIFY(s.sql.contains("WHERE c.object_id = OBJECT_ID(" + S + ")"));
        // The name is quoted before it is bound: OBJECT_ID parses its argument as an identifier,
        // and the bracket in the bare name "Товары]x" would be misread. The parameter itself goes
        // as UTF-16 like other strings.
        QCOMPARE(s.values, QVariantList({Utf16("[Товары]]x]")}));
    }

    // SQLite and PostgreSQL have an operator that takes two NULLs as equal, so an original is
    // bound with one question mark whether or not it is null. SQL Server's dialect has to write IS
    // NULL instead and then binds nothing.
    void nullSafeComparisonPerBackend()
    {
        const TColumnValues originals{{"Цена", 1}};
        QCOMPARE(TSqliteDialect().UpdateRow("T", {{"Цена", 2}}, {"Код", 1}, originals).sql,
                 QStringLiteral("UPDATE \"T\" SET \"Цена\" = ? WHERE \"Код\" = ? AND \"Цена\" IS ?"));
        QCOMPARE(TPostgresDialect().DeleteRow("T", {"Код", 1}, originals).sql,
                 QStringLiteral("DELETE FROM \"T\" WHERE \"Код\" = ? AND \"Цена\" IS NOT DISTINCT FROM ?"));
        QCOMPARE(TPostgresDialect().DeleteRow("T", {"Код", 1}, originals).values, QVariantList({1, 1}));
    }

    void postgresInsertAndSequence()
    {
        const TPostgresDialect d;
        // OVERRIDING SYSTEM VALUE is needed for a given key: PostgreSQL refuses one for an
        // identity column declared GENERATED ALWAYS. Without a given key the clause is left out,
        // as the next line shows.
        QCOMPARE(d.InsertRow("T", {{"Код", 3}, {"Тип", "x"}}, true).sql,
                 QStringLiteral("INSERT INTO \"T\" (\"Код\", \"Тип\") OVERRIDING SYSTEM VALUE VALUES (?, ?) RETURNING *"));
        QCOMPARE(d.InsertRow("T", {}, false).sql, QStringLiteral("INSERT INTO \"T\" DEFAULT VALUES RETURNING *"));
        // A key given by the caller does not advance the column's sequence, which could later hand
        // out the same number again. Hence one more statement to run after such an insert.
        const QList<TSqlStatement> after = d.AfterExplicitKeyInsert("Type_tovarov", "Код");
        QCOMPARE(after.size(), 1);
        // The table name goes to pg_get_serial_sequence with its inner quotes, the column without.
        QCOMPARE(after[0].values, QVariantList({"\"Type_tovarov\"", "Код", "\"Type_tovarov\"", "Код"}));
        // The statement also reads the table itself, and there the quoted name stands in the SQL,
        // since an identifier cannot be bound as a value.
        QVERIFY(after[0].sql.contains("FROM \"Type_tovarov\""));
    }

    // The backend names are those known to Dialect() below. The texts imitate what the drivers
    // report: with prefixes, tags in brackets, SQLSTATEs and closing phrases that a user should
    // not see.
    void cleansErrorTexts_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("databaseText");
        QTest::addColumn<QString>("driverText");
        QTest::addColumn<QString>("expected");
        // The database's text wins over the driver's, which merely says that something failed. The
        // next row has no database text, and there the driver's text is used, without its final
        // period and blank.
        QTest::newRow("sqlite") << "sqlite" << "UNIQUE constraint failed: Type_tovarov.Код" << "Unable to fetch row"
                                << "UNIQUE constraint failed: Type_tovarov.Код";
        QTest::newRow("driver text when the provider says nothing") << "sqlite" << "" << "Driver not loaded. "
                                                                    << "Driver not loaded";
        // Four things go: the leading "ERROR:", the double blank after "DETAIL:", the SQLSTATE in
        // parentheses on the last line, and the period before it. The line break between message
        // and detail stays.
        QTest::newRow("pg statement") << "pg"
                                      << "ERROR:  duplicate key value violates unique constraint \"Type_tovarov_pkey\"\n"
                                         "DETAIL:  Key (\"Код\")=(3) already exists.\n(23505)"
                                      << "QPSQL: Unable to create query"
                                      << "duplicate key value violates unique constraint \"Type_tovarov_pkey\"\n"
                                         "DETAIL: Key (\"Код\")=(3) already exists";
        QTest::newRow("pg refused") << "pg"
                                    << "connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n"
                                       "\tIs the server running on that host and accepting TCP/IP connections?\n"
                                    << "QPSQL: Unable to connect"
                                    << "connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n"
                                       "Is the server running on that host and accepting TCP/IP connections?";
        // Only a leading "ERROR:" is dropped. "FATAL:" stays, and just its double blank is reduced
        // to one.
        QTest::newRow("pg fatal") << "pg"
                                  << "connection to server at \"h\", port 5432 failed: FATAL:  database \"Nope\" does not exist\n"
                                  << "QPSQL: Unable to connect"
                                  << "connection to server at \"h\", port 5432 failed: FATAL: database \"Nope\" does not exist";
        // With no SQLSTATE known the parentheses at the end are empty, and they must go as well.
        // The tabs that indent the server's hints are removed line by line.
        QTest::newRow("pg session cut, no SQLSTATE") << "pg"
                                                     << "FATAL:  terminating connection due to administrator command\n"
                                                        "server closed the connection unexpectedly\n"
                                                        "\tThis probably means the server terminated abnormally\n"
                                                        "\tbefore or while processing the request.\n()"
                                                     << "QPSQL: Unable to create query"
                                                     << "FATAL: terminating connection due to administrator command\n"
                                                        "server closed the connection unexpectedly\n"
                                                        "This probably means the server terminated abnormally\n"
                                                        "before or while processing the request";
        // psqlODBC ends its text with a semicolon and a sentence of its own. Both go, so that the
        // result is the same as for the direct driver above.
        QTest::newRow("psqlodbc statement") << "odbc-pg"
                                            << "ERROR: duplicate key value violates unique constraint \"Type_tovarov_pkey\"\n"
                                               "DETAIL: Key (\"Код\")=(3) already exists.;\nError while executing the query"
                                            << "QODBC: Unable to execute statement"
                                            << "duplicate key value violates unique constraint \"Type_tovarov_pkey\"\n"
                                               "DETAIL: Key (\"Код\")=(3) already exists";
        QTest::newRow("unixODBC") << "odbc-pg" << "[unixODBC][Driver Manager]Can't open lib 'PG' : file not found"
                                  << "QODBC: Unable to connect" << "Can't open lib 'PG' : file not found";
        // Several diagnostic records arrive run together in one text. A tag in brackets marks
        // where the next one begins, so the second tag becomes a line break while the first simply
        // disappears.
        QTest::newRow("FreeTDS") << "mssql"
                                 << "[FreeTDS][SQL Server]Unable to connect to data source [FreeTDS][SQL Server]Unable to "
                                    "connect: Adaptive Server is unavailable or does not exist"
                                 << "QODBC: Unable to connect"
                                 << "Unable to connect to data source\nUnable to connect: Adaptive Server is unavailable or "
                                    "does not exist";
        QTest::newRow("SQL Server statement") << "mssql"
                                              << "[FreeTDS][SQL Server]Violation of PRIMARY KEY constraint 'PK_T'. Cannot "
                                                 "insert duplicate key in object 'dbo.T'. . "
                                              << "QODBC: Unable to execute statement"
                                              << "Violation of PRIMARY KEY constraint 'PK_T'. Cannot insert duplicate key "
                                                 "in object 'dbo.T'";
        // Two records again, but this pair of messages gets an explanation added, with the table's
        // name taken from the text and put in brackets. The first record keeps its period, and the
        // second loses it before the added line.
        QTest::newRow("IDENTITY_INSERT without ALTER")
            << "mssql"
            << "[FreeTDS][SQL Server]Cannot find the object \"Type_tovarov\" because it does not exist or you do not "
               "have permissions. [FreeTDS][SQL Server]Cannot insert explicit value for identity column in table "
               "'Type_tovarov' when IDENTITY_INSERT is set to OFF."
            << "QODBC: Unable to execute statement"
            << "Cannot find the object \"Type_tovarov\" because it does not exist or you do not have permissions.\n"
               "Cannot insert explicit value for identity column in table 'Type_tovarov' when IDENTITY_INSERT is set to "
               "OFF\n"
               "Storing a row with its master's key needs SET IDENTITY_INSERT, and that needs the ALTER permission on "
               "the table, which this login lacks: GRANT ALTER ON [Type_tovarov] TO the login";
    }
    void cleansErrorTexts()
    {
        QFETCH(QString, backend);
        QFETCH(QString, databaseText);
        QFETCH(QString, driverText);
        QFETCH(QString, expected);
        // Qt's constructor takes the driver's text first and the database's second, the reverse of
        // the table's columns.
        const QSqlError error(driverText, databaseText, QSqlError::StatementError);
        QCOMPARE(Dialect(backend)->ErrorText(error), expected);
    }

    // Three signs can speak for a lost connection: the error type, the code and the text. Their
    // weight differs between backends, so the rows pair cases that agree in one sign and differ in
    // another.
    void classifiesLostConnections_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("databaseText");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("lost");
        const int connection = QSqlError::ConnectionError, statement = QSqlError::StatementError;
        // The type alone must not decide for SQLite: a violated constraint comes as a
        // ConnectionError here, and taking it for a lost connection would hide the real error.
        QTest::newRow("sqlite constraint reported as connection error")
            << "sqlite" << "UNIQUE constraint failed: T.Код" << connection << "1555" << false;
        QTest::newRow("pg constraint") << "pg" << "ERROR:  duplicate key value" << statement << "23505" << false;
        QTest::newRow("pg admin shutdown") << "pg" << "FATAL:  terminating connection due to administrator command"
                                           << statement << "57P01" << true;
        // No code and a plain statement error: only the text gives the loss away. In the next row
        // it is the type, ConnectionError, that does so.
        QTest::newRow("pg closed") << "pg" << "server closed the connection unexpectedly" << statement << "" << true;
        QTest::newRow("pg connect") << "pg" << "Connection refused" << connection << "" << true;
        QTest::newRow("pg sqlstate class 08") << "pg" << "connection failure" << statement << "08006" << true;
        // Both psqlODBC rows have the same type and the same code "1", so the text has to decide
        // between a faulty statement and a dead connection.
        QTest::newRow("psqlodbc syntax") << "odbc-pg" << "ERROR: syntax error at or near \"x\"" << statement << "1" << false;
        QTest::newRow("psqlodbc dead") << "odbc-pg" << "Could not send Query(connection dead)" << statement << "1" << true;
        QTest::newRow("mssql constraint") << "mssql" << "Violation of PRIMARY KEY constraint" << statement << "2627" << false;
        QTest::newRow("mssql link") << "mssql" << "[FreeTDS][SQL Server]Communication link failure" << statement << "0" << true;
        QTest::newRow("mssql dead process") << "mssql" << "[FreeTDS][SQL Server]Unknown" << statement << "20047" << true;
        QTest::newRow("mssql sqlstate 08S01") << "mssql" << "lost" << statement << "08S01" << true;
        // Qt's ODBC driver gives the native numbers of every diagnostic record, joined by ";"
        QTest::newRow("mssql read failed, second record") << "mssql" << "Read from the server failed" << statement << "0;20004" << true;
        // This row and the three after it name failures of the link itself by number. The code may
        // hold several numbers, such as "20009;0", and one that stands for a lost link is enough
        // wherever it is in the list.
        QTest::newRow("mssql connection failed") << "mssql" << "connection failed" << statement << "20002" << true;
        QTest::newRow("mssql server unavailable") << "mssql" << "Unable to connect: Adaptive Server is unavailable or does not exist"
                                                  << statement << "20009;0" << true;
        QTest::newRow("mssql unexpected end") << "mssql" << "Unexpected EOF from the server" << statement << "20017;0" << true;
        QTest::newRow("mssql write failed") << "mssql" << "Write to the server failed" << statement << "20006" << true;
        QTest::newRow("mssql killed") << "mssql" << "Cannot continue the execution because the session is in the kill state"
                                      << statement << "596" << true;
        // Numbers are compared whole: "15960" contains "596", the number of a killed session in
        // the row above, but is a different error.
        QTest::newRow("mssql number holding 596") << "mssql" << "Error 15960" << statement << "15960" << false;
        // A message raised by a trigger may hold any words, even a name in brackets that looks
        // like a driver's tag. It is an ordinary error and the connection lives on.
        QTest::newRow("mssql trigger's error") << "mssql" << "Нельзя удалить [Телевизор]" << statement << "50000" << false;
        // A wait for a lock that ran out ends the statement and not the session, so a text about a
        // timeout is no sign of a lost connection.
        QTest::newRow("mssql lock wait") << "mssql" << "Lock request time out period exceeded" << statement << "1222" << false;
    }
    void classifiesLostConnections()
    {
        QFETCH(QString, backend);
        QFETCH(QString, databaseText);
        QFETCH(int, type);
        QFETCH(QString, code);
        QFETCH(bool, lost);
        // The table holds the type as an int, so it is cast back to Qt's enumeration here.
        const QSqlError error(QStringLiteral("driver"), databaseText, QSqlError::ErrorType(type), code);
        QCOMPARE(Dialect(backend)->IsConnectionLost(error), lost);
    }

    // Three names are the enumerators without their "ft"; ftOther is the exception and reads
    // "Unknown".
    void fieldTypeNames()
    {
        QCOMPARE(FieldTypeName(TFieldType::ftInteger), QStringLiteral("Integer"));
        QCOMPARE(FieldTypeName(TFieldType::ftAutoInc), QStringLiteral("AutoInc"));
        QCOMPARE(FieldTypeName(TFieldType::ftWideString), QStringLiteral("WideString"));
        QCOMPARE(FieldTypeName(TFieldType::ftOther), QStringLiteral("Unknown"));
    }

private:
    // Turns the short backend names of the tables into a new dialect that the caller owns. It
    // stands outside the private slots, so Qt Test does not run it as a test. A name not listed
    // falls through to SQL Server, so a misspelt backend in a row would be tested as "mssql"
    // without notice.
    static std::unique_ptr<TSqlDialect> Dialect(const QString &backend)
    {
        if (backend == QLatin1String("sqlite"))
            return std::make_unique<TSqliteDialect>();
        if (backend == QLatin1String("pg"))
            return std::make_unique<TPostgresDialect>();
        if (backend == QLatin1String("odbc-pg"))
            return std::make_unique<TPostgresDialect>(TPostgresDialect::Driver::Odbc);
        return std::make_unique<TMssqlDialect>();
    }
};

// Makes a main() with a QCoreApplication, so the tests run without a display. The moc file has to
// be included after it because the class with Q_OBJECT is declared in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TstDialects)
#include "tst_dialects.moc"
