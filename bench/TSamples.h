#pragma once

#include <chrono>
#include <vector>

// Durations of single operations, timed one by one; the benchmarks report their median.
class TSamples
{
public:
    using Clock = std::chrono::steady_clock;

    void Reserve(std::size_t count) { m_micros.reserve(count); }
    void Add(Clock::time_point start, Clock::time_point end)
    {
        m_micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::size_t Count() const { return m_micros.size(); }
    double TotalSeconds() const;
    double MedianMicros() const;

private:
    std::vector<double> m_micros;
};
