// The goods search, the master's moves and a post, on the data module opened over the
// benchmark database, against the baselines on the same rows in the same run:
//   first_search/ours      the first SearchTovary (builds the lookup index), after a refresh
//   first_search/fold_sort folding every name and sorting the folded names once
//   first_search/sort      sorting the already folded names once
//   search/ours            SearchTovary per keystroke of the script, end to end
//   search/scan            a linear scan over the names, folded once beforehand, for the first
//                          by name that matches
//   search/bsearch         a bare binary search over the sorted folded names (the floor)
//   search/sqlite          SQLite's indexed prefix query, prepared, in autocommit (each query
//                          takes and drops the file's lock), in rounds alternating with ours
//   search/sqlite_held     the same query inside one read transaction held for the whole run
//                          (SQLite at its best), in rounds alternating with ours
//   follow/ours            ADOTovary.Next with both details following
//   post/raw               the bare prepared UPDATE of a goods row, alternating with a post of
//                          one changed goods row through ADOTovary
// Each reports the median of its single operations as the counter "us", with "p50_us" and
// "p99_us"; the alternating ones report ours over the same time as "ours_us" (and its p50, p99). With --postgresql, on the same rows through
// QPSQL, only search/ours_pg and follow/ours_pg (the baselines read the SQLite file).
#include "TBackgroundWork.h"
#include "TBenchDatabase.h"
#include "TBenchProgram.h"
#include "TProbeLink.h"
#include "TRawSqlite.h"
#include "TSamples.h"

#include "data/DM.h"
#include "data/TNameSearch.h"
#include "platform/db/lookup/TCriterion.h"
#include "platform/db/dataset/TDataSource.h"
#include "platform/db/dataset/TField.h"
#include "platform/db/lookup/TextFold.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString kNameField = QStringLiteral("Наименование");
const QString kPriceField = QStringLiteral("Цена");

// The data module with a stand-in for the bound controls on the goods and both its details.
struct World
{
    std::unique_ptr<TFDM> dataModule;
    TProbeLink goodsLink;
    TProbeLink typeLink;
    TProbeLink makerLink;
    QStringList keystrokes;
};

void Report(benchmark::State &state, const TSamples &samples)
{
    samples.Report(state);
}

void Time(benchmark::State &state, TSamples &samples, TSamples::Clock::time_point start)
{
    const auto end = TSamples::Clock::now();
    samples.Add(start, end);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
}

// Every live goods name, as stored (UTF-8).
std::vector<std::string> StoredNames(TDataSet &goods)
{
    const TRowStore &store = goods.Store();
    const int column = goods.FieldByName(kNameField)->StoreColumn();
    std::vector<std::string> names;
    for (const TRowStore::Record record : goods.AllRecords())
        names.emplace_back(store.TextBytes(record, column));
    return names;
}

// A search once the lookup order and its folded keys are made, before timing the keystrokes of
// a settled program (the first search right after a re-query, while they are made, is
// first_search).
void SearchWhenSettled(World &world)
{
    world.dataModule->SearchTovary(world.keystrokes.front());
    TBackgroundWork::Settle();
    world.dataModule->SearchTovary(world.keystrokes.front());
}

void FirstSearchOurs(benchmark::State &state, World &world)
{
    TSamples samples;
    for (auto _ : state) {
        world.dataModule->ADOTovary->Refresh();   // a re-query: the lookup index is made again
        const auto start = TSamples::Clock::now();
        world.dataModule->SearchTovary(world.keystrokes.front());
        Time(state, samples, start);
    }
    Report(state, samples);
}

void FoldSort(benchmark::State &state, World &world, bool foldToo)
{
    const std::vector<std::string> names = StoredNames(*world.dataModule->ADOTovary);
    std::vector<std::string> folded;
    for (const std::string &name : names)
        folded.push_back(TextFold::Folded(name));
    TSamples samples;
    for (auto _ : state) {
        std::vector<std::string> keys;
        if (!foldToo)
            keys = folded;
        const auto start = TSamples::Clock::now();
        if (foldToo) {
            keys.reserve(names.size());
            for (const std::string &name : names)
                keys.push_back(TextFold::Folded(name));
        }
        std::sort(keys.begin(), keys.end());
        Time(state, samples, start);
        benchmark::DoNotOptimize(keys.data());
    }
    Report(state, samples);
}

void SearchOurs(benchmark::State &state, World &world)
{
    SearchWhenSettled(world);
    TSamples samples;
    samples.Reserve(std::size_t(state.max_iterations));
    qsizetype next = 0;
    for (auto _ : state) {
        const QString &text = world.keystrokes[next++ % world.keystrokes.size()];
        const auto start = TSamples::Clock::now();
        world.dataModule->SearchTovary(text);
        Time(state, samples, start);
    }
    Report(state, samples);
}

// The find of a data layer without an index, at its best: every name folded once beforehand,
// then per keystroke every row in the order it was fetched compared with the folded text;
// among the rows that match, the first by name (folded name, then name, then record, as the
// lookup cursor orders) wins.
void SearchScan(benchmark::State &state, World &world)
{
    TDataSet &goods = *world.dataModule->ADOTovary;
    const TRowStore &store = goods.Store();
    const int column = goods.FieldByName(kNameField)->StoreColumn();
    const std::vector<TRowStore::Record> records = goods.AllRecords();
    std::vector<std::string> folded;
    folded.reserve(records.size());
    for (const TRowStore::Record record : records)
        folded.push_back(TextFold::Folded(store.TextBytes(record, column)));
    TSamples samples;
    qsizetype next = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const QString &text = world.keystrokes[next++ % world.keystrokes.size()];
        const auto start = TSamples::Clock::now();
        const TCriterion criterion(TNameSearch::Criterion(kNameField, text));
        const std::string &wanted = criterion.FoldedKey();
        std::size_t best = folded.size();
        for (std::size_t i = 0; i < folded.size(); ++i) {
            if (!folded[i].starts_with(wanted))
                continue;
            if (best == folded.size() || folded[i] < folded[best]
                || (folded[i] == folded[best] && store.TextBytes(records[i], column) < store.TextBytes(records[best], column)))
                best = i;
        }
        Time(state, samples, start);
        found += best;
    }
    benchmark::DoNotOptimize(found);
    Report(state, samples);
}

// The floor: a bare binary search over the folded names, sorted once, for the folded text.
void SearchBinary(benchmark::State &state, World &world)
{
    std::vector<std::string> sorted;
    for (const std::string &name : StoredNames(*world.dataModule->ADOTovary))
        sorted.push_back(TextFold::Folded(name));
    std::sort(sorted.begin(), sorted.end());
    TSamples samples;
    qsizetype next = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const QString &text = world.keystrokes[next++ % world.keystrokes.size()];
        const auto start = TSamples::Clock::now();
        const QByteArray utf8 = text.toUtf8();
        const std::string wanted = TextFold::Folded(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), wanted);
        if (it != sorted.end() && it->starts_with(wanted))
            found += std::size_t(it - sorted.begin());
        Time(state, samples, start);
    }
    benchmark::DoNotOptimize(found);
    Report(state, samples);
}

// The text just after every text that begins with prefix: its last character one higher.
QString UpperBound(QString prefix)
{
    prefix.back() = QChar(char16_t(prefix.back().unicode() + 1));
    return prefix;
}

// SQLite's query and SearchTovary in alternating rounds of the script, so that both meet the
// same load of the machine: "us" is SQLite's median, "ours_us" ours over the same rounds. With
// held, one read transaction stays open for the whole run, so no query takes the file's lock.
void SearchSqlite(benchmark::State &state, World &world, const TBenchProgram &program, bool held)
{
    TRawSqlite db(program.DatabasePath());
    TRawSqlite::Statement query(db, "SELECT \"Код\" FROM \"Tovary\" WHERE \"Наименование\" >= ?1 "
                                    "AND \"Наименование\" < ?2 ORDER BY \"Наименование\" LIMIT 1");
    TRawSqlite::Statement begin(db, "BEGIN");
    TRawSqlite::Statement commit(db, "COMMIT");
    if (held) {
        begin.Step();
        TRawSqlite::Statement read(db, "SELECT count(*) FROM \"Tovary\" WHERE \"Код\" = 1");   // takes the lock
        read.Step();
        read.Reset();
    }
    SearchWhenSettled(world);
    TSamples samples;
    TSamples ours;
    long long found = 0;
    for (auto _ : state) {
        for (const QString &text : std::as_const(world.keystrokes)) {
            const auto start = TSamples::Clock::now();
            world.dataModule->SearchTovary(text);
            ours.Add(start, TSamples::Clock::now());
        }
        double round = 0;
        for (const QString &text : std::as_const(world.keystrokes)) {
            const auto start = TSamples::Clock::now();
            const QByteArray low = text.toUtf8();
            const QByteArray high = UpperBound(text).toUtf8();
            query.Bind(1, std::string_view(low.constData(), std::size_t(low.size())));
            query.Bind(2, std::string_view(high.constData(), std::size_t(high.size())));
            if (query.Step()) {
                found += query.Integer(0);
                query.Reset();
            }
            const auto end = TSamples::Clock::now();
            samples.Add(start, end);
            round += std::chrono::duration<double>(end - start).count();
        }
        state.SetIterationTime(round);
    }
    if (held)
        commit.Step();
    benchmark::DoNotOptimize(found);
    Report(state, samples);
    ours.Report(state, "ours_");
}

void FollowOurs(benchmark::State &state, World &world)
{
    TDataSet &goods = *world.dataModule->ADOTovary;
    goods.SetRecNo(goods.RecordCount() / 2);
    TSamples samples;
    for (auto _ : state) {
        if (goods.Eof())
            goods.First();
        const auto start = TSamples::Clock::now();
        goods.Next();
        Time(state, samples, start);
    }
    Report(state, samples);
}

// One post of a changed goods row through ADOTovary, then the bare prepared UPDATE of another
// row, turn about, so that both meet the same disk: "us" is the UPDATE's median, "ours_us" the
// post's. Prices alternate between price + 1 and the price itself, so the table ends as it began.
void Post(benchmark::State &state, World &world, const TBenchProgram &program)
{
    TDataSet &goods = *world.dataModule->ADOTovary;
    goods.SetRecNo(goods.RecordCount() / 3);
    TField *price = goods.FieldByName(kPriceField);
    const int oursOriginal = price->AsInteger();

    TRawSqlite db(program.DatabasePath());
    const int key = std::max(1, program.Rows() / 3 + 2);
    int original = 0;
    {
        TRawSqlite::Statement read(db, "SELECT \"Цена\" FROM \"Tovary\" WHERE \"Код\" = ?1");
        read.Bind(1, key);
        if (read.Step())
            original = read.Integer(0);
        read.Reset();
    }
    TRawSqlite::Statement update(db, "UPDATE \"Tovary\" SET \"Цена\" = ?1 WHERE \"Код\" = ?2");

    TSamples samples;
    TSamples ours;
    int n = 0;
    for (auto _ : state) {
        const int change = n++ % 2 == 0 ? 1 : 0;
        const auto oursStart = TSamples::Clock::now();
        goods.Edit();
        price->SetAsInteger(oursOriginal + change);
        goods.Post();
        ours.Add(oursStart, TSamples::Clock::now());

        const auto start = TSamples::Clock::now();
        update.Bind(1, original + change);
        update.Bind(2, key);
        update.Step();
        Time(state, samples, start);
    }
    if (n % 2) {
        goods.Edit();
        price->SetAsInteger(oursOriginal);
        goods.Post();
        update.Bind(1, original);
        update.Bind(2, key);
        update.Step();
    }
    Report(state, samples);
    ours.Report(state, "ours_");
}

std::unique_ptr<World> OpenWorld(const TBenchProgram &program)
{
    auto world = std::make_unique<World>();
    QElapsedTimer timer;
    timer.start();
    TFDM::SetConnectionString(program.ConnectionString());
    world->dataModule = std::make_unique<TFDM>();
    world->goodsLink.SetDataSource(world->dataModule->DSTovary);
    world->typeLink.SetDataSource(world->dataModule->DSTypeTovarov);
    world->makerLink.SetDataSource(world->dataModule->DSProizvoditel);
    world->keystrokes = program.Keystrokes().Keystrokes();
    std::fprintf(stderr, "data module opened on %d goods in %.2f s; %lld keystrokes\n", program.Rows(),
                 double(timer.elapsed()) / 1000.0, qlonglong(world->keystrokes.size()));
    return world;
}

} // namespace

int main(int argc, char **argv)
{
    TBenchProgram program(argc, argv);
    const std::unique_ptr<World> world = OpenWorld(program);
    World &w = *world;
    const auto keystrokes = benchmark::IterationCount(w.keystrokes.size());
    // Whole rounds of the script, at least 100 000 keystrokes, so that short runs are not noise.
    const auto rounds = std::max<benchmark::IterationCount>(10, (100000 + keystrokes - 1) / keystrokes);
    const auto add = [&](const char *group, const char *variant, auto function, benchmark::IterationCount iterations) {
        benchmark::RegisterBenchmark(program.Name(group, variant).c_str(), function)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    };
    if (program.OnPostgreSQL()) {
        // The baselines read the SQLite file or do not depend on the server: only ours again.
        add("search", "ours", [&](benchmark::State &s) { SearchOurs(s, w); }, keystrokes * rounds);
        add("follow", "ours", [&](benchmark::State &s) { FollowOurs(s, w); }, 20000);
        return program.Run();
    }
    add("first_search", "ours", [&](benchmark::State &s) { FirstSearchOurs(s, w); }, 3);
    add("first_search", "fold_sort", [&](benchmark::State &s) { FoldSort(s, w, true); }, 3);
    add("first_search", "sort", [&](benchmark::State &s) { FoldSort(s, w, false); }, 3);
    add("search", "ours", [&](benchmark::State &s) { SearchOurs(s, w); }, keystrokes * rounds);
    add("search", "scan", [&](benchmark::State &s) { SearchScan(s, w); }, keystrokes);
    add("search", "bsearch", [&](benchmark::State &s) { SearchBinary(s, w); }, keystrokes * rounds);
    add("search", "sqlite", [&](benchmark::State &s) { SearchSqlite(s, w, program, false); }, rounds);
    add("search", "sqlite_held", [&](benchmark::State &s) { SearchSqlite(s, w, program, true); }, rounds);
    add("follow", "ours", [&](benchmark::State &s) { FollowOurs(s, w); }, 20000);
    add("post", "raw", [&](benchmark::State &s) { Post(s, w, program); }, 200);
    return program.Run();
}
