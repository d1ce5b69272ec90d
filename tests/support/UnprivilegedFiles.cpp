/*
 * Switches the thread's file-system user away from root and back again.
 */
#include "support/UnprivilegedFiles.h"

#include <sys/fsuid.h>
#include <unistd.h>

namespace {
constexpr uid_t Nobody = 65534;
}

UnprivilegedFiles::UnprivilegedFiles()
{
    if (geteuid() != 0)
        return;
    setfsuid(Nobody);
    m_switched = true;
    // An id of -1 is invalid, so this call changes nothing.
    m_ok = setfsuid(uid_t(-1)) == int(Nobody);   // setfsuid answers with the current one
}

UnprivilegedFiles::~UnprivilegedFiles()
{
    if (m_switched)
        setfsuid(0);
}
