#pragma once

#include <functional>

class QObject;

// Work of the data layer off the event loop (building a lookup index), on Qt's global thread
// pool. A task must not touch objects of the event loop's thread: it gets what it reads (a
// snapshot of rows) and hands back what it made through state it shares with its owner.
class TBackgroundTasks
{
public:
    static void Run(std::function<void()> task);
    // The same for work nobody waits for (building a lookup order): below the window's thread,
    // on fewer threads than the machine has cores.
    static void RunLow(std::function<void()> task);
    // Runs task off the event loop, then deliver on the thread of context once it is done
    // (not at all once context is gone).
    static void RunThen(std::function<void()> task, QObject *context, std::function<void()> deliver);
    // Whether no task runs or waits, and every delivery is made.
    static bool Idle();
    // Waits until every task has ended (tasks held back are not waited for).
    static void WaitForAll();

    // Runs part(0) .. part(parts - 1) at once, on free threads of the pool where there are,
    // the rest here, and returns when all are done (a search going through many rows).
    static void RunParts(int parts, const std::function<void(int)> &part);
    // Gives memory that tasks freed back to the system (the allocator keeps it otherwise).
    static void ReleaseFreedMemory();

    // Tests: while held, tasks wait instead of starting, so that what happens before a task
    // ends can be seen; releasing starts them.
    static void Hold(bool held);
};
