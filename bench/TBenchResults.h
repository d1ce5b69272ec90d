#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The figures of the benchmarks, worked out from the Google Benchmark JSON files of one run:
// each benchmark reports its measures as counters ("us", the median of its single operations,
// and others), found by the benchmark's name "group/variant/rows:N".
class TBenchResults
{
public:
    struct Row
    {
        QString figure;     // the name in results.json; empty for a row that is only shown
        QString label;
        std::optional<double> value;
        QString unit;
        QString target;     // as written, e.g. "≥ 2000"
        std::optional<bool> met;
        QString baseline;   // what it was measured against, with its value
        // Per-operation figures: the 50th and 99th percentiles of the single operations, in
        // the figure's unit (results.json holds them as <figure>_p50 and <figure>_p99).
        std::optional<double> p50;
        std::optional<double> p99;
    };

    // Reads every file; throws std::runtime_error when one cannot be read.
    void Load(const QStringList &files);
    // The counter of the benchmark whose name begins with group/variant/rows:N/.
    std::optional<double> Counter(const QString &group, const QString &variant, int rows, const QString &counter) const;

    // The whole program run again on another machine shape (two cores: "_2c"; ten million
    // goods: "_10m"): Rows gives only its figures, named with suffix, on rows goods.
    void SetProgramRun(const QString &suffix, int rows);

    QList<Row> Rows() const;
    // One object, figure name -> number, of the figures that were measured.
    QJsonObject Figures() const;
    // The table, with the machine it was measured on.
    QString Table() const;

private:
    QList<Row> ProgramRunRows() const;

    QString m_suffix;     // empty: the whole set of benchmarks
    int m_rows = 0;
    QMap<QString, QJsonObject> m_benchmarks;   // name without the iteration suffixes -> entry
};
