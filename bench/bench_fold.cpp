// Folding the goods names as the lookup index does: the program's UTF-8 fast path for ASCII and
// basic Cyrillic against ICU's own UTF-8 case folding at its best (one case map, reused output).
// The fast path is kept only while it is the faster of the two.
#include "TNameGenerator.h"
#include "platform/db/lookup/TextFold.h"

#include <benchmark/benchmark.h>
#include <unicode/stringoptions.h>
#include <unicode/ucasemap.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kNames = 200000;
constexpr int kBatch = 1000;

std::vector<std::string> GoodsNames()
{
    TNameGenerator generator(kNames);
    std::vector<std::string> names;
    names.reserve(kNames);
    int kind = 0, brand = 0;
    for (int i = 0; i < kNames; ++i)
        names.push_back(generator.GoodsName(kind, brand));
    return names;
}

// Folds the names a batch at a time and reports the median and the 99th percentile of the time
// per name, in nanoseconds.
template <typename Fold>
void FoldNames(benchmark::State &state, const std::vector<std::string> &names, Fold fold)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> perName;
    std::string out;
    out.reserve(256);
    for (auto _ : state) {
        const auto passStart = Clock::now();
        for (std::size_t first = 0; first < names.size(); first += kBatch) {
            const auto start = Clock::now();
            const std::size_t last = std::min(names.size(), first + kBatch);
            for (std::size_t i = first; i < last; ++i) {
                out.clear();
                fold(names[i], out);
                benchmark::DoNotOptimize(out.data());
            }
            perName.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count()
                              / double(last - first));
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - passStart).count());
    }
    const auto percentile = [&](double p) {
        auto at = perName.begin() + std::ptrdiff_t(p * double(perName.size() - 1));
        std::nth_element(perName.begin(), at, perName.end());
        return *at;
    };
    state.counters["ns_p50"] = percentile(0.5);
    state.counters["ns_p99"] = percentile(0.99);
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> names = GoodsNames();
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap *map = ucasemap_open(nullptr, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return 1;
    const auto add = [](const char *name, auto function) {
        benchmark::RegisterBenchmark(name, function)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    add("fold/ours/rows:200000", [&](benchmark::State &s) {
        FoldNames(s, names, [](const std::string &name, std::string &out) { TextFold::AppendFolded(name, out); });
    });
    add("fold/icu/rows:200000", [&](benchmark::State &s) {
        FoldNames(s, names, [map](const std::string &name, std::string &out) {
            out.resize(name.size() * 3);
            UErrorCode error = U_ZERO_ERROR;
            const int32_t length = ucasemap_utf8FoldCase(map, out.data(), int32_t(out.size()), name.data(),
                                                         int32_t(name.size()), &error);
            out.resize(std::size_t(length));
        });
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ucasemap_close(map);
    return 0;
}
