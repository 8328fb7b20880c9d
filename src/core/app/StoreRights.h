#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel {

class LocalStore;

// The three kinds of officer of a store on a server; on a local file the one
// officer is the system user, of the finance office.
enum class OfficerKind { Finance, Sector, Auditor };

// Who is working on the store and what they may see.
struct Officer {
    QString user;
    OfficerKind kind = OfficerKind::Finance;
    // A sector officer's sectors, ascending.
    QList<int> sectors;

    bool seesSector(int code) const { return kind != OfficerKind::Sector || sectors.contains(code); }
    // "ragioneria", "funzionario di settore", "revisore".
    QString kindText() const;
};

// What an officer may do, told before the server refuses it with less
// clear words; the server's grants and Row Level Security are what holds.
namespace StoreRights {

enum class Task {
    Import,      // a re-import, of either file
    Export,      // the text and database exports
    Restore,     // a copy of the store put back
    Reopen,      // a signed sector reopened
    Rights,      // officers granted and revoked
    Summary,     // the sectors' summary (Riepilogo) and the auditor's sample
    EditSectors, // names and heads of the sectors, funds, the authority
    Write,       // any registration
};

// The officer connected to the store. Throws EDatabaseError when the role
// has no rights on it.
Officer current(LocalStore& store);

// Why `officer` may not do `task`, in Italian; empty when it may.
QString refusal(const Officer& officer, Task task);
// Why `officer` may not sign the act of `sector`; empty when it may.
QString signRefusal(const Officer& officer, int sector);
// Throw EDatabaseError with the refusal, if any.
void require(const Officer& officer, Task task);
void requireSign(const Officer& officer, int sector);

// The kind by its name in the commands: finanza|finance, settore|sector,
// revisore|auditor; false when unknown.
bool kindFromText(const QString& text, OfficerKind* kind);
QString kindCode(OfficerKind kind); // "finanza", "settore", "revisore"

// An officer granted on a store on a server, as tFunzionari keeps it.
struct Granted {
    QString user;
    OfficerKind kind = OfficerKind::Finance;
    QList<int> sectors;
};
// Every officer granted, by name; empty on a local file.
QList<Granted> officers(LocalStore& store);
// The officers granted a sector ("mrossi, lbianchi"), for the sectors' window.
QStringList officersOf(LocalStore& store, int sector);

// Gives `user` the rights of `kind` (with its sectors) in place of any it
// had; with `create` the login role is made first, without a password
// (the server's administrator gives it one, or its authentication needs
// none). Run by the owner or the finance office. Throws EDatabaseError.
void grant(LocalStore& store, const QString& user, OfficerKind kind, const QList<int>& sectors, bool create);
// Takes every right on the store from `user`; false when it had none.
bool revoke(LocalStore& store, const QString& user);

} // namespace StoreRights
} // namespace ostrel
