/*
 * Reads memory use from Linux's procfs and from glibc's allocator; the resident figure is 0 when
 * procfs cannot be read.
 */
#include "TMemoryProbe.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

std::size_t TMemoryProbe::ResidentBytes()
{
    std::FILE *file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    unsigned long size = 0;
    unsigned long resident = 0;
    const int read = std::fscanf(file, "%lu %lu", &size, &resident);
    std::fclose(file);
    return read == 2 ? std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE)) : 0;
}

std::size_t TMemoryProbe::HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    // Blocks mapped directly with mmap are counted in hblkhd, not in uordblks.
    return info.uordblks + info.hblkhd;
}
