#include "StoreHold.h"

#include "StoreCopies.h"

#include "core/platform/Errors.h"

#include <QDir>

namespace ostrel {

StoreHold::StoreHold(QString storePath) : m_path(StoreCopies::holdFile(storePath))
{
    if (!storePath.isEmpty())
        m_lock = std::make_unique<FileLock>(m_path, FileLock::Mode::Shared);
}

StoreHold::~StoreHold() = default;

void StoreHold::alone(const std::function<void()>& f, bool exclusive)
{
    m_lock.reset();
    // Shared again however f ends.
    struct TakeBack {
        StoreHold& hold;
        ~TakeBack() { hold.m_lock = std::make_unique<FileLock>(hold.m_path, FileLock::Mode::Shared); }
    } takeBack{*this};
    std::unique_ptr<FileLock> only = std::make_unique<FileLock>(m_path, FileLock::Mode::Exclusive);
    if (!only->isLocked())
        throw EDatabaseError(QStringLiteral("L'archivio è aperto anche in un'altra copia del programma Ostrel "
                                            "(forse su un altro computer): chiuderla e ripetere. L'archivio "
                                            "non è stato modificato."));
    if (!exclusive)
        only.reset();
    f();
}

} // namespace ostrel
