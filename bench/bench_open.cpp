// Opening the goods table: ADOTovary with its declared fields against the plain sqlite3 C API
// fetching the same rows into a vector of structs; and the memory the open rows hold.
//   open/ours    median time of one open; resident bytes per row added by the first open
//   open/raw     median time of the raw fetch; the raw data bytes per row
// With --postgresql, on the same rows through QPSQL:
//   open/ours_pg the same open
//   open/qt_pg   a plain forward-only QSqlQuery on the same connection reading the rows into a
//                vector of structs (what a Qt program without our data layer would do)
#include "TBenchProgram.h"
#include "TMemoryProbe.h"
#include "TRawSqlite.h"
#include "TSamples.h"

#include "data/DM.h"
#include "data/TSchemaInstaller.h"
#include "platform/db/TADOConnection.h"
#include "platform/db/TADOTable.h"
#include "platform/db/TField.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct FieldDeclaration
{
    QString name;
    TFieldType type;
    int size;
    bool visible;
};

// ADOTovary's declared fields, as the data module declares them (read from a data module
// opened on a small database of its own).
std::vector<FieldDeclaration> GoodsFields()
{
    QTemporaryDir folder;
    const QString path = TSchemaInstaller::CreateEmbeddedDefault(folder.filePath(QStringLiteral("small.sqlite")));
    TFDM::SetConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + path);
    std::vector<FieldDeclaration> fields;
    {
        TFDM dataModule;
        TDataSet *goods = dataModule.ADOTovary;
        for (int i = 0; i < goods->FieldCount(); ++i) {
            const TField *field = goods->Fields(i);
            fields.push_back({field->FieldName(), field->DataType(), field->Size(), field->Visible()});
        }
    }
    TFDM::SetConnectionString(QString());
    return fields;
}

std::unique_ptr<TADOTable> NewGoodsTable(TADOConnection &connection, const std::vector<FieldDeclaration> &fields)
{
    auto table = std::make_unique<TADOTable>();
    table->setObjectName(QStringLiteral("ADOTovary"));
    table->SetConnection(&connection);
    table->SetTableName(QStringLiteral("Tovary"));
    for (const FieldDeclaration &field : fields)
        table->AddField(field.name, field.type, field.size, field.visible);
    return table;
}

void OpenOurs(benchmark::State &state, const TBenchProgram &program)
{
    const std::vector<FieldDeclaration> fields = GoodsFields();
    TADOConnection connection;
    connection.SetConnectionString(program.ConnectionString());
    connection.Open();
    TSamples samples;
    bool first = true;
    for (auto _ : state) {
        std::unique_ptr<TADOTable> table = NewGoodsTable(connection, fields);
        const std::size_t residentBefore = TMemoryProbe::ResidentBytes();
        const std::size_t heapBefore = TMemoryProbe::HeapBytes();
        const auto start = TSamples::Clock::now();
        table->Open();
        const auto end = TSamples::Clock::now();
        samples.Add(start, end);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (first) {
            const double rows = table->RecordCount();
            state.counters["rows"] = rows;
            state.counters["rss_bytes_per_row"] = double(TMemoryProbe::ResidentBytes() - residentBefore) / rows;
            state.counters["heap_bytes_per_row"] = double(TMemoryProbe::HeapBytes() - heapBefore) / rows;
            state.counters["store_bytes_per_row"] = double(table->Store().MemoryBytes()) / rows;
            first = false;
        }
    }
    state.counters["us"] = samples.MedianMicros();
}

struct RawGoods
{
    int key;
    std::string name;
    std::string model;
    int type;
    int price;
    int maker;
};

void OpenRaw(benchmark::State &state, const TBenchProgram &program)
{
    TRawSqlite db(program.DatabasePath());
    TSamples samples;
    bool first = true;
    for (auto _ : state) {
        const std::size_t heapBefore = TMemoryProbe::HeapBytes();
        const auto start = TSamples::Clock::now();
        std::vector<RawGoods> rows;
        {
            TRawSqlite::Statement select(db, "SELECT \"Код\", \"Наименование\", \"Модель\", \"Тип\", \"Цена\", "
                                             "\"Производитель\" FROM \"Tovary\"");
            while (select.Step())
                rows.push_back({select.Integer(0), std::string(select.Text(1)), std::string(select.Text(2)),
                                select.Integer(3), select.Integer(4), select.Integer(5)});
        }
        const auto end = TSamples::Clock::now();
        samples.Add(start, end);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (first) {
            std::size_t bytes = 0;
            for (const RawGoods &row : rows)
                bytes += row.name.size() + row.model.size() + 4 * sizeof(std::int32_t);
            state.counters["rows"] = double(rows.size());
            state.counters["raw_bytes_per_row"] = double(bytes) / double(rows.size());
            state.counters["heap_bytes_per_row"] = double(TMemoryProbe::HeapBytes() - heapBefore) / double(rows.size());
            first = false;
        }
    }
    state.counters["us"] = samples.MedianMicros();
}

void OpenQt(benchmark::State &state, const TBenchProgram &program)
{
    TADOConnection connection;
    connection.SetConnectionString(program.ConnectionString());
    connection.Open();
    TSamples samples;
    for (auto _ : state) {
        const auto start = TSamples::Clock::now();
        std::vector<RawGoods> rows;
        {
            QSqlQuery select(connection.Database());
            select.setForwardOnly(true);
            if (!select.exec(QStringLiteral("SELECT \"Код\", \"Наименование\", \"Модель\", \"Тип\", \"Цена\", "
                                            "\"Производитель\" FROM \"Tovary\""))) {
                state.SkipWithError("the plain query failed");
                return;
            }
            while (select.next())
                rows.push_back({select.value(0).toInt(), select.value(1).toString().toStdString(),
                                select.value(2).toString().toStdString(), select.value(3).toInt(),
                                select.value(4).toInt(), select.value(5).toInt()});
        }
        const auto end = TSamples::Clock::now();
        samples.Add(start, end);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["rows"] = double(rows.size());
    }
    state.counters["us"] = samples.MedianMicros();
}

} // namespace

int main(int argc, char **argv)
{
    TBenchProgram program(argc, argv);
    // Ours first: the resident memory it adds is measured in a process that has not yet
    // allocated and freed the same amount.
    benchmark::RegisterBenchmark(program.Name("open", "ours").c_str(),
                                 [&](benchmark::State &state) { OpenOurs(state, program); })
        ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    if (program.OnPostgreSQL()) {
        benchmark::RegisterBenchmark(program.Name("open", "qt").c_str(),
                                     [&](benchmark::State &state) { OpenQt(state, program); })
            ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    } else {
        benchmark::RegisterBenchmark(program.Name("open", "raw").c_str(),
                                     [&](benchmark::State &state) { OpenRaw(state, program); })
            ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    return program.Run();
}
