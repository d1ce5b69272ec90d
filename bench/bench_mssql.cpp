// SQL Server, against the project's TDS stand-in (no SQL Server runs on these machines), through
// the real client stack (Qt's ODBC driver, unixODBC, FreeTDS):
//   roundtrips/ours_mssql  round trips the stand-in counted on the shop's eight tables: the start
//                          ("start"), a price saved ("save"), new goods with their type and
//                          manufacturer ("new_goods"), a new employee with his position,
//                          department and address ("new_employee"), that employee deleted with
//                          them ("delete_master")
//   read/ours_mssql        the goods (--rows of them, streamed by the stand-in) opened in a
//                          TADOTable ("ours_us"), and beside it, turn about, the same rows read by
//                          a raw ODBC fetch through FreeTDS with the columns bound to arrays of
//                          1,024 rows ("odbc_us"); each with p50 and p99
#include "TBenchProgram.h"
#include "TSamples.h"

#include "support/TdsShop.h"
#include "support/TdsStandIn.h"
#include "support/TdsTable.h"

#include "data/DM.h"
#include "platform/db/connection/TADOConnection.h"
#include "platform/db/dataset/TADOTable.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/drivers/TConnectionString.h"
#include "platform/db/drivers/mssql/TMssqlDialect.h"

#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

void Set(TDataSet *dataSet, const char *field, const QVariant &value)
{
    dataSet->FieldByName(QString::fromUtf8(field))->SetValue(value);
}

void RoundTrips(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<TdsTable> tables = TdsShop::Tables();
        TdsStandIn server;
        TdsShop::ScriptOn(server, tables);
        TdsShop::ScriptWrites(server, tables);
        const TdsTable &goods = tables.first();
        server.On(QStringLiteral("UPDATE [Tovary]"),
                  TdsReply().Columns(TdsColumns(goods.columns) << TdsColumn::Int(QStringLiteral("n")))
                      .Row(QVariantList(goods.rows[0]) << 1)
                      .Done(1));
        TFDM::SetConnectionString(server.ConnectionString());
        TFDM *dm = new TFDM;
        FDM = dm;
        state.counters["start"] = server.RoundTrips();
        const auto count = [&](const char *name, const std::function<void()> &work) {
            server.ResetRoundTrips();
            work();
            state.counters[name] = server.RoundTrips();
        };
        count("save", [&] {
            dm->ADOTovary->First();
            dm->ADOTovary->Edit();
            Set(dm->ADOTovary, "Цена", goods.rows[0][4]);
            dm->ADOTovary->Post();
        });
        count("new_goods", [&] {
            dm->QueryTovary->Append();
            Set(dm->QueryTovary, "Наименование", QStringLiteral("Чайник"));
            Set(dm->QueryTovary, "Модель", QStringLiteral("Tefal KI 2"));
            Set(dm->QueryTovary, "Цена", 1990);
            dm->QueryTypeTovarov->First();
            dm->QueryProizvoditel->Last();
            dm->QueryTovary->Post();
        });
        count("new_employee", [&] {
            dm->ADOTSotrudniki->Append();
            Set(dm->ADOTSotrudniki, "ФИО", QStringLiteral("Яковлев Пётр Ильич"));
            dm->ADOTDoljnosti->Append();
            Set(dm->ADOTDoljnosti, "Наименвание", QStringLiteral("Продавец"));
            dm->ADOTOtdel->Append();
            Set(dm->ADOTOtdel, "Наименование_отдела", QStringLiteral("Торговый зал"));
            dm->ADOTAddress->Append();
            Set(dm->ADOTAddress, "Адрес", QStringLiteral("г. Казань, ул. Тукая, д. 1"));
            dm->ADOTSotrudniki->Post();
        });
        count("delete_master", [&] { dm->ADOTSotrudniki->Delete(); });
        delete dm;
        FDM = nullptr;
        state.SetIterationTime(1);
    }
}

// The goods as the shop has them, `count` of them.
TdsTable Goods(int count)
{
    TdsTable t = TdsShop::Tables().first();
    t.rows.clear();
    for (int i = 1; i <= count; ++i)
        t.rows.append({i, QStringLiteral("Телевизор %1").arg(i), QStringLiteral("Рубин-%1").arg(i % 977), 1 + i % 40,
                       100 + i % 100000, 1 + i % 300});
    return t;
}

// A raw ODBC connection through FreeTDS, reading with bound columns in blocks as a program
// written for the goods alone would: ints as 32 bits, texts as UTF-16 into fixed arrays.
class TRawOdbc
{
public:
    explicit TRawOdbc(const QString &connectionString)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        QByteArray text = connectionString.toUtf8();
        if (!SQL_SUCCEEDED(SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR *>(text.data()), SQLSMALLINT(text.size()),
                                            nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
            throw std::runtime_error("raw ODBC connect failed");
    }
    ~TRawOdbc()
    {
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }

    // The rows read; a sum of what was read, so that nothing is left out.
    long long Read(long long &sum)
    {
        constexpr SQLULEN block = 1024;
        constexpr int textUnits = 51;
        SQLHSTMT statement = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &statement);
        std::vector<SQLINTEGER> ints[4];
        std::vector<SQLLEN> intIndicators[4];
        std::vector<SQLWCHAR> texts[2];
        std::vector<SQLLEN> textIndicators[2];
        for (int i = 0; i < 4; ++i) {
            ints[i].resize(block);
            intIndicators[i].resize(block);
        }
        for (int i = 0; i < 2; ++i) {
            texts[i].resize(block * textUnits);
            textIndicators[i].resize(block);
        }
        SQLULEN fetched = 0;
        SQLSetStmtAttr(statement, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_BIND_BY_COLUMN)), 0);
        SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block), 0);
        SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        const QString sql = QStringLiteral("SELECT * FROM [Tovary]");
        if (!SQL_SUCCEEDED(SQLExecDirectW(statement, const_cast<SQLWCHAR *>(reinterpret_cast<const SQLWCHAR *>(sql.utf16())),
                                          SQLINTEGER(sql.size()))))
            throw std::runtime_error("raw ODBC select failed");
        // Код, Наименование, Модель, Тип, Цена, Производитель
        const int intColumns[4] = {1, 4, 5, 6};
        for (int i = 0; i < 4; ++i)
            SQLBindCol(statement, SQLUSMALLINT(intColumns[i]), SQL_C_SLONG, ints[i].data(), 0, intIndicators[i].data());
        for (int i = 0; i < 2; ++i)
            SQLBindCol(statement, SQLUSMALLINT(2 + i), SQL_C_WCHAR, texts[i].data(), textUnits * sizeof(SQLWCHAR),
                       textIndicators[i].data());
        long long rows = 0;
        while (SQL_SUCCEEDED(SQLFetchScroll(statement, SQL_FETCH_NEXT, 0))) {
            for (SQLULEN r = 0; r < fetched; ++r)
                sum += ints[0][r] + ints[3][r] + textIndicators[0][r] + textIndicators[1][r] + texts[0][r * textUnits];
            rows += qint64(fetched);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return rows;
    }

private:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
};

void Read(benchmark::State &state, int rows)
{
    const TdsTable goods = Goods(rows);
    TdsStandIn server(3600);
    goods.ScriptOn(server);
    TADOConnection connection;
    connection.SetConnectionString(server.ConnectionString());
    TADOTable table;
    table.SetConnection(&connection);
    table.SetTableName(goods.name);
    TRawOdbc raw(TMssqlDialect::OdbcConnectionString(TConnectionString(server.ConnectionString())));
    TSamples ours, odbc;
    long long sum = 0;
    for (auto _ : state) {
        const auto oursStart = TSamples::Clock::now();
        table.Close();
        table.Open();
        ours.Add(oursStart, TSamples::Clock::now());
        if (table.RecordCount() != rows)
            state.SkipWithError("ours read the wrong number of rows");
        const auto odbcStart = TSamples::Clock::now();
        if (raw.Read(sum) != rows)
            state.SkipWithError("the raw read read the wrong number of rows");
        odbc.Add(odbcStart, TSamples::Clock::now());
        state.SetIterationTime(std::chrono::duration<double>(TSamples::Clock::now() - oursStart).count());
    }
    benchmark::DoNotOptimize(sum);
    ours.Report(state, "ours_");
    odbc.Report(state, "odbc_");
    state.counters["ratio"] = ours.MedianMicros() / std::max(1.0, odbc.MedianMicros());
}

} // namespace

int main(int argc, char **argv)
{
    TBenchProgram program(argc, argv);
    benchmark::RegisterBenchmark(("roundtrips/ours_mssql/rows:" + std::to_string(program.Rows())).c_str(),
                                 [](benchmark::State &state) { RoundTrips(state); })
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("read/ours_mssql/rows:" + std::to_string(program.Rows())).c_str(),
                                 [&](benchmark::State &state) { Read(state, program.Rows()); })
        ->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
    return program.Run();
}
