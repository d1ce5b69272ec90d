/*
 * Holds one shared handler with its thread and a depth of open waits; the handler is called as the
 * depth leaves zero and as it returns there.
 */
#include "platform/db/connection/TDBScreen.h"

#include <thread>

namespace {

struct TWaitState
{
    TDBScreen::WaitHandler handler;
    std::thread::id thread;
    int depth = 0;
};

TWaitState &State()
{
    static TWaitState state;
    return state;
}

} // namespace

void TDBScreen::SetWaitHandler(WaitHandler handler)
{
    State().handler = std::move(handler);
    State().thread = std::this_thread::get_id();
}

TDBScreen::Wait::Wait()
{
    TWaitState &state = State();
    if (!state.handler || state.thread != std::this_thread::get_id())
        return;
    // Marks this wait as counted, so its destructor lowers the depth only if it raised it.
    m_shown = true;
    if (state.depth++ == 0)
        state.handler(true);
}

TDBScreen::Wait::~Wait()
{
    TWaitState &state = State();
    if (m_shown && --state.depth == 0 && state.handler)
        state.handler(false);
}
