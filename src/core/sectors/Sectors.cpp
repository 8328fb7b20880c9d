/*
 * Keeps the sectors table (tSettori) and the sectors' signed acts (tFirmeSettori), and decides
 * from those acts which sectors are closed to changes. Acts are read through actsWhere and actOf,
 * which share kActColumns' column order. A sector's closing act is its newest act by Id, unless
 * that act was reopened; closing and closedSectors both apply this rule. The refuse functions
 * throw EDatabaseError before a caller writes, and record and reopen add and mark acts. missing
 * and standings build their SQL from the shared fragments reassessed, nonZero and blank, and every
 * amount is turned into whole cents with cents so that totals and hashes do not depend on
 * floating-point sums.
 */
#include "Sectors.h"

#include "core/app/ResidueKind.h"
#include "core/app/StoreRights.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/platform/SessionIdentity.h"
#include "core/platform/Money.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QMap>

#include <QSet>

#include <algorithm>
#include <cmath>

namespace ostrel::Sectors {

namespace {

// Longest sector name or head in characters: set refuses longer text, and fillFromHeads cuts a
// head drawn from residues to this length.
constexpr int kMaxText = 255;
// Longest reopening reason in characters, checked after trimming.
constexpr int kMaxReason = 1000;

// NULL counts as zero; anything else is multiplied by 100 and rounded to the nearest cent, so
// 12.34 gives 1234 and -0.004 gives 0.
qint64 cents(const QVariant& value)
{
    return value.isNull() ? 0 : std::llround(value.toDouble() * 100.0);
}

// SQL condition that is true for NULL, empty or spaces-only text; the column name is spliced into
// the statement, not bound, so it must be a fixed column name.
QString blank(const QString& column)
{
    return QStringLiteral("TRIM(COALESCE(%1, '')) = ''").arg(column);
}

// Counts a magnitude under half a cent as zero, matching the rounding in cents: 0.004 is false,
// 0.005 is true.
QString nonZero(const QString& column)
{
    return QStringLiteral("ABS(COALESCE(%1, 0)) >= 0.005").arg(column);
}

// residuesHash hashes the parts in this order and reassessed checks each of them, so changing the
// list or its order changes every hash.
const QStringList kParts = {QStringLiteral("ResEliminato"), QStringLiteral("ResAnno1"), QStringLiteral("ResAnno2"),
                            QStringLiteral("ResAnno3"),     QStringLiteral("ResOltre"), QStringLiteral("ResMantenuto")};

// The main window's rule: the remainder reads zero and a part holds an amount.
QString reassessed()
{
    // A residue counts as reassessed when its remainder Importo rounds to zero and at least one
    // part is not exactly zero. Importo 0 with ResMantenuto 100 passes; Importo 0 with every part
    // 0 does not.
    QStringList assigned;
    for (const QString& part : kParts)
        assigned.append(QStringLiteral("COALESCE(%1, 0) <> 0").arg(part));
    return QStringLiteral("(ABS(COALESCE(Importo, 0)) < 0.005 AND (%1))").arg(assigned.join(QStringLiteral(" OR ")));
}

// Reads only the first ten characters as an ISO date, so "2025-03-10 14:00:00" gives "10/03/2025";
// text that does not parse is returned unchanged.
QString italianDate(const QString& stamp)
{
    const QDate d = QDate::fromString(stamp.left(10), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : stamp;
}

// Local time, in the same text format as the act's Data and Riaperto columns.
QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// actOf reads these columns by position, 0 to 11, so this order and actOf's indexes must change
// together.
const QString kActColumns = QStringLiteral(
    "Id, Settore, NumeroAtto, DataAtto, Impronta, ImprontaResidui, Utente, Data, Sostituisce, Riaperto, "
    "RiapertoDa, MotivoRiapertura");

// replaces is left empty when Sostituisce is NULL, which is the case for a sector's first act.
Act actOf(const StoreRows& q)
{
    Act a;
    a.id = q.value(0).toLongLong();
    a.sector = q.value(1).toInt();
    a.number = q.value(2).toString();
    a.date = QDate::fromString(q.value(3).toString(), Qt::ISODate);
    a.sha256 = q.value(4).toString();
    a.residuesHash = q.value(5).toString();
    a.user = q.value(6).toString();
    a.recordedAt = q.value(7).toString();
    if (!q.value(8).isNull())
        a.replaces = q.value(8).toLongLong();
    a.reopenedAt = q.value(9).toString();
    a.reopenedBy = q.value(10).toString();
    a.reopenReason = q.value(11).toString();
    return a;
}

// The WHERE fragment is spliced in and its values are bound. Ordering by Id puts the newest act
// last, which closing, actByHash and record rely on.
QList<Act> actsWhere(LocalStore& store, const QString& where, const QVariantList& values)
{
    QList<Act> result;
    StoreRows q = store.exec(QStringLiteral("SELECT %1 FROM tFirmeSettori WHERE %2 ORDER BY Id").arg(kActColumns, where),
                             values);
    while (q.next())
        result.append(actOf(q));
    return result;
}

// Any kind code other than "E" reads as uscita, and a sub of 0 or less is left out: "uscita
// 2021/123 - 2", or "entrata 2021/123" with sub 0.
QString residueText(const QString& kindCode, const QVariant& anno, const QVariant& numero, const QVariant& sub)
{
    QString text = QStringLiteral("%1 %2/%3").arg(kindCode == u"E" ? QStringLiteral("entrata") : QStringLiteral("uscita"),
                                                   anno.toString(), numero.toString().trimmed());
    if (sub.toInt() > 0)
        text += QStringLiteral(" - %1").arg(sub.toInt());
    return text;
}

} // namespace

// The name and head are trimmed, and each is left out when blank, so a sector with neither shows
// just its code.
QString Sector::label() const
{
    QString text = QString::number(code);
    if (!name.trimmed().isEmpty())
        text += QStringLiteral(" - ") + name.trimmed();
    if (!head.trimmed().isEmpty())
        text += QStringLiteral(" (%1)").arg(head.trimmed());
    return text;
}

// Ordered by code, so messages that list codes come out in ascending order.
QList<Sector> list(LocalStore& store)
{
    QList<Sector> result;
    StoreRows q = store.exec(QStringLiteral("SELECT Codice, Nome, Responsabile FROM tSettori ORDER BY Codice"));
    while (q.next())
        result.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()});
    return result;
}

std::optional<Sector> find(LocalStore& store, int code)
{
    StoreRows q = store.exec(QStringLiteral("SELECT Codice, Nome, Responsabile FROM tSettori WHERE Codice = ?"), {code});
    if (!q.next())
        return std::nullopt;
    return Sector{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()};
}

// Both kinds add into one map, so a sector's counts for the same head sum over its revenue and
// expense residues.
void fillFromResidues(LocalStore& store)
{
    // The head of a sector: the one its residues name most often, the
    // first in order on a tie.
    HeadCounts heads;
    for (const ResidueKind kind : ResidueKind::both()) {
        StoreRows q = store.exec(QStringLiteral("SELECT CodResp, TRIM(COALESCE(Responsabile, '')), COUNT(*) FROM %1 "
                                                "WHERE CodResp IS NOT NULL GROUP BY CodResp, TRIM(COALESCE(Responsabile, ''))")
                                     .arg(kind.table()));
        while (q.next())
            heads[q.value(0).toInt()][q.value(1).toString()] += q.value(2).toInt();
    }
    fillFromHeads(store, heads);
}

// For each sector, picks the non-empty head with the highest count; a tie goes to the smaller
// string. For example, {"ROSSI":3, "BIANCHI":3, "":5} picks "BIANCHI".
void fillFromHeads(LocalStore& store, const HeadCounts& heads)
{
    for (auto it = heads.cbegin(); it != heads.cend(); ++it) {
        QString head;
        int most = 0;
        for (auto h = it->cbegin(); h != it->cend(); ++h)
            if (!h.key().isEmpty() && (h.value() > most || (h.value() == most && h.key() < head))) {
                head = h.key();
                most = h.value();
            }
        // An empty QString-typed variant binds as NULL, so a sector whose residues name no head is
        // added without one.
        const QVariant headValue = head.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(head.left(kMaxText));
        // Inserts only a code the table lacks, so names and heads already stored are left
        // untouched.
        store.exec(QStringLiteral("INSERT INTO tSettori (Codice, Nome, Responsabile) SELECT ?, NULL, ? "
                                  "WHERE NOT EXISTS (SELECT 1 FROM tSettori WHERE Codice = ?)"),
                   {it.key(), headValue, it.key()});
        // Fills the head only where the stored one is blank, so a head typed by hand wins over the
        // one counted from residues.
        if (!head.isEmpty())
            store.exec(QStringLiteral("UPDATE tSettori SET Responsabile = ? WHERE Codice = ? AND %1")
                           .arg(blank(QStringLiteral("Responsabile"))),
                       {head.left(kMaxText), it.key()});
    }
}

// The right is checked first, then the code's existence; the error lists the known codes, or says
// there are none yet.
void set(LocalStore& store, int code, const std::optional<QString>& name, const std::optional<QString>& head)
{
    StoreRights::require(StoreRights::current(store), StoreRights::Task::EditSectors);
    if (!find(store, code)) {
        QStringList known;
        for (const Sector& s : list(store))
            known.append(QString::number(s.code));
        throw EDatabaseError(QStringLiteral("Il settore %1 non c'è nell'archivio. %2")
                                 .arg(code)
                                 .arg(known.isEmpty() ? QStringLiteral("L'archivio non ha settori: importare prima i residui.")
                                                      : QStringLiteral("I settori sono: %1.").arg(known.join(u", "))));
    }
    // Both lengths are checked on trimmed text before any update, so a head that is too long also
    // leaves the name unchanged.
    for (const auto& [value, what] : {std::pair{name, QStringLiteral("nome")}, std::pair{head, QStringLiteral("responsabile")}})
        if (value && value->trimmed().size() > kMaxText)
            throw EDatabaseError(QStringLiteral("Il %1 del settore %2 è lungo %3 caratteri: al massimo %4.")
                                     .arg(what)
                                     .arg(code)
                                     .arg(value->trimmed().size())
                                     .arg(kMaxText));
    // Blank text stores NULL, which clears the field; an argument left as nullopt leaves its
    // column as it is.
    const auto valueOf = [](const QString& text) {
        return text.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text.trimmed());
    };
    if (name)
        store.exec(QStringLiteral("UPDATE tSettori SET Nome = ? WHERE Codice = ?"), {valueOf(*name), code});
    if (head)
        store.exec(QStringLiteral("UPDATE tSettori SET Responsabile = ? WHERE Codice = ?"), {valueOf(*head), code});
}

QString officer()
{
    return officerName();
}

// Uses the act number as given and the act date in Italian order, as in "n. 12/2025 del
// 10/03/2025".
QString Act::reference() const
{
    return QStringLiteral("n. %1 del %2").arg(number, date.toString(QStringLiteral("dd/MM/yyyy")));
}

QList<Act> acts(LocalStore& store, int sector)
{
    return actsWhere(store, QStringLiteral("Settore = ?"), {sector});
}

std::optional<Act> act(LocalStore& store, qint64 id)
{
    const QList<Act> found = actsWhere(store, QStringLiteral("Id = ?"), {id});
    return found.isEmpty() ? std::nullopt : std::optional<Act>(found.first());
}

// The hash is matched in lowercase because record stores it that way; when several acts share a
// hash, the newest one is returned.
std::optional<Act> actByHash(LocalStore& store, const QString& sha256)
{
    const QList<Act> found = actsWhere(store, QStringLiteral("Impronta = ?"), {sha256.toLower()});
    return found.isEmpty() ? std::nullopt : std::optional<Act>(found.last());
}

// Only the newest act matters: an older act that was reopened does not open a sector whose later
// act stands, and a reopened newest act leaves the sector open.
std::optional<Act> closing(LocalStore& store, int sector)
{
    const QList<Act> all = acts(store, sector);
    if (all.isEmpty() || all.last().reopened())
        return std::nullopt;
    return all.last();
}

// One pass in Id order: insert overwrites, so each sector keeps its newest act, and the sectors
// whose newest act was reopened are then dropped. This is the same rule as closing, applied to all
// sectors at once.
QHash<int, Act> closedSectors(LocalStore& store)
{
    QHash<int, Act> last;
    StoreRows q = store.exec(QStringLiteral("SELECT %1 FROM tFirmeSettori ORDER BY Id").arg(kActColumns));
    while (q.next()) {
        const Act a = actOf(q);
        last.insert(a.sector, a);
    }
    // erase returns the next iterator, so the loop advances only when it keeps an entry.
    for (auto it = last.begin(); it != last.end();)
        it = it->reopened() ? last.erase(it) : std::next(it);
    return last;
}

QString closedText(const Act& act)
{
    return QStringLiteral("Settore %1 chiuso il %2 da %3 (atto %4).")
        .arg(act.sector)
        .arg(italianDate(act.recordedAt), act.user, act.reference());
}

void refuseIfClosed(LocalStore& store, int sector)
{
    if (const auto act = closing(store, sector))
        throw EDatabaseError(closedText(*act) + QStringLiteral(" I suoi residui non si possono modificare finché "
                                                               "la ragioneria non lo riapre."));
}

// Scans every residue that has a sector and keeps those whose trimmed key was asked for and whose
// sector is closed. It counts all of them but names only the first ten, so 13 matches give ten
// labels and " e altri 3".
void refuseClosedKeys(LocalStore& store, const QList<ResidueKey>& keys)
{
    const QHash<int, Act> closed = closedSectors(store);
    if (closed.isEmpty() || keys.isEmpty())
        return;
    QSet<ResidueKey> wanted(keys.begin(), keys.end());
    QStringList lines;
    // A QMap, so the closed sectors are named in ascending code order.
    QMap<int, int> bySector;
    for (const ResidueKind kind : ResidueKind::both()) {
        StoreRows q = store.exec(QStringLiteral("SELECT Anno, Numero, Sub, CodResp FROM %1 WHERE CodResp IS NOT NULL "
                                                "ORDER BY Anno, Numero, Sub, Id")
                                     .arg(kind.table()));
        while (q.next()) {
            const int sector = q.value(3).toInt();
            if (!closed.contains(sector))
                continue;
            const ResidueKey key{kind, q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toInt()};
            if (!wanted.contains(key))
                continue;
            ++bySector[sector];
            if (lines.size() < 10)
                lines.append(key.label());
        }
    }
    if (bySector.isEmpty())
        return;
    QStringList sectors;
    for (auto it = bySector.cbegin(); it != bySector.cend(); ++it)
        sectors.append(closedText(closed.value(it.key())));
    int total = 0;
    for (int n : bySector)
        total += n;
    throw EDatabaseError(QStringLiteral("%1 %2 %3 di settori chiusi: %4%5. Nessun dato è stato modificato.")
                             .arg(sectors.join(u' '))
                             .arg(total)
                             .arg(total == 1 ? QStringLiteral("residuo è") : QStringLiteral("residui sono"))
                             .arg(lines.join(QStringLiteral(", ")),
                                  total > lines.size() ? QStringLiteral(" e altri %1").arg(total - lines.size())
                                                       : QString()));
}

// Returns early when tFirmeSettori reports no columns; otherwise sorts the closed codes so the
// message lists them in a stable order.
void refuseAnyClosed(LocalStore& store, const QString& what)
{
    if (store.tableColumns(QStringLiteral("tFirmeSettori")).isEmpty())
        return;
    const QHash<int, Act> closed = closedSectors(store);
    if (closed.isEmpty())
        return;
    QList<int> codes = closed.keys();
    std::sort(codes.begin(), codes.end());
    QStringList texts;
    for (int code : codes)
        texts.append(closedText(closed.value(code)));
    throw EDatabaseError(QStringLiteral("%1 %2 sostituirebbe i residui di settori chiusi: la ragioneria li riapra "
                                        "prima (ostrelctl reopen). Nessun dato è stato modificato.")
                             .arg(texts.join(u' '), what));
}

// Returns a single line when the sector is unknown; otherwise it checks every residue of the
// sector, of both kinds, and may add several lines for one residue.
QStringList missing(LocalStore& store, const ReassessmentYear& year, int sector)
{
    if (!find(store, sector))
        return {QStringLiteral("il settore %1 non c'è nell'archivio").arg(sector)};
    QStringList result;
    int residues = 0;
    for (const ResidueKind kind : ResidueKind::both()) {
        // One row per residue with four 0/1 flags: not reassessed, elimination without a cause,
        // elimination without a motivation, and old kept amount without a motivation. The bound
        // values follow the placeholders' order: the age limit first, then the sector.
        StoreRows q = store.exec(
            QStringLiteral("SELECT Anno, Numero, Sub, "
                           "CASE WHEN %1 THEN 0 ELSE 1 END, "
                           "CASE WHEN %2 AND %3 THEN 1 ELSE 0 END, "
                           "CASE WHEN %2 AND %4 THEN 1 ELSE 0 END, "
                           "CASE WHEN %5 AND Anno <= ? AND %4 THEN 1 ELSE 0 END, Importo "
                           "FROM %6 WHERE CodResp = ? ORDER BY Anno, Numero, Sub, Id")
                .arg(reassessed(), nonZero(QStringLiteral("ResEliminato")), blank(QStringLiteral("Causa")),
                     blank(QStringLiteral("Motivazione")), nonZero(QStringLiteral("ResMantenuto")), kind.table()),
            {year.residuesYear() - 5, sector});
        while (q.next()) {
            ++residues;
            const QString label = residueText(kind.code(), q.value(0), q.value(1), q.value(2));
            // The message depends on what is left: no remainder means no part was assigned,
            // otherwise it shows the amount still to split.
            if (q.value(3).toInt() == 1) {
                const qint64 left = cents(q.value(7));
                result.append(left == 0 ? QStringLiteral("%1: non riaccertato (nessuna parte assegnata)").arg(label)
                                        : QStringLiteral("%1: non riaccertato (da ripartire %2)")
                                              .arg(label, formatAmount(double(left) / 100.0)));
            }
            if (q.value(4).toInt() == 1)
                result.append(QStringLiteral("%1: eliminazione senza causa").arg(label));
            if (q.value(5).toInt() == 1)
                result.append(QStringLiteral("%1: eliminazione senza motivazione").arg(label));
            // With residuesYear() of 2024 the limit is 2019, so a kept amount from 2019 or earlier
            // needs a motivation.
            if (q.value(6).toInt() == 1)
                result.append(QStringLiteral("%1: mantenuto da più di cinque anni senza motivazione").arg(label));
        }
    }
    // A sector with no residues cannot sign, because this line keeps the list from being empty.
    if (residues == 0)
        result.append(QStringLiteral("il settore %1 non ha residui").arg(sector));
    return result;
}

// Each row is hashed as the kind code, then CodResp, Anno, Numero, Sub, Cap and Art as trimmed
// text, then ImportoBak, Importo and the six parts in cents, then Causa, Motivazione and Dubbio (0
// for expenses). Rows are ordered, so a change in any value or in row order gives a different
// hash.
QString residuesHash(LocalStore& store, std::optional<int> sector)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const ResidueKind kind : ResidueKind::both()) {
        const bool revenue = kind.isRevenue();
        StoreRows q = store.exec(
            QStringLiteral("SELECT CodResp, Anno, Numero, Sub, Cap, Art, ImportoBak, Importo, %1, Causa, Motivazione, %2 "
                           "FROM %3 %4 ORDER BY Anno, Numero, Sub, Id")
                .arg(kParts.join(QStringLiteral(", ")), revenue ? QStringLiteral("Dubbio") : QStringLiteral("0"),
                     kind.table(), sector ? QStringLiteral("WHERE CodResp = ?") : QString()),
            sector ? QVariantList{*sector} : QVariantList{});
        while (q.next()) {
            QStringList fields{kind.code()};
            for (int c = 0; c < 6; ++c)
                fields.append(q.value(c).toString().trimmed());
            // With six parts this covers columns 6 to 13: ImportoBak, Importo and the parts.
            for (int c = 6; c < 8 + int(kParts.size()); ++c)
                fields.append(QString::number(cents(q.value(c))));
            const int after = 8 + int(kParts.size());
            fields.append(q.value(after).toString().trimmed());
            fields.append(q.value(after + 1).toString().trimmed());
            fields.append(QString::number(q.value(after + 2).toInt()));
            // Fields apart by a unit separator, which no typed text holds.
            hash.addData(fields.join(QChar(0x1f)).toUtf8());
            hash.addData("\n");
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}

// On the server this calls nextval on the table's sequence, which advances it, so a number taken
// but never recorded is skipped. On a file it takes the largest rowid plus one.
qint64 nextActId(LocalStore& store)
{
    // On a file the writer holds it alone, and its next rowid is the one
    // after the largest.
    StoreRows next = store.exec(store.isServer()
                                    ? QStringLiteral("SELECT nextval(pg_get_serial_sequence('tfirmesettori', 'id'))")
                                    : QStringLiteral("SELECT COALESCE(MAX(rowid), 0) + 1 FROM tFirmeSettori"));
    // The query always returns one row, so its result is read without checking.
    next.next();
    return next.value(0).toLongLong();
}

Act record(LocalStore& store, int sector, const QString& number, QDate date, const QString& sha256,
           const QString& residuesHash, qint64 id)
{
    // The order matters: the right to sign, then the closed check, then the read of the earlier
    // acts. Once the closed check passes, the sector's last act, if any, has been reopened, and
    // the new act replaces it.
    const Officer signer = StoreRights::current(store);
    StoreRights::requireSign(signer, sector);
    refuseIfClosed(store, sector);
    const QList<Act> before = acts(store, sector);
    if (id == 0)
        id = nextActId(store);
    const QVariant replaces = before.isEmpty() ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(before.last().id);
    // The hash is stored in lowercase so that actByHash finds it whatever case the caller used.
    store.exec(QStringLiteral("INSERT INTO tFirmeSettori (Id, Settore, NumeroAtto, DataAtto, Impronta, "
                              "ImprontaResidui, Utente, Data, Sostituisce) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {id, sector, number, date.toString(Qt::ISODate), sha256.toLower(), residuesHash, signer.user, now(),
                replaces});
    // Reads the act back so the caller gets the stored time and user.
    return *act(store, id);
}

Act reopen(LocalStore& store, int sector, const QString& reason)
{
    // The reason is checked before the rights, so an empty or over-long reason is refused without
    // looking at the user.
    const QString why = reason.trimmed();
    if (why.isEmpty())
        throw EDatabaseError(QStringLiteral("La riapertura del settore %1 va motivata (--reason).").arg(sector));
    if (why.size() > kMaxReason)
        throw EDatabaseError(QStringLiteral("Il motivo della riapertura è lungo %1 caratteri: al massimo %2.")
                                 .arg(why.size())
                                 .arg(kMaxReason));
    const Officer who = StoreRights::current(store);
    StoreRights::require(who, StoreRights::Task::Reopen);
    // The transaction and the write lock come before closing is read, so the check and the update
    // see the same acts; the Riaperto IS NULL condition also keeps an earlier reopening from being
    // overwritten.
    StoreTransaction transaction(store);
    store.lockForWrite({QStringLiteral("tFirmeSettori")});
    const auto closed = closing(store, sector);
    if (!closed)
        throw EDatabaseError(QStringLiteral("Il settore %1 non è chiuso: non c'è nulla da riaprire.").arg(sector));
    store.exec(QStringLiteral("UPDATE tFirmeSettori SET Riaperto = ?, RiapertoDa = ?, MotivoRiapertura = ? "
                              "WHERE Id = ? AND Riaperto IS NULL"),
               {now(), who.user, why, closed->id});
    transaction.commit();
    // Read back after the commit, so the result carries the stored reopening time and user.
    return *act(store, closed->id);
}

QList<Standing> standings(LocalStore& store, const ReassessmentYear& year)
{
    // Seeded from tSettori so sectors without residues appear with zero totals. A code found only
    // in residues gets an entry with an empty name, and its code is set from the query.
    QMap<int, Standing> by;
    for (const Sector& s : list(store))
        by[s.code].sector = s;
    for (const ResidueKind kind : ResidueKind::both()) {
        // Per sector: the residue count, the residues not reassessed, the original amounts, the
        // parts eliminated, reimputed and kept, the remainders of the residues not reassessed, and
        // the old kept residues without a motivation. The sums of both kinds add together.
        StoreRows q = store.exec(
            QStringLiteral("SELECT CodResp, COUNT(*), SUM(CASE WHEN %1 THEN 0 ELSE 1 END), "
                           "SUM(COALESCE(ImportoBak, 0)), SUM(COALESCE(ResEliminato, 0)), "
                           "SUM(COALESCE(ResAnno1, 0) + COALESCE(ResAnno2, 0) + COALESCE(ResAnno3, 0) + COALESCE(ResOltre, 0)), "
                           "SUM(COALESCE(ResMantenuto, 0)), "
                           "SUM(CASE WHEN %1 THEN 0 ELSE COALESCE(Importo, 0) END), "
                           "SUM(CASE WHEN %2 AND Anno <= ? AND %3 THEN 1 ELSE 0 END) "
                           "FROM %4 WHERE CodResp IS NOT NULL GROUP BY CodResp")
                .arg(reassessed(), nonZero(QStringLiteral("ResMantenuto")), blank(QStringLiteral("Motivazione")),
                     kind.table()),
            {year.residuesYear() - 5});
        while (q.next()) {
            Standing& s = by[q.value(0).toInt()];
            s.sector.code = q.value(0).toInt();
            s.residues += q.value(1).toInt();
            s.todo += q.value(2).toInt();
            s.amountCents += cents(q.value(3));
            s.eliminatedCents += cents(q.value(4));
            s.reimputedCents += cents(q.value(5));
            s.keptCents += cents(q.value(6));
            s.todoCents += cents(q.value(7));
            s.oldWithoutMotivation += q.value(8).toInt();
        }
    }
    // Closed sectors are looked up only when tFirmeSettori reports columns; otherwise no sector
    // shows a signed act.
    const QHash<int, Act> closed = store.tableColumns(QStringLiteral("tFirmeSettori")).isEmpty()
        ? QHash<int, Act>()
        : closedSectors(store);
    QList<Standing> result;
    // QMap iteration is in ascending code order, and so is the result.
    for (Standing& s : by) {
        if (closed.contains(s.sector.code))
            s.signedAct = closed.value(s.sector.code);
        result.append(s);
    }
    return result;
}

// A sector counts as unsigned when it has no standing act. For example, 2 unsigned sectors of 5
// give "mancano quelli di 2 settori su 5 (settori 4, 7)", while exactly 1 uses the singular forms.
QString signingSummary(LocalStore& store, const ReassessmentYear& year)
{
    QStringList unsigned_;
    int count = 0;
    for (const Standing& s : standings(store, year)) {
        ++count;
        if (!s.signedAct)
            unsigned_.append(QString::number(s.sector.code));
    }
    if (count == 0)
        return QStringLiteral("Nessun settore nell'archivio.");
    if (unsigned_.isEmpty())
        return QStringLiteral("Tutti i settori (%1) hanno firmato l'atto di ricognizione dei residui.").arg(count);
    return QStringLiteral("Non tutti i settori hanno firmato l'atto di ricognizione dei residui: manca%1 %2 "
                          "(settor%3 %4).")
        .arg(unsigned_.size() == 1 ? QString() : QStringLiteral("no"))
        .arg(unsigned_.size() == 1 ? QStringLiteral("quello di un settore")
                                   : QStringLiteral("quelli di %1 settori su %2").arg(unsigned_.size()).arg(count))
        .arg(unsigned_.size() == 1 ? QStringLiteral("e") : QStringLiteral("i"))
        .arg(unsigned_.join(QStringLiteral(", ")));
}

} // namespace ostrel::Sectors
