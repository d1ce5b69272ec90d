#pragma once

#include <functional>

class QWidget;

// Calls `answer` with the first modal widget that appears within `timeoutMs` (polling every
// 10 ms from the event loop). Start it before the call that opens the box or modal window.
void WhenModalShown(std::function<void(QWidget *)> answer, int timeoutMs = 10000);
