#pragma once

#include "core/platform/FileLock.h"

#include <QString>
#include <functional>
#include <memory>

namespace ostrel {

// The program's shared hold on its store (StoreCopies::holdFile) for as
// long as it runs: ostrelctl refuses to import or restore under it. The
// program itself replaces the store's contents (an import, a restore from
// its own window) only while no other program holds it.
class StoreHold {
public:
    explicit StoreHold(QString storePath);
    ~StoreHold();

    // Runs f while this program is the only one holding the store, the
    // hold taken back after; throws EDatabaseError, f not run, when another
    // copy of the program has the store open. `exclusive` false lets f
    // take the exclusive hold itself (a restore does).
    void alone(const std::function<void()>& f, bool exclusive = true);

private:
    QString m_path;
    std::unique_ptr<FileLock> m_lock;
};

} // namespace ostrel
