/*
 * Measures event loop gaps in nanoseconds, with Start resetting the state that Tick updates.
 */
#include "TStallProbe.h"

#include <algorithm>

TStallProbe::TStallProbe()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &TStallProbe::Tick);
}

void TStallProbe::Start()
{
    m_clock.start();
    m_lastTick = 0;
    m_longest = 0;
    m_timer.start();
}

double TStallProbe::Stop()
{
    // This last tick counts a gap still open, even if the timer never fired.
    Tick();
    m_timer.stop();
    return double(m_longest) / 1e6;
}

void TStallProbe::Tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_longest = std::max(m_longest, now - m_lastTick);
    m_lastTick = now;
}
