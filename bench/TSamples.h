#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace benchmark {
class State;
}

// Durations of single operations, timed one by one; the benchmarks report their median with
// the 50th and 99th percentiles beside it.
class TSamples
{
public:
    using Clock = std::chrono::steady_clock;

    void Reserve(std::size_t count) { m_micros.reserve(count); }
    void Add(Clock::time_point start, Clock::time_point end)
    {
        m_micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    void AddMicros(double micros) { m_micros.push_back(micros); }
    std::size_t Count() const { return m_micros.size(); }
    double TotalSeconds() const;
    double MedianMicros() const;
    // The value below which the given share of the samples lie (nearest rank), 0 when empty.
    double PercentileMicros(double share) const;
    double MaxMicros() const;
    // Sets the counters "<prefix>us" (the median), "<prefix>p50_us" and "<prefix>p99_us".
    void Report(benchmark::State &state, const std::string &prefix = std::string()) const;

private:
    std::vector<double> m_micros;
};
