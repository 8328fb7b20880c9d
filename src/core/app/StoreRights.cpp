/*
 * Works out who is connected to a store and what they may do. On a local file the officer is
 * always of the finance office, named by Sectors::officer(). On a server, one query reads the
 * session role, its kind and its sectors. refusal and signRefusal turn an officer and a task or
 * sector into an Italian message that is empty when the act is allowed; require and requireSign
 * throw that message. officers reads every grant from tFunzionari, while grant and revoke call the
 * server functions concedi_diritti and revoca_diritti inside a transaction. Kinds are stored and
 * passed as the Italian codes finanza, settore and revisore.
 */
#include "core/app/StoreRights.h"

#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/sectors/Sectors.h"

#include <algorithm>

namespace ostrel {

namespace {

// Parses the comma list that string_agg returns: "4, 2,11" splits into "4", " 2" and "11", is
// trimmed and sorted to [2, 4, 11]. A null or empty aggregate gives an empty list, because
// SkipEmptyParts drops the lone empty part.
QList<int> sectorsOf(const QString& text)
{
    QList<int> sectors;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts))
        sectors.append(part.trimmed().toInt());
    // Sorting keeps the ascending order that Officer::sectors promises.
    std::sort(sectors.begin(), sectors.end());
    return sectors;
}

// Maps only the three exact Italian codes. On any other text it returns false and leaves *kind
// unchanged.
bool kindFromCode(const QString& code, OfficerKind* kind)
{
    if (code == u"finanza")
        *kind = OfficerKind::Finance;
    else if (code == u"settore")
        *kind = OfficerKind::Sector;
    else if (code == u"revisore")
        *kind = OfficerKind::Auditor;
    else
        return false;
    return true;
}

// Gives the subject of a refusal sentence, so each message begins with the task's name.
QString taskText(StoreRights::Task task)
{
    switch (task) {
    case StoreRights::Task::Import:
        return QStringLiteral("L'importazione dei residui");
    case StoreRights::Task::Export:
        return QStringLiteral("L'esportazione verso la contabilità");
    case StoreRights::Task::Restore:
        return QStringLiteral("Il ripristino di una copia dell'archivio");
    case StoreRights::Task::Reopen:
        return QStringLiteral("La riapertura di un settore");
    case StoreRights::Task::Rights:
        return QStringLiteral("La concessione e la revoca dei diritti");
    case StoreRights::Task::Summary:
        return QStringLiteral("Il riepilogo dei settori e il campione del revisore");
    case StoreRights::Task::EditSectors:
        return QStringLiteral("La modifica dei settori, dell'ente e dei fondi");
    case StoreRights::Task::Write:
        return QStringLiteral("La registrazione");
    }
    // Reached only for a value outside the enum, which gives an empty subject.
    return QString();
}

// Joins codes with a comma and a space, so [2, 11] gives "2, 11". grant strips the spaces again to
// build an array literal.
QString sectorList(const QList<int>& sectors)
{
    QStringList codes;
    for (int s : sectors)
        codes.append(QString::number(s));
    return codes.join(QStringLiteral(", "));
}

} // namespace

QString Officer::kindText() const
{
    switch (kind) {
    case OfficerKind::Finance:
        return QStringLiteral("della ragioneria");
    case OfficerKind::Sector:
        // One sector is worded in the singular ("del settore 4") and several in the plural ("dei
        // settori 2, 11").
        return sectors.size() == 1 ? QStringLiteral("funzionario del settore %1").arg(sectors.first())
                                   : QStringLiteral("funzionario dei settori %1").arg(sectorList(sectors));
    case OfficerKind::Auditor:
        return QStringLiteral("revisore");
    }
    return QString();
}

namespace StoreRights {

// The text is trimmed and lowered first, so "Sector", " settore " and "SETTORE" all give Sector.
// The English names are mapped onto the Italian codes, and anything else is tried as a code
// itself.
bool kindFromText(const QString& text, OfficerKind* kind)
{
    const QString t = text.trimmed().toLower();
    if (t == u"finance")
        return kindFromCode(QStringLiteral("finanza"), kind);
    if (t == u"sector")
        return kindFromCode(QStringLiteral("settore"), kind);
    if (t == u"auditor")
        return kindFromCode(QStringLiteral("revisore"), kind);
    return kindFromCode(t, kind);
}

QString kindCode(OfficerKind kind)
{
    switch (kind) {
    case OfficerKind::Finance:
        return QStringLiteral("finanza");
    case OfficerKind::Sector:
        return QStringLiteral("settore");
    case OfficerKind::Auditor:
        return QStringLiteral("revisore");
    }
    return QString();
}

Officer current(LocalStore& store)
{
    Officer officer;
    // On a local file no query is run: the kind stays at its default, Finance, and the sectors
    // stay empty.
    if (!store.isServer()) {
        officer.user = Sectors::officer();
        return officer;
    }
    // Returns exactly one row: the role, the kind that tipo_funzionario() reports, and the role's
    // sectors, which are null when it has none.
    StoreRows q = store.exec(
        QStringLiteral("SELECT session_user, tipo_funzionario(), (SELECT string_agg(CAST(f.Settore AS TEXT), ',') "
                       "FROM tFunzionariSettori f WHERE f.Utente = session_user)"),
        {}, QStringLiteral("Impossibile leggere i diritti dell'utente sull'archivio"));
    q.next();
    officer.user = q.value(0).toString();
    // A null kind and an unknown code are both taken as having no rights. The message names the
    // role and the store and tells how rights are granted.
    if (q.isNull(1) || !kindFromCode(q.value(1).toString(), &officer.kind))
        throw EDatabaseError(QStringLiteral("L'utente %1 non ha diritti su questo archivio (%2): la ragioneria glieli "
                                            "concede con ostrelctl store grant.")
                                 .arg(officer.user, store.displayName()));
    // Sectors are kept only for a sector officer. For the other kinds seesSector ignores the list
    // anyway.
    if (officer.kind == OfficerKind::Sector)
        officer.sectors = sectorsOf(q.value(2).toString());
    return officer;
}

// Finance may do every task, a sector officer may only Write, and an auditor may only see the
// Summary. Any other case is refused. For example, a sector officer asking for Summary is told
// that it belongs to the finance office " e al revisore", with their own sectors listed through
// kindText.
QString refusal(const Officer& officer, Task task)
{
    if (officer.kind == OfficerKind::Finance)
        return QString();
    if (task == Task::Write && officer.kind == OfficerKind::Sector)
        return QString();
    if (task == Task::Summary && officer.kind == OfficerKind::Auditor)
        return QString();
    if (officer.kind == OfficerKind::Auditor)
        return QStringLiteral("%1 non spetta al revisore, che legge l'archivio senza modificarlo (utente %2).")
            .arg(taskText(task), officer.user);
    return QStringLiteral("%1 spetta alla ragioneria%2: l'utente %3 è %4.")
        .arg(taskText(task), task == Task::Summary ? QStringLiteral(" e al revisore") : QString(), officer.user,
             officer.kindText());
}

// Finance signs for any sector, a sector officer only for a sector in its own list, and an auditor
// for none.
QString signRefusal(const Officer& officer, int sector)
{
    switch (officer.kind) {
    case OfficerKind::Finance:
        return QString();
    case OfficerKind::Auditor:
        return QStringLiteral("L'atto del settore %1 lo firma il suo funzionario o la ragioneria, non il revisore "
                              "(utente %2).")
            .arg(sector)
            .arg(officer.user);
    case OfficerKind::Sector:
        if (officer.sectors.contains(sector))
            return QString();
        return QStringLiteral("L'utente %1 è %2: non firma l'atto del settore %3.")
            .arg(officer.user, officer.kindText())
            .arg(sector);
    }
    return QString();
}

// Lets an operation stop with the refusal's words before it touches the store.
void require(const Officer& officer, Task task)
{
    if (const QString why = refusal(officer, task); !why.isEmpty())
        throw EDatabaseError(why);
}

void requireSign(const Officer& officer, int sector)
{
    if (const QString why = signRefusal(officer, sector); !why.isEmpty())
        throw EDatabaseError(why);
}

// On a local file this returns an empty list without any query. On a server it returns one entry
// per row of tFunzionari, ordered by user name, with the sectors gathered from tFunzionariSettori.
QList<Granted> officers(LocalStore& store)
{
    QList<Granted> all;
    if (!store.isServer())
        return all;
    StoreRows q = store.exec(
        QStringLiteral("SELECT f.Utente, f.Tipo, (SELECT string_agg(CAST(s.Settore AS TEXT), ',') FROM "
                       "tFunzionariSettori s WHERE s.Utente = f.Utente) FROM tFunzionari f ORDER BY f.Utente"),
        {}, QStringLiteral("Impossibile leggere i funzionari dell'archivio"));
    while (q.next()) {
        Granted g;
        g.user = q.value(0).toString();
        // The result is not checked: an unknown code leaves g.kind at its default, Finance.
        kindFromCode(q.value(1).toString(), &g.kind);
        g.sectors = sectorsOf(q.value(2).toString());
        all.append(g);
    }
    return all;
}

// Reads the whole list through officers() on each call and keeps the sector officers whose list
// holds `sector`. On a local file the result is always empty.
QStringList officersOf(LocalStore& store, int sector)
{
    QStringList users;
    for (const Granted& g : officers(store))
        if (g.kind == OfficerKind::Sector && g.sectors.contains(sector))
            users.append(g.user);
    return users;
}

// Refused on a local file. Otherwise it optionally creates the login role and then hands the whole
// replacement of rights to concedi_diritti, all within one transaction.
void grant(LocalStore& store, const QString& user, OfficerKind kind, const QList<int>& sectors, bool create)
{
    if (!store.isServer())
        throw EDatabaseError(QStringLiteral("I diritti dei funzionari si danno su un archivio sul server "
                                            "(postgresql://...): su un file lavora un solo utente, della ragioneria."));
    const QString what = QStringLiteral("Impossibile concedere i diritti all'utente %1").arg(user);
    // The limit of 63 matches PostgreSQL's longest identifier, which a role name is. A name made
    // only of blanks is refused as well.
    if (user.trimmed().isEmpty() || user.size() > 63)
        throw EDatabaseError(QStringLiteral("%1: il nome dell'utente è vuoto o più lungo di 63 caratteri.").arg(what));
    // The role creation and the grant are committed together by the single commit at the end.
    StoreTransaction transaction(store);
    if (create) {
        // Looks in pg_roles first, so that an existing role is reused instead of CREATE ROLE
        // failing on it.
        StoreRows exists = store.exec(QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = ?"), {user}, what);
        if (exists.next() && exists.value(0).toInt() == 0) {
            // The name goes into the statement quoted by the server itself.
            StoreRows statement = store.exec(QStringLiteral("SELECT format('CREATE ROLE %I LOGIN', CAST(? AS TEXT))"),
                                             {user}, what);
            statement.next();
            store.exec(statement.value(0).toString(), {},
                       QStringLiteral("Impossibile creare l'utente %1 sul server").arg(user));
        }
    }
    // The sectors travel as a PostgreSQL array literal: [2, 11] becomes "{2,11}" and an empty list
    // becomes "{}".
    store.exec(QStringLiteral("SELECT concedi_diritti(CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS SMALLINT[]))"),
               {user, kindCode(kind), QStringLiteral("{%1}").arg(sectorList(sectors).remove(u' '))}, what);
    transaction.commit();
}

bool revoke(LocalStore& store, const QString& user)
{
    if (!store.isServer())
        throw EDatabaseError(QStringLiteral("I diritti dei funzionari si tolgono su un archivio sul server "
                                            "(postgresql://...): su un file lavora un solo utente, della ragioneria."));
    StoreTransaction transaction(store);
    StoreRows q = store.exec(QStringLiteral("SELECT revoca_diritti(CAST(? AS TEXT))"), {user},
                             QStringLiteral("Impossibile revocare i diritti all'utente %1").arg(user));
    // Reports the server function's boolean. A missing row also counts as false.
    const bool had = q.next() && q.value(0).toBool();
    transaction.commit();
    return had;
}

} // namespace StoreRights
} // namespace ostrel
