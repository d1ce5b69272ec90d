/*
 * Turns benchmark results in JSON into a list of figures, with a target and a verdict where one is
 * set, and renders that list as a JSON object or a text table. Load fills the shared map
 * m_benchmarks, Counter looks single numbers up in it, and Rows derives scaled values and ratios
 * from them. Figures and Table both call Rows afresh, so Load, and SetProgramRun for a separate
 * program run, must come before them. A counter that was not measured travels through the
 * arithmetic as an empty optional: it ends as a dash in the table, a blank verdict and a missing
 * key in the JSON.
 */
#include "TBenchResults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QThread>

#include <cmath>
#include <stdexcept>

namespace {

// Empty when either side is missing or the divisor is zero or negative, so a benchmark that did
// not run cannot turn into an infinite or negative ratio. Ratio(3, 2) gives 1.5, Ratio(3, 0) gives
// nothing.
std::optional<double> Ratio(std::optional<double> over, std::optional<double> under)
{
    if (!over || !under || *under <= 0)
        return std::nullopt;
    return *over / *under;
}

// Converts units while keeping a missing value missing: 2500000 µs with the factor 1e-6 becomes
// 2.5 s. Factors are multiplied in, so a division has to be passed as its reciprocal.
std::optional<double> Scaled(std::optional<double> value, double factor)
{
    if (!value)
        return std::nullopt;
    return *value * factor;
}

// A verdict with three states: yes, no, and empty for a figure that was not measured. Table prints
// the empty one as a blank, so an absent benchmark does not read as a failed target. The bound
// itself passes.
std::optional<bool> AtLeast(std::optional<double> value, double bound)
{
    if (!value)
        return std::nullopt;
    return *value >= bound;
}

// The upper-bound twin of AtLeast, with the bound included. It compares the unrounded value, so a
// ratio of 1.3004 against 1.3 fails although Number prints it as 1.300.
std::optional<bool> AtMost(std::optional<double> value, double bound)
{
    if (!value)
        return std::nullopt;
    return *value <= bound;
}

// Sheds decimals as the value grows, to keep about four significant digits: 1234.6 gives 1235,
// 123.46 gives 123.5, 12.346 gives 12.35 and 1.2346 gives 1.235. Below 1 there are still three
// decimals, so 0.0004 prints as 0.000.
QString Number(std::optional<double> value)
{
    if (!value)
        return QStringLiteral("—");
    const double v = *value;
    // The step is chosen by size without the sign, and before rounding: 9.9996 is still under 10,
    // takes three decimals and prints as 10.000.
    const double magnitude = std::fabs(v);
    if (magnitude >= 1000)
        return QString::number(v, 'f', 0);
    if (magnitude >= 100)
        return QString::number(v, 'f', 1);
    if (magnitude >= 10)
        return QString::number(v, 'f', 2);
    return QString::number(v, 'f', 3);
}

// Takes the text after the colon of the first "model name" line. Where the file cannot be opened
// or holds no such line, the architecture name stands in, so the table's heading still names
// something.
QString CpuModel()
{
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            // Linux repeats this line for each logical processor; returning at the first one is
            // enough for the heading.
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
        }
    }
    return QSysInfo::currentCpuArchitecture();
}

// Row counts as they stand in the benchmark names after "rows:". A benchmark registered with
// another count is not found by the lookups that use these.
constexpr int k10 = 10000, k100 = 100000, m1 = 1000000;

// The text and blanks to the width, and one blank at least after a longer text.
QString Padded(const QString &text, int width)
{
    // The comparison is strict, so a text exactly as long as the column takes the second branch:
    // at width 5, "yes" comes out 5 characters long, while a 5-character text comes out 6 long and
    // pushes the rest of its line one place right.
    return text.size() < width ? text.leftJustified(width, u' ') : text + u' ';
}

} // namespace

// Adds to what earlier calls have loaded; nothing is cleared. The first file that cannot be opened
// throws and ends the loop, with the entries of the files before it already in the map. A file
// whose content does not parse to an object with a "benchmarks" array adds nothing and does not
// throw.
void TBenchResults::Load(const QStringList &files)
{
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        for (const QJsonValue &entry : document.object().value(QStringLiteral("benchmarks")).toArray()) {
            const QJsonObject benchmark = entry.toObject();
            QString name = benchmark.value(QStringLiteral("name")).toString();
            // The names must end up as the keys Counter builds, which carry no iteration count:
            // "open/ours/rows:1000000/iterations:5" is stored as "open/ours/rows:1000000".
            // Everything from the marker on is cut; a name without it is stored as it is.
            const qsizetype suffix = name.indexOf(QStringLiteral("/iterations:"));
            if (suffix >= 0)
                name.truncate(suffix);
            m_benchmarks.insert(name, benchmark);
        }
    }
}

// The one way from a figure to the loaded data. The key is group, variant and row count, for
// instance "search/ours/rows:10000", and has to match the stored name exactly. An unknown
// benchmark and a known one lacking the counter both give an empty result, so a misspelt name
// shows up as a dash and not as an error.
std::optional<double> TBenchResults::Counter(const QString &group, const QString &variant, int rows,
                                             const QString &counter) const
{
    // The two-string arg fills %1 and %2 in one pass, so a percent sign within the group could not
    // be taken for a later placeholder; the number then goes into %3.
    const auto it = m_benchmarks.find(QStringLiteral("%1/%2/rows:%3").arg(group, variant).arg(rows));
    if (it == m_benchmarks.end() || !it->contains(counter))
        return std::nullopt;
    // A counter that is present but not a JSON number reads as 0, unlike an absent one, which is
    // empty.
    return it->value(counter).toDouble();
}

// A suffix that is not empty makes Rows return the short list of ProgramRunRows in place of the
// full one; an empty suffix brings the full list back. The suffix is also appended to the figure
// names, so that the results of several runs can lie side by side, and the row count selects which
// benchmarks are read.
void TBenchResults::SetProgramRun(const QString &suffix, int rows)
{
    m_suffix = suffix;
    m_rows = rows;
}

// Two cores and ten million goods share the targets of the freezes; the ratio to the raw read
// is held on two cores, the memory at ten million goods.
QList<TBenchResults::Row> TBenchResults::ProgramRunRows() const
{
    // Just the exact suffix "_2c" moves the targets: with it the Refresh ratio is judged and the
    // memory ratio is not, and with another suffix it is the other way round.
    const bool twoCores = m_suffix == QStringLiteral("_2c");
    // Binds the run's row count, so every lookup below reads benchmarks of the same size and a
    // ratio cannot mix two sizes.
    const auto counter = [this](const char *group, const char *variant, const char *name) {
        return Counter(QString::fromLatin1(group), QString::fromLatin1(variant), m_rows, QString::fromLatin1(name));
    };
    const auto name = [this](const char *figure) { return QString::fromLatin1(figure) + m_suffix; };
    const QString none = QStringLiteral("no target");
    // Whole millions are shortened: 10000000 reads "10M goods", while 1500000 stays "1500000
    // goods".
    const QString goods = m_rows % 1000000 == 0 ? QString::number(m_rows / 1000000) + QStringLiteral("M goods")
                                                : QString::number(m_rows) + QStringLiteral(" goods");
    const QString where = twoCores ? QStringLiteral("two cores, ") + goods : goods;
    QList<Row> rows;

    const auto start = counter("program", "ours", "us");
    const auto rawStart = counter("program", "ours", "raw_us");
    // The values stand in the order figure, label, value, unit, target text, verdict, baseline
    // note. The target text is only shown; the verdict comes from a bound passed separately, so a
    // changed target has to be changed in both places.
    rows << Row{name("start_s"), where + ": start until the main window shows (median of 5 runs)", Scaled(start, 1e-6),
                "s", none, {}, "raw " + Number(Scaled(rawStart, 1e-6)) + " s"};
    // A label that opens with "that" refers to the row before it, so these rows must keep their
    // order.
    rows << Row{name("start_vs_raw"), "that / the eight tables read once with the sqlite3 C API", Ratio(start, rawStart),
                "×", none, {}, ""};
    const auto rawParallelStart = counter("program", "ours", "raw_parallel_us");
    rows << Row{name("start_vs_raw_parallel"), "that / the same read with each table on a thread of its own, at once",
                Ratio(start, rawParallelStart), "×", none, {}, "raw " + Number(Scaled(rawParallelStart, 1e-6)) + " s"};
    const auto rawBytes = counter("program", "ours", "raw_bytes");
    const auto rssProgram = counter("program", "ours", "rss_program");
    const auto rssRatio = Ratio(rssProgram, rawBytes);
    // The verdict is emptied together with the target text on two cores. Were AtMost left in place
    // there, the table would say yes or NO beside "no target".
    rows << Row{name("rss_vs_raw_program"), where + ": resident memory at the main window / the raw data bytes", rssRatio,
                "×", twoCores ? none : QStringLiteral("≤ 1.3"), twoCores ? std::nullopt : AtMost(rssRatio, 1.3),
                "raw data " + Number(Scaled(rawBytes, 1.0 / (1024 * 1024))) + " MiB"};
    const auto firstKeyStall = counter("program", "ours", "first_key_stall_ms");
    const auto refreshStall = counter("program", "ours", "refresh_stall_ms");
    // The value and its verdict come from the longest run, so a single slow run is enough to miss
    // the target; the median run is a note beside it. The same holds for the two freezes below.
    rows << Row{name("first_key_stall_ms"), where + ": longest freeze through the first keystrokes (longest run)",
                firstKeyStall, "ms", "≤ 50", AtMost(firstKeyStall, 50),
                "median run " + Number(counter("program", "ours", "first_key_stall_median_ms")) + " ms"};
    const auto openListStall = counter("program", "ours", "open_list_stall_ms");
    rows << Row{name("open_list_stall_ms"), where + ": longest freeze while the goods list opens (longest run)",
                openListStall, "ms", "≤ 50", AtMost(openListStall, 50),
                "median run " + Number(counter("program", "ours", "open_list_stall_median_ms")) + " ms"};
    rows << Row{name("refresh_stall_ms"), where + ": longest freeze through a Refresh and the keystroke after it",
                refreshStall, "ms", "≤ 50", AtMost(refreshStall, 50),
                "median run " + Number(counter("program", "ours", "refresh_stall_median_ms")) + " ms"};
    const auto found = counter("program", "ours", "found");
    // The target reads "= 1" but is tested as at least 1, so a value below 1 is what fails it. The
    // empty figure name keeps the row out of Figures, and the table marks it with a dot.
    rows << Row{"", "every keystroke of those runs found a row whose name begins with the text", found, "", "= 1",
                AtLeast(found, 1), ""};
    const auto refresh = counter("refresh", "ours", "us");
    const auto rawRefresh = counter("refresh", "ours", "raw_us");
    const auto refreshRatio = Ratio(refresh, rawRefresh);
    // The reverse of the memory row: text and verdict are both set on two cores and both empty of
    // a bound otherwise.
    rows << Row{name("refresh_vs_raw"), where + ": Refresh of the goods / the raw fetch of the goods, turn about",
                refreshRatio, "×", twoCores ? QStringLiteral("≤ 1.3") : none,
                twoCores ? AtMost(refreshRatio, 1.3) : std::nullopt,
                "Refresh " + Number(Scaled(refresh, 1e-6)) + " s, raw " + Number(Scaled(rawRefresh, 1e-6)) + " s"};
    const auto keyToPaint = counter("window", "key_to_paint", "us");
    rows << Row{name("key_to_paint_ms"), where + ": key event to the goods list painted (median)",
                Scaled(keyToPaint, 1e-3), "ms", none, {},
                "p99 " + Number(Scaled(counter("window", "key_to_paint", "p99_us"), 1e-3)) + " ms"};
    // The plain Qt time is a counter of the same benchmark entry as ours, so both sides of the
    // ratio come from one measurement.
    const auto keyToPaintQt = counter("window", "key_to_paint", "qt_us");
    const auto keyToPaintRatio = Ratio(keyToPaint, keyToPaintQt);
    rows << Row{name("key_to_paint_vs_qt"), "that / the same key into a plain Qt window on the same goods, turn about",
                keyToPaintRatio, "×", "≤ 1.5", AtMost(keyToPaintRatio, 1.5),
                "Qt " + Number(Scaled(keyToPaintQt, 1e-3)) + " ms"};
    return rows;
}

// The goods the SQL Server stand-in streams for the read (make bench passes them as --rows).
constexpr int kMssqlRows = 100000;

QList<TBenchResults::Row> TBenchResults::Rows() const
{
    // A program run replaces the full list; the two are not merged. Without a suffix the lookups
    // below use one million rows unless they name another count.
    if (!m_suffix.isEmpty())
        return ProgramRunRows();
    const auto counter = [this](const char *group, const char *variant, const char *name, int rows = m1) {
        return Counter(QString::fromLatin1(group), QString::fromLatin1(variant), rows, QString::fromLatin1(name));
    };
    const auto us = [&](const char *group, const char *variant, int rows = m1) {
        return counter(group, variant, "us", rows);
    };
    // A per-operation row: its median and percentiles from the counters <prefix>us,
    // <prefix>p50_us and <prefix>p99_us, scaled from microseconds to the unit.
    const auto perOperation = [&](const char *figure, const QString &label, const char *group, const char *variant,
                                  int rowCount, const QString &unit, double scale, const char *prefix = "") {
        // The prefix lets one benchmark entry hold several timings: "save_" reads save_us,
        // save_p50_us and save_p99_us, and the empty prefix reads us, p50_us and p99_us. The
        // c_str() of each joined string stays valid to the end of its full expression, and
        // fromLatin1 has copied it by then.
        const std::string p(prefix);
        // Target, verdict and baseline start out empty; a caller that has a target sets them
        // through the target helper or on rows.back().
        Row row{QString::fromLatin1(figure), label, Scaled(counter(group, variant, (p + "us").c_str(), rowCount), scale),
                unit, "", {}, ""};
        row.p50 = Scaled(counter(group, variant, (p + "p50_us").c_str(), rowCount), scale);
        row.p99 = Scaled(counter(group, variant, (p + "p99_us").c_str(), rowCount), scale);
        return row;
    };
    // A median in seconds with its percentiles, from the counters <prefix>us, <prefix>p50_us, <prefix>p99_us.
    const auto seconds = [&](const char *group, const char *variant, const std::string &prefix) {
        // Works at one million rows, with the prefix joined in front: "raw_parallel_" and "p50_us"
        // read the counter raw_parallel_p50_us. A counter that is missing leaves a dash inside the
        // sentence.
        const auto at = [&](const char *name) { return Number(Scaled(counter(group, variant, (prefix + name).c_str()), 1e-6)); };
        return at("us") + " s, p50 " + at("p50_us") + ", p99 " + at("p99_us") + " s";
    };
    // A count for use within a label, where a missing one reads as the letter N so that the
    // sentence still holds together. Counts print without decimals: 8.0 gives "8".
    const auto ranges = [&](const char *group, const char *variant, const char *name) {
        const auto count = counter(group, variant, name);
        return count ? QString::number(*count) : QStringLiteral("N");
    };
    // Works on a copy, so a row kept in a constant can be read again afterwards. It overwrites the
    // baseline too, with an empty text unless one is passed, which is why notes added through
    // rows.back().baseline have to come after it.
    const auto target = [](Row row, const QString &text, std::optional<bool> met, const QString &baseline = {}) {
        row.target = text;
        row.met = met;
        row.baseline = baseline;
        return row;
    };
    // A factor and not a size: bytes are multiplied by it, so 104857600 bytes come out as 100 MiB.
    constexpr double MiB = 1.0 / (1024 * 1024);
    QList<Row> rows;

    // The whole program on 1M goods, as a user meets it.
    const auto start = us("program", "ours");
    const auto rawStart = counter("program", "ours", "raw_us");
    const auto rawBytes = counter("program", "ours", "raw_bytes");
    const auto rssProgram = counter("program", "ours", "rss_program");
    const auto rssAfter = counter("program", "ours", "rss_after");
    rows << Row{"start_s_1m", "start until the main window shows, every dataset open (median of 5 runs)",
                Scaled(start, 1e-6), "s", "", {},
                "runs " + Number(Scaled(counter("program", "ours", "start_min_us"), 1e-6)) + "–"
                    + Number(Scaled(counter("program", "ours", "start_max_us"), 1e-6)) + " s"};
    // Both times are counters of the one "program/ours" entry. With a start of 2.4 s and a raw
    // read of 2 s the ratio is 1.2, which just meets the bound.
    rows << Row{"start_vs_raw", "that / the eight tables read once with the sqlite3 C API into reserved storage",
                Ratio(start, rawStart), "×", "≤ 1.2", AtMost(Ratio(start, rawStart), 1.2),
                "raw " + Number(Scaled(rawStart, 1e-6)) + " s, turn about"};
    const auto rawParallelStart = counter("program", "ours", "raw_parallel_us");
    rows << Row{"start_vs_raw_parallel", "that / the same read with each table on a connection and a thread of its own, at once",
                Ratio(start, rawParallelStart), "×", "≤ 1.5", AtMost(Ratio(start, rawParallelStart), 1.5),
                "raw " + Number(Scaled(rawParallelStart, 1e-6)) + " s, turn about"};
    rows << Row{"rss_program_mib_1m", "resident memory at the main window", Scaled(rssProgram, MiB), "MiB", "", {},
                "raw data of the eight tables " + Number(Scaled(rawBytes, MiB)) + " MiB"};
    rows << Row{"rss_vs_raw_program", "that / the raw data bytes of the eight tables", Ratio(rssProgram, rawBytes), "×",
                "≤ 1.5", AtMost(Ratio(rssProgram, rawBytes), 1.5), ""};
    rows << Row{"rss_after_mib_1m", "resident memory after the first keystrokes and a Refresh of the goods",
                Scaled(rssAfter, MiB), "MiB", "", {}, ""};
    // Memory is judged twice against the same raw bytes: up to 1.5 times at the main window, and
    // up to 2 times once the first keystrokes and a Refresh have gone by.
    rows << Row{"rss_vs_raw_after", "that / the raw data bytes of the eight tables", Ratio(rssAfter, rawBytes), "×",
                "≤ 2", AtMost(Ratio(rssAfter, rawBytes), 2), ""};
    const auto firstKeyStall = counter("program", "ours", "first_key_stall_ms");
    const auto refreshStall = counter("program", "ours", "refresh_stall_ms");
    // As in the program run, the longest run decides, but the bound on one million goods is 16 ms
    // in place of 50.
    rows << Row{"first_key_stall_ms_1m", "longest freeze from the main window through the first keystrokes (longest run)",
                firstKeyStall, "ms", "≤ 16", AtMost(firstKeyStall, 16),
                "median run " + Number(counter("program", "ours", "first_key_stall_median_ms")) + " ms"};
    const auto openListStall = counter("program", "ours", "open_list_stall_ms");
    rows << Row{"open_list_stall_ms_1m", "within that, the longest freeze while the goods list opens (longest run)",
                openListStall, "ms", "≤ 16", AtMost(openListStall, 16),
                "median run " + Number(counter("program", "ours", "open_list_stall_median_ms")) + " ms"};
    rows << Row{"refresh_stall_ms_1m", "longest freeze through a Refresh of the goods and the keystroke after it (longest run)",
                refreshStall, "ms", "≤ 16", AtMost(refreshStall, 16),
                "median run " + Number(counter("program", "ours", "refresh_stall_median_ms")) + " ms"};
    const auto found = counter("program", "ours", "found");
    rows << Row{"", "every keystroke of those runs found a row whose name begins with the text", found, "", "= 1",
                AtLeast(found, 1), ""};
    const auto refresh = us("refresh", "ours");
    const auto rawRefresh = counter("refresh", "ours", "raw_us");
    rows << perOperation("refresh_s_1m", "Refresh of ADOTovary on 1M rows until shown anew", "refresh", "ours", m1, "s",
                         1e-6);
    rows << Row{"refresh_vs_raw", "that / the raw fetch of the goods into reserved storage, turn about",
                Ratio(refresh, rawRefresh), "×", "≤ 1.3", AtMost(Ratio(refresh, rawRefresh), 1.3),
                "raw " + Number(Scaled(rawRefresh, 1e-6)) + " s"};
    // The number of ranges in the label is read from the results, so the text follows what the
    // benchmark recorded.
    rows << Row{"refresh_vs_raw_parallel", "that / the same read in " + ranges("refresh", "ours", "raw_parallel_ranges")
                    + " rowid ranges at once, sqlite3 C API into reserved storage, turn about",
                Ratio(refresh, counter("refresh", "ours", "raw_parallel_us")), "×", QStringLiteral("no target"), {},
                "raw " + seconds("refresh", "ours", "raw_parallel_")};
    // Kept in a constant because two rows need it: the median is judged here and the 99th
    // percentile in the next row. In the JSON that percentile therefore appears twice, as
    // key_to_paint_ms_1m_p99 and as key_to_paint_p99_ms_1m.
    const Row keyToPaint = perOperation("key_to_paint_ms_1m", "key event to the goods list painted, real TFTovary (median)",
                                        "window", "key_to_paint", m1, "ms", 1e-3);
    rows << target(keyToPaint, "≤ 3", AtMost(keyToPaint.value, 3));
    rows << Row{"key_to_paint_p99_ms_1m", "the same, 99th percentile", keyToPaint.p99, "ms", "≤ 8",
                AtMost(keyToPaint.p99, 8), ""};
    const auto keyToPaintQt = counter("window", "key_to_paint", "qt_us");
    const auto keyToPaintRatio = Ratio(counter("window", "key_to_paint", "us"), keyToPaintQt);
    rows << Row{"key_to_paint_vs_qt", "that / the same key into a plain Qt window on the same goods (line edit, binary search, table view), turn about",
                keyToPaintRatio, "×", "≤ 1.5", AtMost(keyToPaintRatio, 1.5),
                "Qt " + Number(Scaled(keyToPaintQt, 1e-3)) + " ms, p99 "
                    + Number(Scaled(counter("window", "key_to_paint", "qt_p99_us"), 1e-3)) + " ms"};

    // Single operations.
    const auto search = us("search", "ours");
    const auto scan = us("search", "scan");
    const auto sqlite = us("search", "sqlite");
    // Our time as recorded inside SQLite's own benchmark entry, in rounds that alternate with the
    // query. The ratio to SQLite must use this one and not the separately run "search/ours", or
    // the two sides would have been timed under different conditions.
    const auto searchBesideSqlite = counter("search", "sqlite", "ours_us");
    const auto sqliteHeld = us("search", "sqlite_held");
    const auto searchBesideHeld = counter("search", "sqlite_held", "ours_us");
    const auto search10k = us("search", "ours", k10);
    const auto search100k = us("search", "ours", k100);
    rows << perOperation("search_us_1m", "one keystroke of SearchTovary, 1M goods (median)", "search", "ours", m1, "µs", 1);
    // Here the baseline is divided by ours, so larger is better and the test is AtLeast: a scan of
    // 8000 µs against a search of 2 µs gives 4000 and passes. The two SQLite rows below run the
    // same way round.
    rows << Row{"search_vs_scan", "linear scan over the names folded once / ours", Ratio(scan, search), "×", "≥ 2000",
                AtLeast(Ratio(scan, search), 2000), "scan " + Number(scan) + " µs"};
    rows << Row{"search_vs_sqlite", "SQLite indexed prefix query in autocommit / ours, alternating rounds",
                Ratio(sqlite, searchBesideSqlite), "×", "≥ 2", AtLeast(Ratio(sqlite, searchBesideSqlite), 2),
                "SQLite " + Number(sqlite) + " µs, ours " + Number(searchBesideSqlite) + " µs"};
    rows << Row{"search_vs_sqlite_held", "the same query in one held read transaction / ours, alternating rounds",
                Ratio(sqliteHeld, searchBesideHeld), "×", "≥ 1", AtLeast(Ratio(sqliteHeld, searchBesideHeld), 1),
                "SQLite " + Number(sqliteHeld) + " µs (p99 " + Number(counter("search", "sqlite_held", "p99_us"))
                    + "), ours " + Number(searchBesideHeld) + " µs (p99 "
                    + Number(counter("search", "sqlite_held", "ours_p99_us")) + ")"};
    const auto bsearch = us("search", "bsearch");
    rows << Row{"", "ours / bare binary search over sorted folded names", Ratio(search, bsearch), "×", "", {},
                "binary search " + Number(bsearch) + " µs"};
    rows << perOperation("search_us_10k", "one keystroke, 10k goods", "search", "ours", k10, "µs", 1);
    rows << perOperation("search_us_100k", "one keystroke, 100k goods", "search", "ours", k100, "µs", 1);
    // The growth a search in log n steps would show: ln 1000000 / ln 10000 = 6 / 4 = 1.5. It is
    // derived from the row counts, but the label and the target text spell 1.5 out, so changed
    // counts need changed texts.
    const double logBound = std::log(double(m1)) / std::log(double(k10));
    rows << Row{"", "growth 10k → 1M (log n would give 1.5)", Ratio(search, search10k), "×", "≤ 1.5",
                AtMost(Ratio(search, search10k), logBound), ""};
    const Row follow = perOperation("follow_us_1m", "Next on 1M goods, both details following", "follow", "ours", m1, "µs", 1);
    rows << target(follow, "≤ 10", AtMost(follow.value, 10));

    const auto open = us("open", "ours");
    const auto rawOpen = us("open", "raw");
    rows << perOperation("open_s_1m", "opening ADOTovary on 1M rows", "open", "ours", m1, "s", 1e-6);
    // This ratio sets two separate benchmark entries against each other, "open/ours" and
    // "open/raw". The parallel row after it takes both sides from "open/raw_parallel", where ours
    // is stored as ours_us.
    rows << Row{"open_vs_raw", "ours / sqlite3 C API into reserved storage", Ratio(open, rawOpen), "×", "≤ 1.3",
                AtMost(Ratio(open, rawOpen), 1.3), "raw " + Number(Scaled(rawOpen, 1e-6)) + " s"};
    rows << Row{"open_vs_raw_parallel", "ours / the same read in " + ranges("open", "raw_parallel", "ranges")
                    + " rowid ranges at once, sqlite3 C API into reserved storage, turn about",
                Ratio(counter("open", "raw_parallel", "ours_us"), us("open", "raw_parallel")), "×",
                QStringLiteral("no target"), {},
                "ours " + seconds("open", "raw_parallel", "ours_") + "; raw " + seconds("open", "raw_parallel", "")};
    const auto rss = counter("open", "ours", "rss_bytes_per_row");
    const auto rawRowBytes = counter("open", "raw", "raw_bytes_per_row");
    rows << Row{"rss_bytes_per_row", "resident memory added per goods row by the open", rss, "B", "", {}, ""};
    rows << Row{"rss_vs_raw", "that / raw data bytes per row", Ratio(rss, rawRowBytes), "×", "≤ 1.5",
                AtMost(Ratio(rss, rawRowBytes), 1.5), "raw data " + Number(rawRowBytes) + " B/row"};

    const auto first = us("first_search", "ours");
    const auto sort = us("first_search", "sort");
    const auto foldSort = us("first_search", "fold_sort");
    // Value and verdict use different scales: the value is in milliseconds, the verdict is the
    // ratio to the bare sort. A first search of 300000 µs against a sort of 250000 µs shows 300.0
    // ms and passes with 1.2. The fold + sort time is a note and does not enter the verdict.
    rows << Row{"first_search_ms_1m", "first search right after a Refresh (the order is being built off the event loop), 1M", Scaled(first, 1e-3), "ms", "≤ 1.5 × sort",
                AtMost(Ratio(first, sort), 1.5),
                "sort " + Number(Scaled(sort, 1e-3)) + " ms, fold + sort " + Number(Scaled(foldSort, 1e-3)) + " ms"};

    // Our posting time lies in the raw benchmark's entry under the prefix "ours_", since the two
    // are timed in turn.
    const auto post = counter("post", "raw", "ours_us");
    const auto rawPost = us("post", "raw");
    rows << Row{"post_vs_raw", "posting one changed goods row / bare prepared UPDATE, turn about", Ratio(post, rawPost), "×",
                "≤ 1.5", AtMost(Ratio(post, rawPost), 1.5),
                "ours " + Number(post) + " µs (p99 " + Number(counter("post", "raw", "ours_p99_us")) + "), raw "
                    + Number(rawPost) + " µs (p99 " + Number(counter("post", "raw", "p99_us")) + ")"};
    const Row grid = perOperation("grid_page_ms_1m", "jump to the middle and paint one grid page, 1M", "grid", "page", m1,
                                  "ms", 1e-3);
    rows << target(grid, "≤ 16", AtMost(grid.value, 16));

    // Calls Counter directly because these benchmarks run on 200000 rows, not on the default
    // million. The parameter named counter hides the lambda of that name inside this body.
    const auto fold = [this](const char *variant, const char *counter) {
        return Counter(QStringLiteral("fold"), QString::fromLatin1(variant), 200000, QString::fromLatin1(counter));
    };
    const auto foldOurs = fold("ours", "ns_p50");
    const auto foldIcu = fold("icu", "ns_p50");
    // The target is strictly below 1 while AtMost lets its bound pass, so the bound is 0.999:
    // equal times fail, and so does a ratio of 0.9995.
    rows << Row{"fold_vs_icu", "folding a goods name: our UTF-8 fast path / ICU's UTF-8 folding (p50)",
                Ratio(foldOurs, foldIcu), "×", "< 1", AtMost(Ratio(foldOurs, foldIcu), 0.999),
                "ours p50 " + Number(foldOurs) + " ns, p99 " + Number(fold("ours", "ns_p99")) + " ns; ICU p50 "
                    + Number(foldIcu) + " ns, p99 " + Number(fold("icu", "ns_p99")) + " ns"};

    // The same rows on the test PostgreSQL through QPSQL: extra figures, with no targets.
    const QString none = QStringLiteral("no target");
    const auto startPg = us("program", "ours_pg");
    const auto rssProgramPg = counter("program", "ours_pg", "rss_program");
    const auto rssAfterPg = counter("program", "ours_pg", "rss_after");
    const auto rawBytesPg = counter("program", "ours_pg", "raw_bytes");
    rows << Row{"start_s_1m_pg", "PostgreSQL: start until the main window shows (median of 3 runs)", Scaled(startPg, 1e-6),
                "s", none, {},
                "runs " + Number(Scaled(counter("program", "ours_pg", "start_min_us"), 1e-6)) + "–"
                    + Number(Scaled(counter("program", "ours_pg", "start_max_us"), 1e-6)) + " s"};
    // libpq at its best: the faster of its text format and a binary COPY, by median.
    const auto best = [&](const char *group, const char *variant, const std::string &text, const std::string &copy) {
        // Both formats must have been measured. With one missing the result is empty, and so is
        // the ratio built on it, so ours is not set against a format that won for want of a rival.
        // A tie goes to the text format. With 900000 µs for text and 700000 µs for COPY the pair
        // holds 700000 and the COPY prefix; a start of 840000 µs then gives 1.2.
        const auto t = counter(group, variant, (text + "us").c_str());
        const auto c = counter(group, variant, (copy + "us").c_str());
        if (!t || !c)
            return std::pair{std::optional<double>(), std::string()};
        return *t <= *c ? std::pair{t, text} : std::pair{c, copy};
    };
    // Shows both formats whichever was faster, so the note also tells what the choice was made
    // between.
    const auto libpqDetail = [&](const char *group, const char *variant, const std::string &text, const std::string &copy) {
        return "text " + seconds(group, variant, text) + "; binary COPY " + seconds(group, variant, copy);
    };
    const auto [libpqMany, libpqManyPrefix] = best("program", "ours_pg", "libpq_many_text_", "libpq_many_copy_");
    const auto [libpqOne, libpqOnePrefix] = best("program", "ours_pg", "libpq_one_text_", "libpq_one_copy_");
    rows << Row{"start_vs_libpq_pg",
                "PostgreSQL: start / libpq reading the eight tables on as many connections (" + ranges("program", "ours_pg", "libpq_many_connections")
                    + ") as ours, connecting first, turn about",
                Ratio(startPg, libpqMany), "×", "≤ 1.3", AtMost(Ratio(startPg, libpqMany), 1.3),
                "ours " + seconds("program", "ours_pg", "") + "; libpq " + libpqDetail("program", "ours_pg", "libpq_many_text_", "libpq_many_copy_")};
    rows << Row{"start_vs_libpq_one_pg", "PostgreSQL: start / libpq reading the eight tables on one connection",
                Ratio(startPg, libpqOne), "×", none, {},
                "libpq " + libpqDetail("program", "ours_pg", "libpq_one_text_", "libpq_one_copy_")};
    rows << Row{"rss_vs_raw_program_pg", "PostgreSQL: resident memory at the main window / raw data bytes",
                Ratio(rssProgramPg, rawBytesPg), "×", none, {}, Number(Scaled(rssProgramPg, MiB)) + " MiB"};
    rows << Row{"rss_vs_raw_after_pg", "PostgreSQL: the same after the first keystrokes and a Refresh",
                Ratio(rssAfterPg, rawBytesPg), "×", none, {}, Number(Scaled(rssAfterPg, MiB)) + " MiB"};
    rows << Row{"first_key_stall_ms_1m_pg", "PostgreSQL: longest freeze through the first keystrokes",
                counter("program", "ours_pg", "first_key_stall_ms"), "ms", none, {}, ""};
    rows << Row{"refresh_stall_ms_1m_pg", "PostgreSQL: longest freeze through a Refresh and the keystroke after it",
                counter("program", "ours_pg", "refresh_stall_ms"), "ms", none, {}, ""};
    const auto openPg = us("open", "ours_pg");
    const auto qtPg = us("open", "qt_pg");
    rows << perOperation("open_s_1m_pg", "PostgreSQL: opening ADOTovary on 1M rows through QPSQL", "open", "ours_pg", m1,
                         "s", 1e-6);
    // Changes the row appended just above, so it has to follow it directly. The verdict of that
    // row is already empty and stays so.
    rows.back().target = none;
    rows << Row{"", "PostgreSQL: ours / a plain forward-only QSqlQuery into a vector of structs", Ratio(openPg, qtPg),
                "×", none, {}, "QSqlQuery " + Number(Scaled(qtPg, 1e-6)) + " s"};
    const auto [libpqOpen, libpqOpenPrefix] = best("open", "ours_pg", "libpq_text_", "libpq_copy_");
    rows << Row{"open_vs_libpq_pg", "PostgreSQL: opening ADOTovary / libpq reading the goods on a connection it holds, turn about",
                Ratio(openPg, libpqOpen), "×", "≤ 1.3", AtMost(Ratio(openPg, libpqOpen), 1.3),
                "libpq " + libpqDetail("open", "ours_pg", "libpq_text_", "libpq_copy_")};
    // Round trips counted on the wire, and the window's wait at a till 10 ms from its server.
    const auto trips = [&](const char *figure, const char *name, const QString &label, double most) {
        // The limit is passed once and serves both the text and the test, so the two cannot drift
        // apart. The text goes through Number, so a limit of 15 reads "≤ 15.00".
        const auto value = counter("roundtrips", "ours_pg", name);
        return Row{QString::fromLatin1(figure), "PostgreSQL: round trips, " + label, value, "", "≤ " + Number(most),
                   AtMost(value, most), ""};
    };
    // The start's 14 and one on the connection that waits for other tills' changes (its LISTEN
    // with the look for the tables' triggers).
    rows << trips("round_trips_start_pg", "start", "start (1M goods, every connection after its login)", 15);
    // Goes to the start row, so no other row may be appended between the two statements.
    rows.back().baseline = ranges("roundtrips", "ours_pg", "start_connections") + " connections";
    rows << trips("round_trips_save_pg", "save", "a price saved", 1);
    rows << trips("round_trips_new_goods_pg", "new_goods", "new goods with their type and manufacturer", 2);
    rows << trips("round_trips_new_employee_pg", "new_employee", "a new employee with his three rows", 2);
    rows << trips("round_trips_delete_master_pg", "delete_master", "an employee deleted with his three rows", 2);
    // SQL Server against the tests' TDS stand-in.
    const auto tripsMssql = [&](const char *figure, const char *name, const QString &label, double most) {
        const auto value = counter("roundtrips", "ours_mssql", name, kMssqlRows);
        return Row{QString::fromLatin1(figure), "SQL Server (stand-in): round trips, " + label, value, "", "≤ " + Number(most),
                   AtMost(value, most), ""};
    };
    rows << tripsMssql("round_trips_start_mssql", "start", "start (the eight tables)", 14);
    rows << tripsMssql("round_trips_save_mssql", "save", "a price saved", 1);
    rows << tripsMssql("round_trips_new_goods_mssql", "new_goods", "new goods with their type and manufacturer", 2);
    rows << tripsMssql("round_trips_new_employee_mssql", "new_employee", "a new employee with his three rows", 2);
    rows << tripsMssql("round_trips_delete_master_mssql", "delete_master", "an employee deleted with his three rows", 2);
    const auto readMssql = counter("read", "ours_mssql", "ours_us", kMssqlRows);
    const auto odbcMssql = counter("read", "ours_mssql", "odbc_us", kMssqlRows);
    // Percentiles in milliseconds for one side of the comparison; the prefix, "ours_" or "odbc_",
    // picks the side within the shared entry.
    const auto spread = [&](const char *prefix) {
        const std::string p(prefix);
        return "p50 " + Number(Scaled(counter("read", "ours_mssql", (p + "p50_us").c_str(), kMssqlRows), 1e-3)) + ", p99 "
            + Number(Scaled(counter("read", "ours_mssql", (p + "p99_us").c_str(), kMssqlRows), 1e-3)) + " ms";
    };
    rows << Row{"read_vs_odbc_mssql",
                "SQL Server (stand-in streaming " + QString::number(kMssqlRows)
                    + " goods): opening the goods / a raw ODBC fetch through FreeTDS with bound columns, turn about",
                Ratio(readMssql, odbcMssql), "×", "≤ 1.5", AtMost(Ratio(readMssql, odbcMssql), 1.5),
                "ours " + Number(Scaled(readMssql, 1e-3)) + " ms (" + spread("ours_") + "); ODBC "
                    + Number(Scaled(odbcMssql, 1e-3)) + " ms (" + spread("odbc_") + ")"};
    // At 10 ms each way a round trip takes 20 ms. The 30 ms target thus has room for one trip and
    // the 50 ms target below for two, in step with the limits of 1 and 2 round trips for a saved
    // price and for new goods above. The verdict looks at the median; the percentiles are shown
    // beside it.
    const Row saveFreeze = perOperation("save_freeze_ms_rtt20", "PostgreSQL 10 ms away each way (TLS): the window held by a price saved",
                                        "freeze", "ours_pg", m1, "ms", 1e-3, "save_");
    rows << target(saveFreeze, "≤ 30", AtMost(saveFreeze.value, 30));
    const Row goodsFreeze = perOperation("new_goods_freeze_ms_rtt20", "PostgreSQL 10 ms away each way (TLS): the window held by new goods, ОК",
                                         "freeze", "ours_pg", m1, "ms", 1e-3, "new_goods_");
    rows << target(goodsFreeze, "≤ 50", AtMost(goodsFreeze.value, 50));
    rows << perOperation("search_us_1m_pg", "PostgreSQL: one keystroke of SearchTovary, 1M goods (median)", "search",
                         "ours_pg", m1, "µs", 1);
    rows.back().target = none;
    rows << perOperation("follow_us_1m_pg", "PostgreSQL: Next on 1M goods, both details following", "follow", "ours_pg",
                         m1, "µs", 1);
    rows.back().target = none;
    // Other tills' changes shown by themselves.
    const auto live = [&](const char *figure, const QString &label, const char *variant, const char *prefix,
                          double most) {
        // The variant picks the database and the prefix picks the timing within its entry. The
        // median is what gets judged, against a limit that also supplies the target text.
        const Row row = perOperation(figure, label, "live", variant, m1, "ms", 1e-3, prefix);
        return target(row, "≤ " + Number(most), AtMost(row.value, most));
    };
    rows << live("live_latency_ms", "another till's commit of a price until the goods show it, 1M goods", "ours",
                 "latency_", 500);
    rows << live("live_apply_stall_ms_1m", "longest freeze from another till's commit of 100 prices until shown (median run)",
                 "ours", "apply_stall_", 16);
    // Set after live has returned, because the target helper inside it empties the baseline. The
    // longest run is shown here but not judged.
    rows.back().baseline = "longest run " + Number(Scaled(counter("live", "ours", "apply_stall_max_us"), 1e-3)) + " ms";
    rows << live("live_latency_ms_pg", "PostgreSQL: the same latency (the triggers notify, the row named is read again)",
                 "ours_pg", "latency_", 500);
    rows << live("live_apply_stall_ms_1m_pg", "PostgreSQL: the same freeze applying 100 prices (median run)", "ours_pg",
                 "apply_stall_", 16);
    rows.back().baseline = "longest run " + Number(Scaled(counter("live", "ours_pg", "apply_stall_max_us"), 1e-3)) + " ms";
    return rows;
}

// The machine-readable form: unrounded values in the unit of their row, without targets or
// verdicts. Figure names serve as keys, so two rows with the same name would leave just the later
// one.
QJsonObject TBenchResults::Figures() const
{
    QJsonObject figures;
    for (const Row &row : Rows()) {
        if (row.figure.isEmpty())
            continue;
        // What was not measured is left out instead of being written as null or 0, so a reader
        // must expect absent keys. A row with percentiles adds up to three keys, such as
        // search_us_1m, search_us_1m_p50 and search_us_1m_p99.
        if (row.value)
            figures.insert(row.figure, *row.value);
        if (row.p50)
            figures.insert(row.figure + QStringLiteral("_p50"), *row.p50);
        if (row.p99)
            figures.insert(row.figure + QStringLiteral("_p99"), *row.p99);
    }
    return figures;
}

// The form for people: a heading with the machine, then a line for each row, including those
// without a figure name that Figures skips.
QString TBenchResults::Table() const
{
    QString table;
    table += QStringLiteral("Measured on %1, %2 cores (%3)\n\n")
                 .arg(CpuModel())
                 .arg(QThread::idealThreadCount())
                 .arg(QSysInfo::prettyProductName());
    // The widths 29, 14, 14 and 5 are repeated in the row lines below and must be changed in both
    // places, or the headings no longer stand over their columns.
    table += Padded("figure", 29) + Padded("value", 14) + Padded("target", 14) + Padded("met", 5) + "what\n";
    for (const Row &row : Rows()) {
        // The first test asks whether there is a verdict at all, the second what it is. A failed
        // target is in capitals so that it stands out in a long list.
        const QString met = !row.met ? QString() : (*row.met ? QStringLiteral("yes") : QStringLiteral("NO"));
        QString what = row.label;
        QStringList notes;
        // One percentile is enough to bring the note; Number then prints a dash for the other.
        if (row.p50 || row.p99)
            notes << "p50 " + Number(row.p50) + ", p99 " + Number(row.p99) + ' ' + row.unit;
        if (!row.baseline.isEmpty())
            notes << row.baseline;
        // Percentiles and baseline share one pair of brackets after the label, parted by a
        // semicolon, and the brackets are dropped when there is neither.
        if (!notes.isEmpty())
            what += " (" + notes.join(QStringLiteral("; ")) + ")";
        table += Padded(row.figure.isEmpty() ? QStringLiteral("  ·") : row.figure, 29)
                 + Padded(Number(row.value) + ' ' + row.unit, 14) + Padded(row.target, 14) + Padded(met, 5) + what
                 + '\n';
    }
    return table;
}
