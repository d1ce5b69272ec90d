#pragma once

#include "TRowSink.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The rows of the benchmark databases: N goods with one type and one manufacturer row per goods
// key, N/10 employees with their position, address and department rows, N/10 suppliers. Each
// table draws from a stream of its own, so the same N gives the same rows whatever they are
// written to.
class TBenchRows
{
public:
    // Makes the sink of one table, given its name and its number of columns.
    using SinkFactory = std::function<std::unique_ptr<TRowSink>(const QString &table, int columns)>;

    // Writes every table's rows for N goods, in key order; names gets the goods names.
    static void Write(int goods, const SinkFactory &sinkFor, std::vector<std::string> &names);

    // The seed of one stream for N goods (1 to 3 are the tables', 4 the keystroke script's).
    static std::uint64_t Seed(int goods, int stream);
};
