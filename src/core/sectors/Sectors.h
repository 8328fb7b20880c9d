#pragma once

#include "core/ordinary/ReassessmentYear.h"
#include "core/ordinary/ResidueRecord.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace ostrel {

class LocalStore;

// The sectors that review their residues (tSettori) and the acts by which
// each signs its review (tFirmeSettori): what may be signed, the lock a
// signed act puts on the sector's residues, its reopening on record. Every
// statement portable SQL with bound values, for the office store too.
namespace Sectors {

struct Sector {
    int code = 0;
    QString name;
    QString head;
    // "3 - Lavori pubblici (ROSSI MARIO)", the parts it has.
    QString label() const;
};
QList<Sector> list(LocalStore& store);
std::optional<Sector> find(LocalStore& store, int code);

// Adds the residues' sectors (CodResp) the table lacks, with the head the
// residues name, and fills a head left empty; names and heads typed are
// kept. Inside the caller's transaction, if any.
void fillFromResidues(LocalStore& store);
// The same from the residues' count by sector and head (trimmed) that the
// caller already holds, when the store holds just those residues.
using HeadCounts = QMap<int, QHash<QString, int>>;
void fillFromHeads(LocalStore& store, const HeadCounts& heads);

// Sets the name and/or the head of a known sector; throws EDatabaseError
// naming the sectors when the code is unknown, or a text too long.
void set(LocalStore& store, int code, const std::optional<QString>& name, const std::optional<QString>& head);

// Who records an act on this store: the system user (on the local store the
// finance office's officer is the account the program runs under).
QString officer();

struct Act {
    qint64 id = 0;
    int sector = 0;
    QString number;
    QDate date;
    QString sha256;
    QString residuesHash;
    QString user;
    QString recordedAt; // AAAA-MM-GG HH:MM:SS
    std::optional<qint64> replaces;
    QString reopenedAt;
    QString reopenedBy;
    QString reopenReason;
    bool reopened() const { return !reopenedAt.isEmpty(); }
    // "n. 12/2025 del 10/03/2025"
    QString reference() const;
};
// A sector's acts, oldest first.
QList<Act> acts(LocalStore& store, int sector);
std::optional<Act> act(LocalStore& store, qint64 id);
std::optional<Act> actByHash(LocalStore& store, const QString& sha256);
// The act that closes a sector: its last one, unless reopened.
std::optional<Act> closing(LocalStore& store, int sector);
// The closed sectors and their acts, by code.
QHash<int, Act> closedSectors(LocalStore& store);

// "Settore 3 chiuso il 10/03/2025 da mrossi (atto n. 12/2025 del 10/03/2025)."
QString closedText(const Act& act);
// Throws EDatabaseError when the sector is closed: its residues cannot change.
void refuseIfClosed(LocalStore& store, int sector);
// Throws EDatabaseError when any of the residues of these keys belongs to a
// closed sector, naming them (at most ten) and the sectors.
void refuseClosedKeys(LocalStore& store, const QList<ResidueKey>& keys);
// Throws EDatabaseError when any sector is closed: an import replaces every residue.
void refuseAnyClosed(LocalStore& store, const QString& what);

// What keeps a sector from signing, one line each: unknown sector, no
// residues, residues not reassessed, eliminations without their cause or
// motivation, residues of N-5 or older kept without a motivation. Empty
// when it may sign.
QStringList missing(LocalStore& store, const ReassessmentYear& year, int sector);

// SHA-256 (hex) of the residues' data and splits, of one sector or of all,
// amounts in cents: what an act or an auditor's sample was drawn from.
QString residuesHash(LocalStore& store, std::optional<int> sector = std::nullopt);

// The number the next act gets, taken from the store (the server's identity,
// the file's rowid) inside the caller's transaction, so that an act can print
// it before it is recorded.
qint64 nextActId(LocalStore& store);

// Records a signed act, inside the caller's transaction: it replaces the
// sector's last act, if any. Refused (EDatabaseError) while the sector is
// closed. `id` from nextActId(), or 0 to take one.
Act record(LocalStore& store, int sector, const QString& number, QDate date, const QString& sha256,
           const QString& residuesHash, qint64 id = 0);

// Reopens a closed sector with a reason, on its act; refused when the
// sector is not closed or the reason is empty.
Act reopen(LocalStore& store, int sector, const QString& reason);

// One sector's standing.
struct Standing {
    Sector sector;
    int residues = 0;
    int todo = 0;
    qint64 amountCents = 0;
    qint64 eliminatedCents = 0;
    qint64 reimputedCents = 0;
    qint64 keptCents = 0;
    qint64 todoCents = 0; // the remainders still to split
    int oldWithoutMotivation = 0;
    std::optional<Act> signedAct; // the act closing it
};
// Every sector of the table and of the residues, by code.
QList<Standing> standings(LocalStore& store, const ReassessmentYear& year);
// "Tutti i settori hanno firmato l'atto di ricognizione." or the ones that have not.
QString signingSummary(LocalStore& store, const ReassessmentYear& year);

} // namespace Sectors
} // namespace ostrel
