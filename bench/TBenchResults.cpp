#include "TBenchResults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QThread>

#include <cmath>
#include <stdexcept>

namespace {

std::optional<double> Ratio(std::optional<double> over, std::optional<double> under)
{
    if (!over || !under || *under <= 0)
        return std::nullopt;
    return *over / *under;
}

std::optional<double> Scaled(std::optional<double> value, double factor)
{
    if (!value)
        return std::nullopt;
    return *value * factor;
}

std::optional<bool> AtLeast(std::optional<double> value, double bound)
{
    if (!value)
        return std::nullopt;
    return *value >= bound;
}

std::optional<bool> AtMost(std::optional<double> value, double bound)
{
    if (!value)
        return std::nullopt;
    return *value <= bound;
}

QString Number(std::optional<double> value)
{
    if (!value)
        return QStringLiteral("—");
    const double v = *value;
    const double magnitude = std::fabs(v);
    if (magnitude >= 1000)
        return QString::number(v, 'f', 0);
    if (magnitude >= 100)
        return QString::number(v, 'f', 1);
    if (magnitude >= 10)
        return QString::number(v, 'f', 2);
    return QString::number(v, 'f', 3);
}

QString CpuModel()
{
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
        }
    }
    return QSysInfo::currentCpuArchitecture();
}

QString Padded(const QString &text, int width)
{
    return text.leftJustified(width, u' ');
}

} // namespace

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
            const qsizetype suffix = name.indexOf(QStringLiteral("/iterations:"));
            if (suffix >= 0)
                name.truncate(suffix);
            m_benchmarks.insert(name, benchmark);
        }
    }
}

std::optional<double> TBenchResults::Counter(const QString &group, const QString &variant, int rows,
                                             const QString &counter) const
{
    const auto it = m_benchmarks.find(QStringLiteral("%1/%2/rows:%3").arg(group, variant).arg(rows));
    if (it == m_benchmarks.end() || !it->contains(counter))
        return std::nullopt;
    return it->value(counter).toDouble();
}

QList<TBenchResults::Row> TBenchResults::Rows() const
{
    constexpr int k10 = 10000, k100 = 100000, m1 = 1000000;
    const auto us = [this](const char *group, const char *variant, int rows) {
        return Counter(QString::fromLatin1(group), QString::fromLatin1(variant), rows, QStringLiteral("us"));
    };
    QList<Row> rows;

    const auto search = us("search", "ours", m1);
    const auto scan = us("search", "scan", m1);
    const auto sqlite = us("search", "sqlite", m1);
    const auto searchBesideSqlite = Counter("search", "sqlite", m1, "ours_us");
    const auto search10k = us("search", "ours", k10);
    const auto search100k = us("search", "ours", k100);
    rows << Row{"search_us_1m", "one keystroke of SearchTovary, 1M goods (median)", search, "µs", "", {}, ""};
    rows << Row{"search_vs_scan", "linear scan / ours", Ratio(scan, search), "×", "≥ 2000",
                AtLeast(Ratio(scan, search), 2000), "scan " + Number(scan) + " µs"};
    rows << Row{"search_vs_sqlite", "SQLite indexed prefix query / ours, in alternating rounds",
                Ratio(sqlite, searchBesideSqlite), "×", "≥ 2", AtLeast(Ratio(sqlite, searchBesideSqlite), 2),
                "SQLite " + Number(sqlite) + " µs, ours " + Number(searchBesideSqlite) + " µs"};
    const auto bsearch = us("search", "bsearch", m1);
    rows << Row{"", "ours / bare binary search over sorted folded names", Ratio(search, bsearch), "×", "≤ 10",
                AtMost(Ratio(search, bsearch), 10), "binary search " + Number(bsearch) + " µs"};
    rows << Row{"search_us_10k", "one keystroke, 10k goods", search10k, "µs", "", {}, ""};
    rows << Row{"search_us_100k", "one keystroke, 100k goods", search100k, "µs", "", {}, ""};
    const double logBound = std::log(double(m1)) / std::log(double(k10));
    rows << Row{"", "growth 10k → 1M (log n would give 1.5)", Ratio(search, search10k), "×", "≤ 1.5",
                AtMost(Ratio(search, search10k), logBound), ""};

    const auto follow = us("follow", "ours", m1);
    rows << Row{"follow_us_1m", "Next on 1M goods, both details following", follow, "µs", "≤ 10", AtMost(follow, 10), ""};

    const auto open = us("open", "ours", m1);
    const auto rawOpen = us("open", "raw", m1);
    rows << Row{"open_s_1m", "opening ADOTovary on 1M rows", Scaled(open, 1e-6), "s", "", {}, ""};
    rows << Row{"open_vs_raw", "ours / sqlite3 C API into a vector of structs", Ratio(open, rawOpen), "×", "≤ 1.3",
                AtMost(Ratio(open, rawOpen), 1.3), "raw " + Number(Scaled(rawOpen, 1e-6)) + " s"};

    const auto rss = Counter("open", "ours", m1, "rss_bytes_per_row");
    const auto rawBytes = Counter("open", "raw", m1, "raw_bytes_per_row");
    rows << Row{"rss_bytes_per_row", "resident memory added per goods row by the open", rss, "B", "", {}, ""};
    rows << Row{"rss_vs_raw", "that / raw data bytes per row", Ratio(rss, rawBytes), "×", "≤ 1.5",
                AtMost(Ratio(rss, rawBytes), 1.5), "raw data " + Number(rawBytes) + " B/row"};

    const auto first = us("first_search", "ours", m1);
    const auto sort = us("first_search", "sort", m1);
    const auto foldSort = us("first_search", "fold_sort", m1);
    rows << Row{"first_search_ms_1m", "first search (builds the lookup index), 1M", Scaled(first, 1e-3), "ms",
                "≤ 1.5 × sort", AtMost(Ratio(first, sort), 1.5),
                "sort " + Number(Scaled(sort, 1e-3)) + " ms, fold + sort " + Number(Scaled(foldSort, 1e-3)) + " ms"};
    rows << Row{"", "first search / sorting the folded names once", Ratio(first, sort), "×", "≤ 1.5",
                AtMost(Ratio(first, sort), 1.5), ""};

    const auto post = Counter("post", "raw", m1, "ours_us");
    const auto rawPost = us("post", "raw", m1);
    rows << Row{"post_vs_raw", "posting one changed goods row / bare prepared UPDATE, turn about", Ratio(post, rawPost), "×",
                "≤ 1.5", AtMost(Ratio(post, rawPost), 1.5),
                "ours " + Number(post) + " µs, raw " + Number(rawPost) + " µs"};

    const auto grid = us("grid", "page", m1);
    rows << Row{"grid_page_ms_1m", "jump to the middle and paint one grid page, 1M", Scaled(grid, 1e-3), "ms", "≤ 16",
                AtMost(Scaled(grid, 1e-3), 16), ""};

    // The same rows on the test PostgreSQL through QPSQL: extra figures, with no targets.
    const QString none = QStringLiteral("no target");
    const auto openPg = us("open", "ours_pg", m1);
    const auto qtPg = us("open", "qt_pg", m1);
    rows << Row{"open_s_1m_pg", "PostgreSQL: opening ADOTovary on 1M rows through QPSQL", Scaled(openPg, 1e-6), "s",
                none, {}, ""};
    rows << Row{"", "PostgreSQL: ours / a plain forward-only QSqlQuery into a vector of structs", Ratio(openPg, qtPg),
                "×", none, {}, "QSqlQuery " + Number(Scaled(qtPg, 1e-6)) + " s"};
    rows << Row{"search_us_1m_pg", "PostgreSQL: one keystroke of SearchTovary, 1M goods (median)",
                us("search", "ours_pg", m1), "µs", none, {}, ""};
    rows << Row{"follow_us_1m_pg", "PostgreSQL: Next on 1M goods, both details following", us("follow", "ours_pg", m1),
                "µs", none, {}, ""};
    return rows;
}

QJsonObject TBenchResults::Figures() const
{
    QJsonObject figures;
    for (const Row &row : Rows()) {
        if (!row.figure.isEmpty() && row.value)
            figures.insert(row.figure, *row.value);
    }
    return figures;
}

QString TBenchResults::Table() const
{
    QString table;
    table += QStringLiteral("Measured on %1, %2 cores (%3)\n\n")
                 .arg(CpuModel())
                 .arg(QThread::idealThreadCount())
                 .arg(QSysInfo::prettyProductName());
    table += Padded("figure", 20) + Padded("value", 14) + Padded("target", 14) + Padded("met", 5) + "what\n";
    for (const Row &row : Rows()) {
        const QString met = !row.met ? QString() : (*row.met ? QStringLiteral("yes") : QStringLiteral("NO"));
        QString what = row.label;
        if (!row.baseline.isEmpty())
            what += " (" + row.baseline + ")";
        table += Padded(row.figure.isEmpty() ? QStringLiteral("  ·") : row.figure, 20)
                 + Padded(Number(row.value) + ' ' + row.unit, 14) + Padded(row.target, 14) + Padded(met, 5) + what
                 + '\n';
    }
    return table;
}
