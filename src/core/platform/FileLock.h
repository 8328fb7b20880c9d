#pragma once

#include <QString>

namespace ostrel {

// An advisory lock on a file, taken at once or not at all, that the system
// drops when its holder ends however it ends (a kill too): any number of
// shared holders, or one exclusive holder. The file is created when
// missing and left in place.
class FileLock {
public:
    enum class Mode { Shared, Exclusive };

    FileLock(const QString& path, Mode mode);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isLocked() const { return m_locked; }

private:
    bool m_locked = false;
#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace ostrel
