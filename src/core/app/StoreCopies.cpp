/*
 * Makes, lists, describes and restores copies of the store: dbOstrel-<moment>.db files in the work
 * folder for a local store, copia_<moment> schemas for a store on a server. A name carries its
 * moment to the second, plus a number when that moment is taken, so a listing sorts oldest first
 * and the pruning after each copy removes from the front. restore checks the copy through a
 * separate reader connection, takes the program lock unless alone, asks before losing exports the
 * copy lacks, and copies current work first. It then replaces the store, upgrades its format and
 * writes the lacking export rows back.
 */
#include "StoreCopies.h"

#include "StoreSchema.h"
#include "WorkFolder.h"

#include "core/app/ResidueKind.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/platform/SqliteBackend.h"
#include "core/platform/OperationFeedback.h"
#include "core/platform/OwnerOnly.h"
#include "core/workspace/Reassessment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <optional>

namespace ostrel::StoreCopies {

namespace {

// "-2", "-3" only when two copies fall in the same second.
const QRegularExpression kName(QStringLiteral("^dbOstrel-(\\d{8}-\\d{6})(?:-(\\d+))?\\.db$"));
// The server form of kName, with underscores: captured(1) is the moment, captured(2) the optional
// number, which is empty and so 0 when absent.
const QRegularExpression kSchema(QStringLiteral("^copia_(\\d{8}_\\d{6})(?:_(\\d+))?$"));

// Oldest first: by the moment in the name, then its number.
QStringList byMoment(QList<std::pair<QString, int>> found, const QRegularExpression& pattern)
{
    // Moments are fixed-width digit strings, so comparing them as text orders them in time; within
    // one second the unnumbered name (0) comes before its -2 and -3.
    std::sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
        const QString stampA = pattern.match(a.first).captured(1), stampB = pattern.match(b.first).captured(1);
        return stampA != stampB ? stampA < stampB : a.second < b.second;
    });
    QStringList names;
    for (const auto& [name, n] : found)
        names.append(name);
    return names;
}

// A file path always fails here, since the store must be on a server as well as the name match the
// schema pattern.
bool isServerCopy(LocalStore& store, const QString& copy)
{
    return store.isServer() && kSchema.match(copy).hasMatch();
}

// The moment comes from the schema name, else from the file name; a file outside the naming
// pattern falls back to its last modification time.
QDateTime madeAt(const QString& copy)
{
    if (const auto m = kSchema.match(copy); m.hasMatch())
        return QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd_HHmmss"));
    const auto m = kName.match(QFileInfo(copy).fileName());
    return m.hasMatch() ? QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"))
                        : QFileInfo(copy).lastModified();
}

// A store that cannot say (a table missing) is taken to hold some.
bool holdsWork(LocalStore& store)
{
    // Exceptions not derived from Error pass through; a true answer makes restore take a copy
    // before replacing the store.
    try {
        for (const ResidueKind kind : ResidueKind::both())
            if (Reassessment::withWork(store, kind) > 0)
                return true;
        return false;
    } catch (const Error&) {
        return true;
    }
}

} // namespace

QStringList list()
{
    QList<std::pair<QString, int>> found;
    const QDir folder(WorkFolder::path());
    // Only plain files matching kName in full are taken; the store itself (dbOstrel.db) and any
    // other file are ignored.
    for (const QString& name : folder.entryList(QDir::Files)) {
        const auto m = kName.match(name);
        if (m.hasMatch())
            found.append({name, m.captured(2).toInt()});
    }
    QStringList paths;
    for (const QString& name : byMoment(found, kName))
        paths.append(folder.filePath(name));
    return paths;
}

QStringList list(LocalStore& store)
{
    if (!store.isServer())
        return list();
    QList<std::pair<QString, int>> found;
    // LIKE treats "_" as a wildcard, so it is escaped with "!"; kSchema then drops any name that
    // LIKE lets through but that has no moment, such as copia_x.
    StoreRows q =
        store.exec(QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname LIKE 'copia!_%' ESCAPE '!'"));
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (const auto m = kSchema.match(name); m.hasMatch())
            found.append({name, m.captured(2).toInt()});
    }
    return byMoment(found, kSchema);
}

QString make(LocalStore& store, OperationFeedback& feedback, const QDateTime& now, const QString& keep)
{
    // copy throws before anything is told, so the notice is given only for a copy that exists.
    const QString path = copy(store, now, keep);
    feedback.tell(OperationFeedback::Notice::Information, copyMessage(path));
    return path;
}

QString copyMessage(const QString& path)
{
    return QStringLiteral("Prima di sostituire il lavoro registrato è stata fatta una copia "
                          "dell'archivio: %1\nPer riportarla: \"Copie dell'archivio...\" nel pulsante Archivio "
                          "del programma, oppure ostrelctl restore \"%1\"")
        .arg(QDir::toNativeSeparators(path));
}

QString copy(LocalStore& store, const QDateTime& now, const QString& keep)
{
    QString path;
    if (store.isServer()) {
        const QStringList existing = list(store);
        // The bare stem is tried first, then _2, _3 and so on until a name not already listed.
        const QString stem = QStringLiteral("copia_") + now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
        path = stem;
        for (int n = 2; existing.contains(path); ++n)
            path = stem + QStringLiteral("_%1").arg(n);
    } else {
        const QString stem =
            WorkFolder::file(QStringLiteral("dbOstrel-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
        path = stem + QStringLiteral(".db");
        // Same numbering for files, tested against what is on disk.
        for (int n = 2; QFileInfo::exists(path); ++n)
            path = stem + QStringLiteral("-%1.db").arg(n);
    }
    store.backupTo(path);
    // The copy about to be restored stays, however old.
    QStringList copies = list(store);
    const qsizetype before = copies.size();
    // An empty keep protects nothing; for files the canonical paths are compared too, so a
    // relative or differently spelled path to the same copy is still protected.
    copies.removeIf([&](const QString& c) {
        if (keep.isEmpty())
            return false;
        return c == keep
            || (!store.isServer() && QFileInfo(c).canonicalFilePath() == QFileInfo(keep).canonicalFilePath());
    });
    const qsizetype kept = before - copies.size();
    // Removal runs from the oldest until the unprotected copies left plus the protected ones
    // number kKept: with 7 listed, one protected and a limit of 5, copies holds 6 and the loop
    // removes the first 2, leaving 4 plus the protected one.
    for (qsizetype i = 0; i + kKept < copies.size() + kept; ++i) {
        if (store.isServer())
            store.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(copies[i]));
        else
            QFile::remove(copies[i]);
    }
    return path;
}

QString holdFile(const QString& storePath)
{
    return SqliteBackend::holdFile(storePath);
}

namespace {

// A copy opened for reading, beside the store's own connection.
class CopyReader {
public:
    // A uniquely named connection, so the reader never shares the store's own.
    explicit CopyReader(const QString& path)
        : m_store(QStringLiteral("copy-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        m_store.setDataSource(path);
    }
    LocalStore& store() { return m_store; }

private:
    LocalStore m_store;
};

// Why a copy cannot be restored; empty when it can. The file is read, never written.
QString problemOf(LocalStore& copy)
{
    try {
        if (!copy.isServer()) {
            // quick_check(1) reports at most one problem; a sound file gives the single row "ok",
            // and any other text goes into the message.
            StoreRows check = copy.exec(QStringLiteral("PRAGMA quick_check(1)"));
            const QString result = check.next() ? check.value(0).toString() : QString();
            if (result != u"ok")
                return QStringLiteral("la copia '%1' è danneggiata (%2): sceglierne un'altra")
                    .arg(QDir::toNativeSeparators(copy.dataSource()), result);
        }
        // The format is checked before the columns, so a copy of a newer version is refused for
        // that reason first.
        StoreSchema::checkFormat(copy);
        // Refused here rather than halfway: a copy without the residue tables.
        for (const QString& table : {QStringLiteral("tEntrate"), QStringLiteral("tUscite")})
            StoreSchema::checkColumns(copy, table);
        // tFondiVincoli only has to exist: an empty column list is how a missing table shows.
        if (copy.tableColumns(QStringLiteral("tFondiVincoli")).isEmpty())
            return QStringLiteral("nella copia '%1' manca la tabella tFondiVincoli")
                .arg(QDir::toNativeSeparators(copy.dataSource()));
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        // Error text naming a malformed or non-database file is reported as damage; any other
        // error text is returned as it stands.
        if (text.contains(QLatin1String("malformed")) || text.contains(QLatin1String("not a database")))
            return QStringLiteral("la copia '%1' è danneggiata: sceglierne un'altra")
                .arg(QDir::toNativeSeparators(copy.dataSource()));
        return text;
    }
    return QString();
}

// One export on record, as the restore says it and keeps it.
struct Export {
    QVariantMap columns;
    QString text() const
    {
        // A Data value not in this layout gives an invalid moment, and with it an empty date in
        // the text.
        const QDateTime when = QDateTime::fromString(columns.value("Data").toString(), "yyyy-MM-dd HH:mm:ss");
        const QString at = when.toString(QStringLiteral("dd/MM/yyyy 'alle' HH:mm"));
        // Any Tipo other than "DB" is described as a text-file export.
        if (columns.value("Tipo").toString() == u"DB")
            return QStringLiteral("l'esportazione nella banca dati di Kestra del %1 (%2 accertamenti e %3 impegni "
                                  "creati)")
                .arg(at)
                .arg(columns.value("Accertamenti").toInt())
                .arg(columns.value("Impegni").toInt());
        return QStringLiteral("l'esportazione nei file di testo del %1").arg(at);
    }
};

QList<Export> exportsOnRecord(LocalStore& store)
{
    QList<Export> exports;
    // A store without tEsportazioni has no exports, so it has none to compare or write back.
    if (store.tableColumns(QStringLiteral("tEsportazioni")).isEmpty())
        return exports;
    StoreRows q = store.exec(QStringLiteral("SELECT * FROM tEsportazioni ORDER BY Data"));
    while (q.next()) {
        Export e;
        // Id is left out, so the same export compares equal in both stores and Id is not written
        // back when it is re-inserted.
        for (int i = 0; i < q.columnCount(); ++i)
            if (q.columnName(i) != u"Id")
                e.columns.insert(q.columnName(i), q.value(i));
        exports.append(e);
    }
    return exports;
}

} // namespace

namespace {

// path names the copy and gives its moment; source is where the reader connects, which on a server
// comes from copySource.
Copy describeAt(const QString& path, const QString& source)
{
    Copy c;
    c.path = path;
    c.made = madeAt(path);
    CopyReader reader(source);
    // A copy with a problem comes back with its counts not filled in.
    c.problem = problemOf(reader.store());
    if (!c.problem.isEmpty())
        return c;
    try {
        for (const ResidueKind kind : ResidueKind::both()) {
            StoreRows q = reader.store().exec(QStringLiteral("SELECT COUNT(*) FROM ") + kind.table());
            // residues counts every row of both tables; registered adds only what
            // Reassessment::withWork reports for each kind.
            c.residues += q.next() ? q.value(0).toInt() : 0;
            c.registered += Reassessment::withWork(reader.store(), kind);
        }
    } catch (const std::exception& e) {
        c.problem = errorText(e);
    }
    return c;
}

} // namespace

Copy describe(const QString& path)
{
    return describeAt(path, path);
}

Copy describe(LocalStore& store, const QString& copy)
{
    return describeAt(copy, store.copySource(copy));
}

void restore(LocalStore& store, const QString& copy, OperationFeedback& feedback, bool alone)
{
    const bool server = store.isServer();
    if (server) {
        // Only a copy this store holds: the name goes into the statements.
        if (!isServerCopy(store, copy) || !list(store).contains(copy))
            throw EInOutError(QStringLiteral("La copia '%1' non esiste nell'archivio sul server %2.")
                                  .arg(copy, store.displayName()));
    } else {
        const QFileInfo copyInfo(copy);
        if (!copyInfo.isFile())
            throw EInOutError(QStringLiteral("La copia '%1' non esiste.").arg(copy));
        // Canonical paths catch the store itself given under another spelling of its path.
        if (copyInfo.canonicalFilePath() == QFileInfo(store.dataSource()).canonicalFilePath())
            throw EInOutError(QStringLiteral("'%1' è l'archivio stesso, non una sua copia.").arg(copy));
    }
    QList<Export> copyExports;
    {
        CopyReader reader(store.copySource(copy));
        if (const QString problem = problemOf(reader.store()); !problem.isEmpty())
            throw EDatabaseError(QStringLiteral("Impossibile ripristinare: %1. L'archivio non è stato modificato.")
                                     .arg(problem));
        copyExports = exportsOnRecord(reader.store());
    }
    const QString target = store.displayName();
    std::unique_ptr<StoreLockHold> hold;
    if (!alone) {
        // The lock is held through the unique_ptr until restore returns or throws.
        hold = store.tryLock(StoreLock::Program, true);
        if (!hold)
            throw EDatabaseError(QStringLiteral("L'archivio '%1' è aperto nel programma Ostrel: chiudere "
                                                "il programma e ripetere il ripristino.")
                                     .arg(target));
    }
    // A server store always exists; a local file may be missing, and then there is nothing to
    // compare or copy first.
    const bool exists = server || QFileInfo::exists(store.dataSource());
    // Exports the copy does not know of: it is of before them.
    QList<Export> lacking;
    if (exists) {
        try {
            // Exports compare on every column but Id; an export of the current store that matches
            // none in the copy is lacking.
            for (const Export& e : exportsOnRecord(store))
                if (std::none_of(copyExports.begin(), copyExports.end(),
                                 [&](const Export& c) { return c.columns == e.columns; }))
                    lacking.append(e);
        } catch (const Error&) {
            // A store that cannot say is the damaged one being replaced.
        }
    }
    if (!lacking.isEmpty()) {
        QStringList said;
        for (const Export& e : lacking)
            said.append(QStringLiteral("- ") + e.text());
        // A refusal throws EAbort before anything is written.
        if (!feedback.ask(OperationFeedback::Question::RestoreBeforeExports,
                          QStringLiteral("La copia '%1' è di prima di %2 esportazioni registrate nell'archivio:\n%3\n"
                                         "Il lavoro registrato dopo la copia non sarà più nell'archivio (ne "
                                         "viene fatta prima una copia); le esportazioni restano a registro, "
                                         "perché una nuova esportazione non le ripeta senza chiederlo. "
                                         "Proseguo?")
                              .arg(QDir::toNativeSeparators(copy))
                              .arg(lacking.size())
                              .arg(said.join(u'\n'))))
            throw EAbort();
    }
    if (!exists) {
        QFile file(store.dataSource());
        // NewOnly fails if the file has appeared meanwhile, so an existing store is never
        // truncated here.
        if (!OwnerOnly::open(file, QIODevice::NewOnly | QIODevice::WriteOnly))
            throw EInOutError(QStringLiteral("Impossibile creare il file dell'archivio '%1': %2")
                                  .arg(target, file.errorString()));
    } else if (holdsWork(store)) {
        // The copy being restored is passed as keep, so the pruning after this safety copy never
        // removes it.
        make(store, feedback, QDateTime::currentDateTime(), copy);
    }
    store.restoreFrom(copy);
    // The copy's format brought to this one, the exports kept on record.
    StoreSchema::addMissingTables(store);
    StoreSchema::upgrade(store);
    StoreSchema::addRowVersions(store);
    if (!lacking.isEmpty()) {
        // Committed only once every lacking export has been inserted.
        StoreTransaction transaction(store);
        for (const Export& e : lacking) {
            // keys() of a QVariantMap come in sorted order, and the values are gathered in that
            // same order to match the placeholders.
            const QStringList names = e.columns.keys();
            QVariantList values;
            for (const QString& name : names)
                values.append(e.columns.value(name));
            store.exec(QStringLiteral("INSERT INTO tEsportazioni (%1) VALUES (%2)")
                           .arg(names.join(QStringLiteral(", ")),
                                QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                       values);
        }
        transaction.commit();
    }
}

} // namespace ostrel::StoreCopies
