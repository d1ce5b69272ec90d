// Opening the goods table: ADOTovary with its declared fields against the plain sqlite3 C API
// fetching the same rows into storage reserved beforehand; and the memory the open rows hold.
//   open/ours     median time of one open; resident bytes per row added by the first open
//   open/raw      median time of the raw fetch; the raw data bytes per row
//   open/raw_parallel  median time of the same raw fetch in as many rowid ranges at once as our
//                 open reads (each on a read-only connection and thread of its own), turn about
//                 with our open ("ours_us"); the ranges ("ranges")
//   refresh/ours  a Refresh of the open goods table until its rows are shown anew, turn about
//                 with the raw fetch of the same rows ("raw_us") and with the fetch in rowid
//                 ranges at once ("raw_parallel_us")
// With --postgresql, on the same rows through QPSQL:
//   open/ours_pg the same open
//   open/qt_pg   a plain forward-only QSqlQuery on the same connection reading the rows into a
//                vector of structs (what a Qt program without our data layer would do)
#include "TBackgroundWork.h"
#include "TBenchProgram.h"
#include "TRawPostgres.h"
#include "TMemoryProbe.h"
#include "TRawGoodsRanges.h"
#include "TRawSqlite.h"
#include "TSamples.h"

#include "data/DM.h"
#include "data/TSchemaInstaller.h"
#include "platform/db/connection/TADOConnection.h"
#include "platform/db/dataset/TADOTable.h"
#include "platform/db/dataset/TField.h"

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
    // On PostgreSQL, turn about with libpq alone reading the goods on a connection it holds, in
    // its text format and as a binary COPY.
    std::optional<TRawPostgres> libpq;
    if (program.OnPostgreSQL()) {
        libpq.emplace(program.Rows());
        libpq->Hold(1);
    }
    TSamples libpqText, libpqCopy;
    bool first = true;
    for (auto _ : state) {
        if (libpq) {
            for (auto [format, into] : {std::pair{TRawPostgres::Format::Text, &libpqText},
                                        std::pair{TRawPostgres::Format::BinaryCopy, &libpqCopy}}) {
                const auto rawStart = TSamples::Clock::now();
                if (libpq->Read({"Tovary"}, 1, format, true) == 0) {
                    state.SkipWithError("the libpq read failed");
                    return;
                }
                into->Add(rawStart, TSamples::Clock::now());
            }
        }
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
    samples.Report(state);
    if (libpq) {
        libpqText.Report(state, "libpq_text_");
        libpqCopy.Report(state, "libpq_copy_");
    }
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

using RawGoodsRow = TRawGoodsRow;

// The raw fetch at its best: the row count and the text bytes are asked before the clock
// starts, so the rows and their texts go into storage reserved once.
class TRawGoods
{
public:
    explicit TRawGoods(TRawSqlite &db) : m_db(db)
    {
        TRawSqlite::Statement sizes(db, "SELECT count(*), coalesce(sum(length(CAST(\"Наименование\" AS BLOB))), 0) "
                                        "+ coalesce(sum(length(CAST(\"Модель\" AS BLOB))), 0) FROM \"Tovary\"");
        if (sizes.Step()) {
            m_count = std::size_t(sizes.Integer(0));
            m_textBytes = std::size_t(std::stoll(std::string(sizes.Text(1))));
            sizes.Reset();
        }
    }

    void Read()
    {
        m_rows = {};
        m_text = {};
        m_rows.reserve(m_count);
        m_text.reserve(m_textBytes);
        TRawSqlite::Statement select(m_db, "SELECT \"Код\", \"Наименование\", \"Модель\", \"Тип\", \"Цена\", "
                                           "\"Производитель\" FROM \"Tovary\"");
        while (select.Step()) {
            RawGoodsRow row;
            row.key = select.Integer(0);
            m_text.append(select.Text(1));
            row.nameEnd = std::uint32_t(m_text.size());
            m_text.append(select.Text(2));
            row.modelEnd = std::uint32_t(m_text.size());
            row.type = select.Integer(3);
            row.price = select.Integer(4);
            row.maker = select.Integer(5);
            m_rows.push_back(row);
        }
    }

    std::size_t Rows() const { return m_rows.size(); }
    // UTF-8 text bytes plus 4 per integer.
    std::size_t RawBytes() const { return m_text.size() + m_rows.size() * 4 * sizeof(std::int32_t); }

private:
    TRawSqlite &m_db;
    std::size_t m_count = 0;
    std::size_t m_textBytes = 0;
    std::vector<RawGoodsRow> m_rows;
    std::string m_text;
};

void OpenRaw(benchmark::State &state, const TBenchProgram &program)
{
    TRawSqlite db(program.DatabasePath());
    TRawGoods raw(db);
    TSamples samples;
    bool first = true;
    for (auto _ : state) {
        const std::size_t heapBefore = TMemoryProbe::HeapBytes();
        const auto start = TSamples::Clock::now();
        raw.Read();
        const auto end = TSamples::Clock::now();
        samples.Add(start, end);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (first) {
            const double rows = double(raw.Rows());
            state.counters["rows"] = rows;
            state.counters["raw_bytes_per_row"] = double(raw.RawBytes()) / rows;
            state.counters["heap_bytes_per_row"] = double(TMemoryProbe::HeapBytes() - heapBefore) / rows;
            first = false;
        }
    }
    samples.Report(state);
}

// The raw fetch in rowid ranges at once and our open, turn about: "us" is the raw fetch's,
// "ours_us" our open's.
void OpenRawParallel(benchmark::State &state, const TBenchProgram &program)
{
    const std::vector<FieldDeclaration> fields = GoodsFields();
    TADOConnection connection;
    connection.SetConnectionString(program.ConnectionString());
    connection.Open();
    TRawGoodsRanges raw(program.DatabasePath());
    TSamples samples;
    TSamples ourSamples;
    for (auto _ : state) {
        {
            std::unique_ptr<TADOTable> table = NewGoodsTable(connection, fields);
            const auto ourStart = TSamples::Clock::now();
            table->Open();
            ourSamples.Add(ourStart, TSamples::Clock::now());
        }
        TBackgroundWork::Settle();
        const auto start = TSamples::Clock::now();
        raw.Read();
        const auto end = TSamples::Clock::now();
        samples.Add(start, end);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["rows"] = double(raw.Rows());
        state.counters["raw_bytes_per_row"] = double(raw.RawBytes()) / double(raw.Rows());
        raw.Release();
    }
    state.counters["ranges"] = raw.RangeCount();
    samples.Report(state);
    ourSamples.Report(state, "ours_");
}

// A Refresh of the open goods table as the navigator and the grid start it (read off the event
// loop) until its rows are shown anew, and the raw fetch of the same rows, turn about: "us" is
// ours, "raw_us" the raw fetch's.
void RefreshOurs(benchmark::State &state, const TBenchProgram &program)
{
    const std::vector<FieldDeclaration> fields = GoodsFields();
    TADOConnection connection;
    connection.SetConnectionString(program.ConnectionString());
    connection.Open();
    std::unique_ptr<TADOTable> table = NewGoodsTable(connection, fields);
    table->Open();
    TBackgroundWork::Settle();
    TRawSqlite db(program.DatabasePath());
    TRawGoods raw(db);
    TRawGoodsRanges rawRanges(program.DatabasePath());
    TSamples samples;
    TSamples rawSamples;
    TSamples rawRangeSamples;
    for (auto _ : state) {
        const auto start = TSamples::Clock::now();
        table->BeginRefresh();
        TBackgroundWork::Settle();
        const auto end = TSamples::Clock::now();
        samples.Add(start, end);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        const auto rawStart = TSamples::Clock::now();
        raw.Read();
        rawSamples.Add(rawStart, TSamples::Clock::now());
        const auto rangesStart = TSamples::Clock::now();
        rawRanges.Read();
        rawRangeSamples.Add(rangesStart, TSamples::Clock::now());
        rawRanges.Release();
    }
    state.counters["raw_parallel_ranges"] = rawRanges.RangeCount();
    samples.Report(state);
    rawSamples.Report(state, "raw_");
    rawRangeSamples.Report(state, "raw_parallel_");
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
            rows.reserve(std::size_t(std::max(0, select.size())));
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
    samples.Report(state);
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
        benchmark::RegisterBenchmark(program.Name("open", "raw_parallel").c_str(),
                                     [&](benchmark::State &state) { OpenRawParallel(state, program); })
            ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(program.Name("refresh", "ours").c_str(),
                                     [&](benchmark::State &state) { RefreshOurs(state, program); })
            ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    return program.Run();
}
