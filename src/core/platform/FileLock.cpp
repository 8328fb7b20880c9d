#include "FileLock.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace ostrel {

#ifdef Q_OS_WIN

FileLock::FileLock(const QString& path, Mode mode)
{
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()),
                                GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    m_handle = handle;
    OVERLAPPED at = {};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == Mode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    m_locked = LockFileEx(handle, flags, 0, 1, 0, &at) != 0;
}

FileLock::~FileLock()
{
    // Closing the handle drops the lock.
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
}

#else

FileLock::FileLock(const QString& path, Mode mode)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    // flock, not fcntl: its locks belong to each opening, not to the
    // process, so two holders in one process exclude each other as well.
    m_locked = ::flock(m_fd, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

#endif

} // namespace ostrel
