#pragma once

// While it lives, file permissions hold for this thread even when the tests run as root: the
// thread's file-system user becomes "nobody" (setfsuid), which also drops the capabilities that
// let root read and write any file. Without root it does nothing. Folders the thread must reach
// meanwhile need to be open to others (mode 0755 or so).
class UnprivilegedFiles
{
public:
    UnprivilegedFiles();
    ~UnprivilegedFiles();
    UnprivilegedFiles(const UnprivilegedFiles &) = delete;
    UnprivilegedFiles &operator=(const UnprivilegedFiles &) = delete;

    // Whether permissions now hold (always so without root).
    bool ok() const { return m_ok; }

private:
    bool m_switched = false;
    bool m_ok = true;
};
