#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The longest time the event loop did not run: a precise timer of one millisecond ticks while
// the loop runs; the longest gap between two ticks (or between the last tick and Stop) is the
// longest freeze a user would have met.
class TStallProbe : public QObject
{
public:
    TStallProbe();

    void Start();
    // Stops the probe and returns the longest gap since Start, in milliseconds.
    double Stop();

private:
    void Tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    qint64 m_longest = 0;
};
