#pragma once

// The data layer's work off the event loop (reading rows, building lookup indexes), as the
// benchmarks wait for it.
class TBackgroundWork
{
public:
    static bool Idle();
    // Runs the event loop until the background work is done and its results are delivered.
    static void Settle();
};
