#pragma once

#include <functional>

// Work of the data layer off the event loop (building a lookup index), on Qt's global thread
// pool. A task must not touch objects of the event loop's thread: it gets what it reads (a
// snapshot of rows) and hands back what it made through state it shares with its owner.
class TBackgroundTasks
{
public:
    static void Run(std::function<void()> task);
    // Whether no task runs or waits.
    static bool Idle();
    // Waits until every task has ended (tasks held back are not waited for).
    static void WaitForAll();

    // Tests: while held, tasks wait instead of starting, so that what happens before a task
    // ends can be seen; releasing starts them.
    static void Hold(bool held);
};
