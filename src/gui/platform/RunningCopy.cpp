/*
 * Derives a key from the store's path and, off Windows, holds an exclusive lock file named by that
 * key for as long as this object lives. The Windows build instead marks the main window with the
 * key and looks for windows of other processes that carry it.
 */
#include "RunningCopy.h"

#include "core/platform/FileLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ostrel {

namespace {

QString keyOf(const QString& storePath)
{
    // The path is made absolute and cleaned, so relative and ".." spellings of one store give the
    // same key.
    QString path = QDir::cleanPath(QFileInfo(storePath).absoluteFilePath());
#ifdef Q_OS_WIN
    path = path.toLower(); // one file, however it is spelled
#endif
    // The key is the prefix plus the first 16 hex digits of the SHA-1 of the UTF-8 path, so every
    // copy opening the same file derives the same name.
    return QStringLiteral("OstrelStore-")
        + QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

} // namespace

RunningCopy::RunningCopy(const QString& storePath) : m_key(keyOf(storePath))
{
#ifndef Q_OS_WIN
    // Held while the program runs; the system drops it however it ends.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The runtime location can be empty; the temporary folder is used then.
    if (folder.isEmpty())
        folder = QDir::tempPath();
    m_lock = std::make_unique<FileLock>(QDir(folder).filePath(m_key + QStringLiteral(".lock")),
                                        FileLock::Mode::Exclusive);
#endif
}

#ifndef Q_OS_WIN
RunningCopy::~RunningCopy() = default;

bool RunningCopy::bringOtherToFront()
{
    return false;
}

bool RunningCopy::otherCopyRuns() const
{
    // Another copy is reported when this copy's lock is not held.
    return !m_lock->isLocked();
}

void RunningCopy::mark(QWidget*)
{
}
#endif

} // namespace ostrel
