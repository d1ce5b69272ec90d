// What the program's work costs on the wire to PostgreSQL, and how long the window waits for it
// at a till 10 ms from its server (each way). Run with --postgresql:
//   roundtrips/ours_pg  round trips counted between program and server (PgWireProxy on the
//                       server's Unix socket, every connection counted after its login): the
//                       start ("start"), a price saved ("save"), new goods with their type and
//                       manufacturer ("new_goods"), a new employee with his position, department
//                       and address ("new_employee"), that employee deleted with them
//                       ("delete_master")
//   freeze/ours_pg      the same save and new goods through a proxy that holds every byte back
//                       10 ms each way, over TLS: how long each Post keeps the event loop, and so
//                       the window, from answering ("save_us", "new_goods_us", with p50 and p99)
#include "TBenchPostgres.h"
#include "TBenchProgram.h"
#include "TSamples.h"

#include "support/PgWireProxy.h"

#include "data/DM.h"
#include "platform/db/dataset/TField.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace {

void Set(TDataSet *dataSet, const char *field, const QVariant &value)
{
    dataSet->FieldByName(QString::fromUtf8(field))->SetValue(value);
}

void SavePrice(TFDM &dm, int price)
{
    dm.ADOTovary->First();
    dm.ADOTovary->Edit();
    Set(dm.ADOTovary, "Цена", price);
    dm.ADOTovary->Post();
}

void NewGoods(TFDM &dm)
{
    dm.QueryTovary->Append();
    Set(dm.QueryTovary, "Наименование", QStringLiteral("Чайник"));
    Set(dm.QueryTovary, "Модель", QStringLiteral("Tefal KI 2"));
    Set(dm.QueryTovary, "Цена", 1990);
    dm.QueryTypeTovarov->First();
    dm.QueryProizvoditel->Last();
    dm.QueryTovary->Post();
}

void NewEmployee(TFDM &dm)
{
    dm.ADOTSotrudniki->Append();
    Set(dm.ADOTSotrudniki, "ФИО", QStringLiteral("Яковлев Пётр Ильич"));
    dm.ADOTDoljnosti->Append();
    Set(dm.ADOTDoljnosti, "Наименвание", QStringLiteral("Продавец"));
    dm.ADOTOtdel->Append();
    Set(dm.ADOTOtdel, "Наименование_отдела", QStringLiteral("Торговый зал"));
    dm.ADOTAddress->Append();
    Set(dm.ADOTAddress, "Адрес", QStringLiteral("г. Казань, ул. Тукая, д. 1"));
    dm.ADOTSotrudniki->Post();
}

// The data module on the benchmark database through the proxy.
struct TProxiedProgram
{
    TProxiedProgram(const PgWireProxy &proxy, int goods, bool tls)
    {
        QString connection = QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1,%1;Initial Catalog=%2;User ID=%3")
                                 .arg(proxy.Port())
                                 .arg(TBenchPostgres::DatabaseName(goods), qEnvironmentVariable("MAGAZIN_TEST_PG_USER"));
        connection += tls ? QStringLiteral(";Password=%1;CAFile=%2")
                                .arg(qEnvironmentVariable("MAGAZIN_TEST_PG_PASSWORD"),
                                     qEnvironmentVariable("MAGAZIN_TEST_PG_CAFILE"))
                          : QStringLiteral(";Encrypt=no");
        TFDM::SetConnectionString(connection);
        dm = new TFDM;
        FDM = dm;
    }
    ~TProxiedProgram()
    {
        delete dm;
        FDM = nullptr;
    }
    TFDM *dm;
};

void RoundTrips(benchmark::State &state, const TBenchProgram &program)
{
    PgWireProxy proxy(qEnvironmentVariable("MAGAZIN_TEST_PG_SOCKET"));
    for (auto _ : state) {
        proxy.Reset();
        TProxiedProgram run(proxy, program.Rows(), false);
        state.counters["start"] = proxy.RoundTrips();
        state.counters["start_connections"] = proxy.Connections();
        const auto count = [&](const char *name, const std::function<void()> &work) {
            proxy.Reset();
            work();
            state.counters[name] = proxy.RoundTrips();
        };
        count("save", [&] { SavePrice(*run.dm, 778); });
        count("new_goods", [&] { NewGoods(*run.dm); });
        count("new_employee", [&] { NewEmployee(*run.dm); });
        count("delete_master", [&] { run.dm->ADOTSotrudniki->Delete(); });
        state.SetIterationTime(1);
    }
}

void Freeze(benchmark::State &state, const TBenchProgram &program)
{
    PgWireProxy proxy(qEnvironmentVariableIntValue("MAGAZIN_TEST_PG_PORT"), std::chrono::milliseconds(10));
    // Goods enough to show; what a save waits for does not grow with them.
    TProxiedProgram run(proxy, program.Rows(), true);
    TSamples save, newGoods;
    int price = 1000;
    for (auto _ : state) {
        const auto saveStart = TSamples::Clock::now();
        SavePrice(*run.dm, ++price);
        save.Add(saveStart, TSamples::Clock::now());
        const auto goodsStart = TSamples::Clock::now();
        NewGoods(*run.dm);
        newGoods.Add(goodsStart, TSamples::Clock::now());
        state.SetIterationTime(std::chrono::duration<double>(TSamples::Clock::now() - saveStart).count());
    }
    save.Report(state, "save_");
    newGoods.Report(state, "new_goods_");
}

} // namespace

int main(int argc, char **argv)
{
    TBenchProgram program(argc, argv);
    benchmark::RegisterBenchmark(program.Name("roundtrips", "ours").c_str(),
                                 [&](benchmark::State &state) { RoundTrips(state, program); })
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(program.Name("freeze", "ours").c_str(),
                                 [&](benchmark::State &state) { Freeze(state, program); })
        ->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
    return program.Run();
}
