#pragma once

#include <atomic>
#include <memory>

// What held is, ready to be written: copied first when a copy of the pointer shares it (read,
// perhaps, on another thread). Once no copy shares it any more, what was read through one, on
// whatever thread, happened before the write (the fence orders it after the copies' release).
template <class T> T &WritableCopy(std::shared_ptr<T> &held)
{
    if (held.use_count() != 1)
        held = std::make_shared<T>(*held);
    else
        std::atomic_thread_fence(std::memory_order_acquire);
    return *held;
}
