#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace ostrel {

class FileLock;

// One program a store on a PC: a second start on the store a copy already
// works on finds that copy. On Windows it brings the copy's window to the
// front; elsewhere it can only tell that the copy is there.
class RunningCopy {
public:
    explicit RunningCopy(const QString& storePath);
    ~RunningCopy();
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    // Brings the window of another copy on the store to the front (its
    // open dialog, if any); false when there is none or, off Windows, when
    // it cannot be brought forward.
    bool bringOtherToFront();
    // Another copy works on the store (known off Windows only).
    bool otherCopyRuns() const;
    // A later start on the store finds this window.
    void mark(QWidget* mainWindow);

private:
    QString m_key;
    std::unique_ptr<FileLock> m_lock;
    quintptr m_window = 0; // the marked window's system handle
};

} // namespace ostrel
