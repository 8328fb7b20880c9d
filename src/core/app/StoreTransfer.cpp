/*
 * Moves a store's work between a file and a PostgreSQL server, in either direction. push empties
 * the server's work tables under a write lock, copies the file's rows in, gives the server the
 * file's reassessment and resets its id sequences. pull creates a new file of the server's
 * reassessment and copies the server's rows into it from one read-only snapshot. Before copying,
 * each store must be of exactly this program's format and have every column the schema gives its
 * work tables. Every copied row gets one row version, taken from the receiving store's counter.
 */
#include "StoreTransfer.h"

#include "StoreSchema.h"

#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace ostrel::StoreTransfer {

namespace {

// The tables a store's work is in; the counter and the format stay each
// store's own.
const QStringList kTables = {QStringLiteral("tEntrate"), QStringLiteral("tUscite"), QStringLiteral("tFondiVincoli"),
                             QStringLiteral("tEnte"), QStringLiteral("tEsportazioni")};

// Names are matched without regard to case, so Versione and versione both count; copyTable sets
// these columns to the new version instead of copying them.
bool isVersion(const QString& column)
{
    return column.compare(QStringLiteral("Versione"), Qt::CaseInsensitive) == 0
        || column.compare(QStringLiteral("Creato"), Qt::CaseInsensitive) == 0;
}

// The store must be of this program's format, neither older nor newer.
void checkSameFormat(LocalStore& store)
{
    // checkFormat refuses a newer store; the equality test then refuses an older one too, e.g. a
    // store of format 5 when kFormat is 6.
    StoreSchema::checkFormat(store);
    if (StoreSchema::format(store) != StoreSchema::kFormat)
        throw EDatabaseError(QStringLiteral("L'archivio %1 è del formato %2, non del formato %3 di questa versione: "
                                            "aprirlo prima con il programma (un file) o aggiornarlo con ostrelctl "
                                            "store upgrade (un server).")
                                 .arg(store.displayName())
                                 .arg(StoreSchema::format(store))
                                 .arg(StoreSchema::kFormat));
    // checkColumns throws naming what a work table lacks, so a store missing a column is refused
    // before any row moves.
    for (const QString& table : kTables)
        StoreSchema::checkColumns(store, table);
}

// The dialect's statement takes one new version from the store's counter; 0 when it returns no
// row.
qint64 newVersion(LocalStore& store)
{
    StoreRows taken = store.exec(store.dialect().takeVersion());
    return taken.next() ? taken.value(0).toLongLong() : 0;
}

// Every row of `table` from `from` into `to` (empty), the columns both
// have, each value as `to` declares it; the row versions all `version`.
int copyTable(LocalStore& from, LocalStore& to, const QString& table, qint64 version)
{
    const QList<ColumnDef> source = from.tableColumns(table);
    QStringList names;
    std::vector<FieldType> types;
    bool versioned = false;
    // Only the target's columns that the source also has (compared without regard to case) are
    // copied; a target column the source lacks is left out of the insert.
    for (const ColumnDef& c : to.tableColumns(table)) {
        if (isVersion(c.name)) {
            versioned = true;
            continue;
        }
        if (std::any_of(source.begin(), source.end(),
                        [&](const ColumnDef& s) { return s.name.compare(c.name, Qt::CaseInsensitive) == 0; })) {
            names.append(c.name);
            types.push_back(c.type);
        }
    }
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(from.dialect().quote(name));
    // Rows are read in the order of the first shared column.
    StoreRows rows = from.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                   .arg(quoted.join(u", "), from.dialect().quote(table), quoted.first()));
    QStringList columns = names;
    if (versioned)
        columns << QStringLiteral("Versione") << QStringLiteral("Creato");
    const QString what = QStringLiteral("L'archivio %1 non ha accettato una riga di %2").arg(to.displayName(), table);
    StoreInsert insert(to, table, columns, what);
    // The two version columns follow the copied ones and are set once, for every row: with 3
    // shared columns, index 3 is Versione and 4 is Creato.
    if (versioned) {
        insert.setInteger(int(names.size()), version);
        insert.setInteger(int(names.size()) + 1, version);
    }
    // Each text value stays in texts until the same column of the next row replaces it, so it
    // outlives the setText call.
    std::vector<QString> texts(size_t(names.size()));
    int count = 0;
    while (rows.next()) {
        for (int i = 0; i < names.size(); ++i) {
            // A null stays null whatever the column's type.
            if (rows.isNull(i)) {
                insert.setNull(i);
                continue;
            }
            const QVariant value = rows.value(i);
            // Values take the type the target declares: Real as a double, Text as a string, any
            // other type as a 64-bit integer.
            switch (types[size_t(i)]) {
            case FieldType::Real:
                insert.setReal(i, value.toDouble());
                break;
            case FieldType::Text:
                texts[size_t(i)] = value.toString();
                insert.setText(i, texts[size_t(i)]);
                break;
            default:
                insert.setInteger(i, value.toLongLong());
            }
        }
        insert.insert();
        ++count;
    }
    insert.finish();
    return count;
}

Moved copyAll(LocalStore& from, LocalStore& to, qint64 version)
{
    Moved moved;
    for (const QString& table : kTables) {
        const int rows = copyTable(from, to, table, version);
        // tFondiVincoli and tEnte are copied but not counted in Moved.
        if (table == u"tEntrate")
            moved.revenues = rows;
        else if (table == u"tUscite")
            moved.expenditures = rows;
        else if (table == u"tEsportazioni")
            moved.exports = rows;
    }
    return moved;
}

} // namespace

Moved push(LocalStore& file, LocalStore& server, bool replace)
{
    // Only file to server: a file as the source and a server as the target.
    if (file.isServer() || !server.isServer())
        throw EDatabaseError(QStringLiteral("Si porta un archivio da un file a un server PostgreSQL "
                                            "(postgresql://server:porta/database)."));
    checkSameFormat(file);
    checkSameFormat(server);
    // The file read in one snapshot: no other copy writes meanwhile.
    StoreTransaction reading(file);
    StoreTransaction writing(server);
    // The lock keeps officers from writing between the count of residues and the copy.
    server.lockForWrite(kTables);
    StoreRows held =
        server.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM tEntrate) + (SELECT COUNT(*) FROM tUscite)"));
    const qint64 residues = held.next() ? held.value(0).toLongLong() : 0;
    // Only revenues and expenditures count as held: with both tables empty, rows in tEnte,
    // tFondiVincoli or tEsportazioni are replaced even without replace.
    if (residues > 0 && !replace)
        throw EDatabaseError(QStringLiteral("L'archivio sul server %1 contiene già %2 residui: non è stato modificato. "
                                            "Per sostituirli con quelli del file: --replace (fare prima una copia con "
                                            "ostrelctl store pull).")
                                 .arg(server.displayName())
                                 .arg(residues));
    QStringList targets;
    for (const QString& table : kTables)
        targets.append(server.dialect().quote(table));
    // One TRUNCATE empties all five tables, so each copyTable writes into an empty table.
    server.exec(QStringLiteral("TRUNCATE %1").arg(targets.join(u", ")));
    const Moved moved = copyAll(file, server, newVersion(server));
    // The reassessment the file holds is the server's now.
    const ReassessmentYear year = StoreSchema::reassessment(file);
    server.exec(QStringLiteral("UPDATE tArchivio SET Riaccertamento = ?, Esercizio = ?"),
                {year.isOrdinary() ? QStringLiteral("ORDINARIO") : QStringLiteral("STRAORDINARIO"),
                 year.residuesYear()});
    // New rows are numbered after the ones moved.
    for (const QString& table : {QStringLiteral("tEntrate"), QStringLiteral("tUscite"), QStringLiteral("tEsportazioni")})
        server.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'id'), COALESCE(MAX(Id), 0) + 1, false) "
                                   "FROM %1")
                        .arg(table),
                    {table.toLower()});
    // The server is committed first; the file's transaction only read.
    writing.commit();
    reading.commit();
    return moved;
}

Moved pull(LocalStore& server, const QString& path)
{
    // Only a server can be pulled from.
    if (!server.isServer())
        throw EDatabaseError(QStringLiteral("Si copia in un file un archivio su un server PostgreSQL "
                                            "(postgresql://server:porta/database)."));
    checkSameFormat(server);
    // createStore refuses an existing path, so a pull never overwrites a file, and the new file
    // already holds the server's reassessment.
    StoreSchema::createStore(path, StoreSchema::reassessment(server));
    try {
        LocalStore file(QStringLiteral("pull"));
        file.setDataSource(path);
        // What the server holds at one moment, however the officers write.
        server.exec(QStringLiteral("START TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        StoreTransaction writing(file);
        const Moved moved = copyAll(server, file, newVersion(file));
        writing.commit();
        // The snapshot only read, so it is rolled back rather than committed.
        server.rollback();
        return moved;
    } catch (...) {
        // On any failure the snapshot is dropped and the half-written file removed before the
        // error goes on; a failure in createStore comes before this and leaves any existing file
        // untouched.
        server.rollback();
        QFile::remove(path);
        throw;
    }
}

} // namespace ostrel::StoreTransfer
