#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ostrel {

class LocalStore;
class OperationFeedback;

// Copies of the store taken before its typed work is replaced, the last ten
// kept: of a local file in the work folder as dbOstrel-AAAAMMGG-HHMMSS.db,
// of a store on a server in a schema of its database, copia_AAAAMMGG_HHMMSS.
// A copy is named by its path or its schema.
namespace StoreCopies {

constexpr int kKept = 10;

// Copies the store, removes the copies beyond the last ten (never `keep`)
// and tells the feedback where the copy is; returns its name. Throws when
// the copy cannot be made, so that nothing is replaced without one.
QString make(LocalStore& store, OperationFeedback& feedback,
             const QDateTime& now = QDateTime::currentDateTime(), const QString& keep = QString());
// The same without telling, for an operation that copies under its write
// lock and tells (copyMessage) only once its change is committed.
QString copy(LocalStore& store, const QDateTime& now = QDateTime::currentDateTime(),
             const QString& keep = QString());
QString copyMessage(const QString& path);

// The copies in the work folder, oldest first.
QStringList list();
// The copies of this store, oldest first.
QStringList list(LocalStore& store);

// The file the program holds (shared) while it has the store open, so that
// a restore can tell it is in use.
QString holdFile(const QString& storePath);

// What a copy holds, for the list the program offers.
struct Copy {
    QString path;
    QDateTime made;
    int residues = 0;
    int registered = 0; // residues with typed work
    QString problem;    // why it cannot be restored; empty when it can
};
Copy describe(const QString& path);
Copy describe(LocalStore& store, const QString& copy);

// Puts a copy back into the store named by `store` (created when missing):
// refused while the program holds the store (unless `alone`: the caller
// holds it alone already), when `copy` is damaged, made by a newer version
// or not a store of this program. Exports on record in the store that the
// copy lacks are said and asked about (RestoreBeforeExports), and stay on
// record after it, so that no export is repeated unasked. A store holding
// typed work is copied first. Throws; EAbort on "No".
void restore(LocalStore& store, const QString& copy, OperationFeedback& feedback, bool alone = false);

} // namespace StoreCopies
} // namespace ostrel
