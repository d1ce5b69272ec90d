#pragma once

#include <cstddef>

// What the process holds: resident pages (what the system sees) and bytes the heap has handed
// out (what the program asked for).
class TMemoryProbe
{
public:
    static std::size_t ResidentBytes();
    static std::size_t HeapBytes();
};
