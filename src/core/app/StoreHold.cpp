/*
 * Holds a shared program lock on the store from construction on. alone drops that hold, tries for
 * the exclusive one and runs the function. A scope guard then retakes the shared hold, whether the
 * function returns or throws. Destruction releases whatever hold remains through the owning
 * pointer.
 */
#include "StoreHold.h"

#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"

namespace ostrel {

StoreHold::StoreHold(LocalStore& store) : m_store(store)
{
    take();
}

StoreHold::~StoreHold() = default;

void StoreHold::take()
{
    // A store with no data source gets no hold and no lock attempt.
    if (m_store.dataSource().isEmpty())
        return;
    try {
        // A lock error leaves the program running without a hold instead of propagating.
        m_lock = m_store.tryLock(StoreLock::Program, false);
    } catch (const Error&) {
        m_lock.reset();
    }
}

void StoreHold::alone(const std::function<void()>& f, bool exclusive)
{
    m_lock.reset();
    // Shared again however f ends.
    struct TakeBack {
        StoreHold& hold;
        ~TakeBack() { hold.take(); }
    } takeBack{*this};
    std::unique_ptr<StoreLockHold> only = m_store.tryLock(StoreLock::Program, true);
    if (!only)
        throw EDatabaseError(QStringLiteral("L'archivio è aperto anche in un'altra copia del programma Ostrel "
                                            "(forse su un altro computer): chiuderla e ripetere. L'archivio "
                                            "non è stato modificato."));
    if (!exclusive)
        only.reset();
    f();
}

} // namespace ostrel
