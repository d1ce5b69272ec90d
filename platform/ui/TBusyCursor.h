#pragma once

#include <QCursor>

// The busy cursor while the program waits for the database. Qt's cursor belongs to the
// window's thread, which is held in the driver's call for the whole wait: the cursor is put up
// when the wait begins and taken down when it ends, both on that thread.
class TBusyCursor
{
public:
    TBusyCursor() = default;
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;

    // On the window's thread: a wait begins; a wait ends, and the cursor is as it was before.
    void Begin();
    void End();
    // Whether the busy cursor shows now.
    bool Shown() const { return m_shown; }

private:
    const QCursor m_cursor{Qt::WaitCursor};
    bool m_shown = false;
};
