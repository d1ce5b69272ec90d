#include "TSamples.h"

#include <algorithm>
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
    return (*middle + *std::max_element(sorted.begin(), middle)) / 2;
}
