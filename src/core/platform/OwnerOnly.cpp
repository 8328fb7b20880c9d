/*
 * Keeps private files owner-only on Unix-like systems. Existing files lose their group and other
 * bits, and new files are created with owner read and write only. On Windows both functions leave
 * access to the system.
 */
#include "OwnerOnly.h"

#include <QFileInfo>

namespace ostrel::OwnerOnly {

bool restrict(const QString& path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return true;
#else
    const QFileDevice::Permissions wider = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    const QFileDevice::Permissions now = QFile::permissions(path);
    // With nothing to take away, no change is attempted, so a file owned by someone else also
    // passes.
    if (!(now & wider))
        return true;
    // The user's own bits as they are; Qt reports them twice (owner and user).
    return QFile::setPermissions(path, now & ~wider);
#endif
}

bool open(QFile& file, QIODevice::OpenMode mode)
{
#ifdef Q_OS_WIN
    return file.open(mode);
#else
    // An existing file is narrowed before opening; if that is refused, the file is not opened at
    // all.
    if (QFileInfo::exists(file.fileName()) && !restrict(file.fileName()))
        return false;
    return file.open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

} // namespace ostrel::OwnerOnly
