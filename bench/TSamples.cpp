/*
 * Computes statistics over the collected durations. The median and percentile work on a copy,
 * because nth_element reorders its input and the samples keep their order.
 */
#include "TSamples.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numeric>

double TSamples::TotalSeconds() const
{
    return std::accumulate(m_micros.begin(), m_micros.end(), 0.0) / 1e6;
}

double TSamples::MedianMicros() const
{
    if (m_micros.empty())
        return 0;
    std::vector<double> sorted = m_micros;
    const auto middle = sorted.begin() + std::ptrdiff_t(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    if (sorted.size() % 2)
        return *middle;
    // With an even count the lower middle value is the largest one left of middle. For 4, 1, 3, 2
    // middle holds 3 and the largest before it is 2, giving 2.5.
    return (*middle + *std::max_element(sorted.begin(), middle)) / 2;
}

double TSamples::PercentileMicros(double share) const
{
    if (m_micros.empty())
        return 0;
    std::vector<double> sorted = m_micros;
    // The rank counts from 1: a share of 0.99 of 150 samples gives 148.5, rounded up to 149, so
    // index 148. The clamp keeps a share of 0 on the first sample.
    const auto rank = std::size_t(std::ceil(share * double(sorted.size())));
    const auto nth = sorted.begin() + std::ptrdiff_t(std::clamp<std::size_t>(rank, 1, sorted.size()) - 1);
    std::nth_element(sorted.begin(), nth, sorted.end());
    return *nth;
}

double TSamples::MaxMicros() const
{
    return m_micros.empty() ? 0 : *std::max_element(m_micros.begin(), m_micros.end());
}

void TSamples::Report(benchmark::State &state, const std::string &prefix) const
{
    state.counters[prefix + "us"] = MedianMicros();
    state.counters[prefix + "p50_us"] = PercentileMicros(0.50);
    state.counters[prefix + "p99_us"] = PercentileMicros(0.99);
}
