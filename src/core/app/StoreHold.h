#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace ostrel {

class LocalStore;
class StoreLockHold;

// The program's shared hold on its store for as long as it runs (a lock
// file beside a local store, an advisory lock on a server): ostrelctl
// refuses to import or restore under it. The program itself replaces the
// store's contents (an import, a restore from its own window) only while no
// other program holds it.
class StoreHold {
public:
    // No hold when the store cannot be reached: its error is told elsewhere.
    explicit StoreHold(LocalStore& store);
    ~StoreHold();

    // Runs f while this program is the only one holding the store, the
    // hold taken back after; throws EDatabaseError, f not run, when another
    // copy of the program has the store open. `exclusive` false lets f
    // take the exclusive hold itself (a restore does).
    void alone(const std::function<void()>& f, bool exclusive = true);

private:
    void take();

    LocalStore& m_store;
    std::unique_ptr<StoreLockHold> m_lock;
};

} // namespace ostrel
