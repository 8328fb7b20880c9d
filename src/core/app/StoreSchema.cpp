#include "StoreSchema.h"

#include "core/sectors/Sectors.h"

#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/platform/OwnerOnly.h"
#include "core/platform/PostgresBackend.h"
#include "core/platform/SqliteBackend.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>

namespace ostrel::StoreSchema {

// Works line by line. Comment lines and blank lines are dropped, and a statement ends at a line
// ending in ';'. A statement that begins with CREATE TRIGGER ends only at a line that is exactly
// "END;", since its body holds semicolons of its own. Text left after the last ending is not
// returned.
QStringList statements()
{
    QFile file(QStringLiteral(":/schema/store.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Lo schema dell'archivio manca nel programma"));
    QStringList result;
    QStringList current;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.trimmed().startsWith(QStringLiteral("--")) || line.trimmed().isEmpty())
            continue;
        current.append(line);
        // A trigger's statements end with theirs: the trigger with END.
        const bool trigger = current.first().startsWith(QStringLiteral("CREATE TRIGGER"));
        if (trigger ? line.trimmed() == u"END;" : line.trimmed().endsWith(u';')) {
            QString statement = current.join(u'\n').trimmed();
            // Removes the closing semicolon, so a trigger's statement ends with "END".
            statement.chop(1);
            result.append(statement);
            current.clear();
        }
    }
    return result;
}

// Matches the table's head, "CREATE TABLE name (", without regard to case and with the name
// escaped. It reads and splits the resource again on every call, and returns empty when the table
// is not declared, which callers then split into no column lines.
QString createStatement(const QString& table)
{
    const QRegularExpression head(
        QStringLiteral("^CREATE TABLE %1 \\(").arg(QRegularExpression::escape(table)),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& statement : statements())
        if (head.match(statement).hasMatch())
            return statement;
    return QString();
}

namespace {

QString kindText(const ReassessmentYear& year)
{
    return year.isOrdinary() ? QStringLiteral("ORDINARIO") : QStringLiteral("STRAORDINARIO");
}

// The columns of a table as the schema declares them: name and definition,
// in file order.
QList<QPair<QString, QString>> columnDefinitions(const QString& table)
{
    // A column line is indented by exactly four spaces and holds a name followed by an upper-case
    // type. For example, "    Cap INTEGER," yields Cap, while CONSTRAINT lines are skipped and
    // deeper-indented lines continue the column before them.
    static const QRegularExpression column(QStringLiteral("^    (\\w+) [A-Z]"));
    QList<QPair<QString, QString>> result;
    const QStringList lines = createStatement(table).split(u'\n');
    // Starts from the second line, skipping the CREATE TABLE head.
    for (int i = 1; i < lines.size(); ++i) {
        const auto m = column.match(lines[i]);
        if (!m.hasMatch() || m.captured(1) == u"CONSTRAINT")
            continue;
        QString definition = lines[i].trimmed();
        // Its CHECK may go on under it.
        while (i + 1 < lines.size() && lines[i + 1].startsWith(QStringLiteral("        ")))
            definition += u' ' + lines[++i].trimmed();
        // The trailing comma is removed so that the definition can follow ALTER TABLE ... ADD
        // COLUMN as it stands.
        if (definition.endsWith(u','))
            definition.chop(1);
        result.append({m.captured(1), definition});
    }
    return result;
}

} // namespace

// Refuses a path that exists, creates the file empty with owner-only rights, then fills it in one
// transaction. The transaction runs every schema statement, writes the single tArchivio row for
// `year`, and sets user_version to kFormat.
void createStore(const QString& path, const ReassessmentYear& year)
{
    if (QFileInfo::exists(path))
        throw EInOutError(
            QStringLiteral("Il file '%1' esiste già: l'archivio non viene sovrascritto.").arg(path));
    {
        // Create the file empty and private before any row goes into it.
        QFile file(path);
        // NewOnly also fails when the file appears between the existence check and this open.
        if (!OwnerOnly::open(file, QIODevice::NewOnly | QIODevice::WriteOnly))
            throw EInOutError(QStringLiteral("Impossibile creare il file '%1': %2")
                                  .arg(path, file.errorString()));
    }
    QString error;
    {
        // A connection name made unique with a UUID keeps this connection apart from any other
        // one. The store lives in an inner block so that its connection is gone before a failed
        // file is removed.
        LocalStore store(QStringLiteral("create-store-") + QUuid::createUuid().toString());
        store.setDataSource(path);
        try {
            StoreTransaction transaction(store);
            for (const QString& statement : statements())
                store.exec(statement);
            store.exec(QStringLiteral("INSERT INTO tArchivio (Riga, Riaccertamento, Esercizio) VALUES (1, ?, ?)"),
                       {kindText(year), year.residuesYear()});
            store.exec(QStringLiteral("PRAGMA user_version = %1").arg(kFormat));
            transaction.commit();
        } catch (const Error& e) {
            // The error is only kept here, and is thrown after the store's block has ended.
            error = e.message();
        }
    }
    if (!error.isEmpty()) {
        // Removes the file and its SQLite rollback journal, so a failed creation leaves neither
        // behind.
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        throw EDatabaseError(QStringLiteral("Impossibile creare l'archivio '%1': %2").arg(path, error));
    }
}

namespace {

// An empty column list is taken to mean that the table is missing, and this throws for it.
QList<ColumnDef> columnsOf(LocalStore& store, const QString& table)
{
    const QList<ColumnDef> columns = store.tableColumns(table);
    if (columns.isEmpty())
        throw EDatabaseError(QStringLiteral("Nell'archivio '%1' manca la tabella %2.")
                                 .arg(store.displayName(), table));
    return columns;
}

} // namespace

// Only on a local file: runs the CREATE TABLE statement of each schema table the store lacks.
// Indexes and triggers are not run here. tEntrate, tUscite and tFondiVincoli are never created, so
// a store without them stays as it is for columnsOf to refuse.
void addMissingTables(LocalStore& store, const QStringList& schema)
{
    static const QRegularExpression head(QStringLiteral("^CREATE TABLE (\\w+) \\("),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QStringList everyStore = {QStringLiteral("tEntrate"), QStringLiteral("tUscite"),
                                           QStringLiteral("tFondiVincoli")};
    if (store.isServer())
        return;
    QStringList missing;
    for (const QString& statement : schema) {
        const auto m = head.match(statement);
        if (m.hasMatch() && !everyStore.contains(m.captured(1), Qt::CaseInsensitive)
            && store.tableColumns(m.captured(1)).isEmpty())
            missing.append(statement);
    }
    if (missing.isEmpty())
        return;
    StoreTransaction transaction(store);
    for (const QString& statement : missing)
        store.exec(statement);
    transaction.commit();
    // Forgets the cached columns, because the tables created here would otherwise still read as
    // missing.
    store.forgetTableColumns();
}

// Compares the column names the schema declares with those in the store, without regard to case,
// and lists every name that is missing. One missing name gives "manca la colonna X"; two give
// "mancano le colonne X, Y".
void checkColumns(LocalStore& store, const QString& table)
{
    const QList<ColumnDef> columns = columnsOf(store, table);
    static const QRegularExpression column(QStringLiteral("^    (\\w+) [A-Z]"));
    QStringList missing;
    for (const QString& line : createStatement(table).split(u'\n')) {
        const auto m = column.match(line);
        if (!m.hasMatch() || m.captured(1) == u"CONSTRAINT")
            continue;
        const QString name = m.captured(1);
        // Added at start to a store of before them.
        if (name == u"Versione" || name == u"Creato")
            continue;
        if (std::none_of(columns.begin(), columns.end(), [&](const ColumnDef& c) {
                return c.name.compare(name, Qt::CaseInsensitive) == 0;
            }))
            missing.append(name);
    }
    if (!missing.isEmpty())
        throw EDatabaseError(
            QStringLiteral("Nella tabella %1 dell'archivio '%2' %3 %4: l'archivio non è di questa "
                           "versione del programma.")
                .arg(table, store.displayName(),
                     missing.size() == 1 ? QStringLiteral("manca la colonna")
                                         : QStringLiteral("mancano le colonne"),
                     missing.join(QStringLiteral(", "))));
}

// On a server the format comes from tArchivio.Formato, and a database without tArchivio is
// refused. On a local file it comes from user_version, which SQLite reports as 0 for a file that
// never set it. An empty result also gives 0.
int format(LocalStore& store)
{
    if (store.isServer()) {
        if (store.tableColumns(QStringLiteral("tArchivio")).isEmpty())
            throw EDatabaseError(QStringLiteral("Il database %1 non contiene un archivio di Ostrel: il suo proprietario "
                                                "lo crea con ostrelctl store init \"INDIRIZZO\".")
                                     .arg(store.displayName()));
        StoreRows q = store.exec(QStringLiteral("SELECT Formato FROM tArchivio"));
        return q.next() ? q.value(0).toInt() : 0;
    }
    StoreRows q = store.exec(QStringLiteral("PRAGMA user_version"));
    return q.next() ? q.value(0).toInt() : 0;
}

// A local file below kFormat passes here, to be upgraded by upgrade. A server below kFormat is
// refused, and any store above kFormat is refused whatever its kind.
void checkFormat(LocalStore& store)
{
    const int found = format(store);
    // On a server no officer's program changes the tables: the owner does.
    if (store.isServer() && found < kFormat)
        throw EDatabaseError(QStringLiteral("L'archivio sul server %1 è del formato %2, mentre questa versione di "
                                            "Ostrel usa il formato %3: il proprietario del database lo aggiorna con "
                                            "ostrelctl store upgrade \"INDIRIZZO\", poi si riavvia il programma.")
                                 .arg(store.displayName())
                                 .arg(found)
                                 .arg(kFormat));
    if (found > kFormat)
        throw EDatabaseError(
            QStringLiteral("L'archivio '%1' è stato creato o aggiornato da una versione più recente di "
                           "Ostrel (formato %2, mentre questa versione legge fino al formato %3): usarlo con "
                           "la versione più recente del programma. L'archivio non è stato modificato.")
                .arg(store.displayName())
                .arg(found)
                .arg(kFormat));
}

namespace {

// Format 2: tFondiVincoli and tEnte get their key.
void keyOneRowTables(LocalStore& store)
{
    // SQLite cannot add a key column to an existing table. Each such table is therefore rebuilt
    // under the name <table>_upgrade from the schema's declaration, filled, and renamed over the
    // old one. A table that already has Riga, or that is missing, is left alone.
    static const QRegularExpression head(QStringLiteral("^CREATE TABLE \\w+"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (const QString& table : {QStringLiteral("tFondiVincoli"), QStringLiteral("tEnte")}) {
        const QList<ColumnDef> columns = store.tableColumns(table);
        const bool keyed = std::any_of(columns.begin(), columns.end(), [](const ColumnDef& c) {
            return c.name.compare(QStringLiteral("Riga"), Qt::CaseInsensitive) == 0;
        });
        if (columns.isEmpty() || keyed)
            continue; // missing tables are added with their key
        const QString rebuilt = table + QStringLiteral("_upgrade");
        QString create = createStatement(table);
        create.replace(head, QStringLiteral("CREATE TABLE ") + rebuilt);
        store.exec(create);
        // Two rows were possible: each value typed is kept, the first row's
        // (the one the attachments printed) where both have one.
        QStringList names;
        QStringList firstValues;
        for (const ColumnDef& c : columns) {
            names.append(c.name);
            // Each column takes its first non-null value in rowid order. For example, if row 1 has
            // Nome NULL and row 2 has Nome 'X', the single new row gets 'X'.
            firstValues.append(QStringLiteral("(SELECT %1 FROM %2 WHERE %1 IS NOT NULL ORDER BY rowid LIMIT 1)")
                                   .arg(c.name, table));
        }
        // The single row is keyed Riga = 1. EXISTS keeps an empty table empty instead of giving it
        // a row of nulls.
        store.exec(QStringLiteral("INSERT INTO %1 (Riga, %2) SELECT 1, %3 WHERE EXISTS (SELECT 1 FROM %4)")
                       .arg(rebuilt, names.join(QStringLiteral(", ")), firstValues.join(QStringLiteral(", ")), table));
        // The old table is dropped before the rename, because the rebuilt one takes its name.
        store.exec(QStringLiteral("DROP TABLE %1").arg(table));
        store.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(rebuilt, table));
    }
}

// Format 3: the residue tables get the yearly reassessment's columns, and
// the store says it holds the extraordinary reassessment.
const QStringList kYearlyColumns = {
    QStringLiteral("Classificazione"), QStringLiteral("PianoConti"), QStringLiteral("Soggetto"),
    QStringLiteral("Vincolo"),         QStringLiteral("CIG"),        QStringLiteral("CUP"),
    QStringLiteral("ResEliminato"),    QStringLiteral("Causa"),      QStringLiteral("Motivazione"),
    QStringLiteral("Dubbio")};

// Runs at every local upgrade and changes only what is missing. It adds each column in
// kYearlyColumns that a residue table lacks, using the definition the schema declares, except
// ResEliminato on tEntrate. It then creates tArchivio if needed and inserts the extraordinary
// reassessment only when the table has no row, so a row already there is kept.
void addYearlyColumns(LocalStore& store)
{
    for (const QString& table : {QStringLiteral("tEntrate"), QStringLiteral("tUscite")}) {
        const QList<ColumnDef> columns = store.tableColumns(table);
        if (columns.isEmpty())
            continue; // refused by checkColumns, untouched
        for (const auto& [name, definition] : columnDefinitions(table)) {
            // Only these: a store that lacks another column is refused, untouched.
            if (!kYearlyColumns.contains(name) || (table == u"tEntrate" && name == u"ResEliminato"))
                continue;
            // A copy: clang 14 takes no structured binding into a lambda.
            const QString wanted = name;
            const bool present = std::any_of(columns.begin(), columns.end(), [&](const ColumnDef& c) {
                return c.name.compare(wanted, Qt::CaseInsensitive) == 0;
            });
            if (!present)
                store.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, definition));
        }
    }
    if (store.tableColumns(QStringLiteral("tArchivio")).isEmpty())
        store.exec(createStatement(QStringLiteral("tArchivio")));
    store.exec(QStringLiteral("INSERT INTO tArchivio (Riga, Riaccertamento, Esercizio) SELECT 1, ?, ? "
                              "WHERE NOT EXISTS (SELECT 1 FROM tArchivio)"),
               {kindText(ReassessmentYear::extraordinary()), ReassessmentYear::extraordinary().residuesYear()});
}

// Format 4: the sectors of the residues already there, and their acts.
void addSectorTables(LocalStore& store)
{
    // Creates only the sector tables that are missing.
    for (const QString& table : {QStringLiteral("tSettori"), QStringLiteral("tFirmeSettori")})
        if (store.tableColumns(table).isEmpty())
            store.exec(createStatement(table));
    // The columns are forgotten first, because fillFromResidues reads the tables just made.
    store.forgetTableColumns();
    Sectors::fillFromResidues(store);
}

// Format 5: the history of every change, the triggers that keep it, and
// the auditor's ticks.
void addHistory(LocalStore& store)
{
    // Picks out of the schema the tStoria table and its indexes, the triggers named *_storia and
    // the tCampione table, in the schema's own order.
    static const QRegularExpression history(
        QStringLiteral("^CREATE (TABLE tStoria |INDEX tStoria_|TRIGGER \\w+_storia |TABLE tCampione )"));
    for (const QString& statement : statements())
        if (history.match(statement).hasMatch())
            store.exec(statement);
}

// The server's part of the schema from the line that begins with `from`
// to the end of the line that holds `to`.
QString serverSchemaPart(const QString& from, const QString& to)
{
    // For example, from "CREATE TABLE tStoria (" to "EXECUTE FUNCTION storia_tuscite();" takes
    // everything up to the end of that last line. `to` is searched only after `from`, and a final
    // line without a newline is taken to the end of the text.
    const QString schema = serverSchema();
    const qsizetype start = schema.indexOf(from);
    const qsizetype last = schema.indexOf(to, start);
    if (start < 0 || last < 0)
        throw EInOutError(QStringLiteral("Lo schema dell'archivio sul server nel programma è incompleto (%1)").arg(from));
    const qsizetype end = schema.indexOf(u'\n', last);
    return schema.mid(start, end < 0 ? -1 : end - start);
}

} // namespace

// checkFormat runs first, so a newer store or an older server store is refused before anything
// changes. A server or a current file then returns untouched. The steps run in order inside one
// transaction, and user_version is written last, so a failed step commits nothing. For example, a
// format-1 file gets its keyed tables, the yearly columns, the sector tables and the history.
void upgrade(LocalStore& store)
{
    checkFormat(store);
    if (store.isServer())
        return;
    const int found = format(store);
    if (found == kFormat)
        return;
    StoreTransaction transaction(store);
    if (found < 2)
        keyOneRowTables(store);
    // Forgetting the columns here matters because keyOneRowTables may have rebuilt tables whose
    // cached columns are now stale.
    store.forgetTableColumns();
    addYearlyColumns(store);
    if (found < 4)
        addSectorTables(store);
    // The history is added only when tStoria is missing as well as the format being older.
    if (found < 5 && store.tableColumns(QStringLiteral("tStoria")).isEmpty())
        addHistory(store);
    store.exec(QStringLiteral("PRAGMA user_version = %1").arg(kFormat));
    transaction.commit();
    store.forgetTableColumns();
}

// A store with no tArchivio, no row 1, or a kind other than ORDINARIO counts as the extraordinary
// reassessment. ORDINARIO with a year that ReassessmentYear::ordinary refuses throws, citing the
// year and the reason for the refusal.
ReassessmentYear reassessment(LocalStore& store)
{
    if (store.tableColumns(QStringLiteral("tArchivio")).isEmpty())
        return ReassessmentYear::extraordinary();
    StoreRows q = store.exec(QStringLiteral("SELECT Riaccertamento, Esercizio FROM tArchivio WHERE Riga = 1"));
    if (!q.next() || q.value(0).toString() != QLatin1String("ORDINARIO"))
        return ReassessmentYear::extraordinary();
    const int year = q.value(1).toInt();
    const auto ordinary = ReassessmentYear::ordinary(year);
    if (!ordinary)
        throw EDatabaseError(QStringLiteral("L'archivio '%1' dice di essere per il riaccertamento ordinario di un "
                                            "esercizio non valido (%2): %3.")
                                 .arg(store.dataSource())
                                 .arg(year)
                                 .arg(ReassessmentYear::yearRefusal(year)));
    return *ordinary;
}

// Runs nothing itself. It returns either no statements, when Cap is already declared INTEGER, or
// four statements as lists of lines: create <table>_upgrade from the schema, copy the store's
// current columns into it by name, drop the old table, and rename the new one.
QList<QStringList> capUpgrade(LocalStore& store, const QString& table)
{
    const QList<ColumnDef> columns = columnsOf(store, table);
    const auto cap = std::find_if(columns.begin(), columns.end(), [](const ColumnDef& c) {
        return c.name.compare(QStringLiteral("Cap"), Qt::CaseInsensitive) == 0;
    });
    if (cap == columns.end())
        throw EDatabaseError(QStringLiteral("Nella tabella %1 dell'archivio '%2' manca la colonna Cap.")
                                 .arg(table, store.displayName()));
    if (cap->declaredType.trimmed().compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) == 0)
        return {};
    const QString create = createStatement(table);
    const QString rebuilt = table + QStringLiteral("_upgrade");
    QStringList names;
    for (const ColumnDef& c : columns)
        names.append(c.name);
    QString createRebuilt = create;
    createRebuilt.replace(QRegularExpression(QStringLiteral("^CREATE TABLE \\w+"),
                                             QRegularExpression::CaseInsensitiveOption),
                          QStringLiteral("CREATE TABLE ") + rebuilt);
    return {
        createRebuilt.split(u'\n'),
        {QStringLiteral("INSERT INTO %1 (%2)").arg(rebuilt, names.join(QStringLiteral(", "))),
         QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), table)},
        {QStringLiteral("DROP TABLE %1").arg(table)},
        {QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(rebuilt, table)},
    };
}

// Only on a local file. It gives the residue rows the Versione and Creato columns, fed by a single
// counter in tContatore and kept up by the schema's triggers. When the counter, the four columns
// and every trigger named in the schema are already present, it returns without a transaction.
void addRowVersions(LocalStore& store)
{
    if (store.isServer())
        return;
    const auto has = [&](const QString& table, const QString& column) {
        const QList<ColumnDef> columns = store.tableColumns(table);
        return std::any_of(columns.begin(), columns.end(), [&](const ColumnDef& c) {
            return c.name.compare(column, Qt::CaseInsensitive) == 0;
        });
    };
    static const QRegularExpression trigger(QStringLiteral("^CREATE TRIGGER (\\w+) "));
    QStringList triggers;
    for (const QString& statement : statements()) {
        const auto m = trigger.match(statement);
        if (m.hasMatch())
            triggers.append(statement);
    }
    const auto present = [&](const QString& statement) {
        // A trigger counts as present when sqlite_master holds one with the name the statement
        // declares.
        StoreRows q = store.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = ?"),
                                 {trigger.match(statement).captured(1)});
        return q.next() && q.value(0).toInt() > 0;
    };
    bool complete = has(QStringLiteral("tContatore"), QStringLiteral("Valore"));
    for (const QString& table : {QStringLiteral("tEntrate"), QStringLiteral("tUscite")})
        complete = complete && has(table, QStringLiteral("Versione")) && has(table, QStringLiteral("Creato"));
    if (complete && std::all_of(triggers.begin(), triggers.end(), present))
        return;
    StoreTransaction transaction(store);
    if (!has(QStringLiteral("tContatore"), QStringLiteral("Valore")))
        store.exec(createStatement(QStringLiteral("tContatore")));
    // OR IGNORE keeps the value of an existing counter row, and starts a new one at 0.
    store.exec(QStringLiteral("INSERT OR IGNORE INTO tContatore (Riga, Valore) VALUES (1, 0)"));
    for (const QString& table : {QStringLiteral("tEntrate"), QStringLiteral("tUscite")}) {
        for (const QString& column : {QStringLiteral("Versione"), QStringLiteral("Creato")})
            if (!has(table, column))
                store.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 INTEGER CONSTRAINT \"%2: intero\" "
                                          "CHECK (%2 IS NULL OR typeof(%2) = 'integer')")
                               .arg(table, column));
        // Forgets the cached columns after each table, so later reads see the columns just added.
        store.forgetTableColumns();
    }
    // The rows there get a first version, before any trigger would.
    store.exec(QStringLiteral("UPDATE tContatore SET Valore = Valore + 1"));
    // Every row that lacks either stamp gets the counter's new value for both. For example, a
    // counter at 0 becomes 1, and each old row gets Versione = Creato = 1.
    for (const QString& table : {QStringLiteral("tEntrate"), QStringLiteral("tUscite")})
        store.exec(QStringLiteral("UPDATE %1 SET Versione = (SELECT Valore FROM tContatore), Creato = (SELECT Valore "
                                  "FROM tContatore) WHERE Versione IS NULL OR Creato IS NULL")
                       .arg(table));
    // Triggers are created last, after the existing rows are stamped, and only those not yet
    // present.
    for (const QString& statement : triggers)
        if (!present(statement))
            store.exec(statement);
    transaction.commit();
    store.forgetTableColumns();
}

// Returns the whole server script as text. It throws when the resource is absent.
QString serverSchema()
{
    QFile file(QStringLiteral(":/schema/store-pg.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Lo schema dell'archivio sul server manca nel programma"));
    return QString::fromUtf8(file.readAll());
}

namespace {

// The triggers that tell every open program of the rows another officer
// wrote: made again at every upgrade, whatever the format.
void installLiveOffice(LocalStore& store)
{
    // The live triggers are installed from their own script through PostgresBackend::runScript.
    // The dynamic_cast throws std::bad_cast on a backend of any other type.
    QFile file(QStringLiteral(":/schema/store-pg-live.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Lo schema dell'archivio sul server manca nel programma"));
    dynamic_cast<PostgresBackend&>(store.backend())
        .runScript(QString::fromUtf8(file.readAll()),
                   QStringLiteral("Impossibile aggiornare l'archivio sul server %1").arg(store.displayName()));
}

} // namespace

// Slices the server script from the rights section's header up to the next "-- == " header, or to
// the end of the script when no header follows.
QString rightsSection()
{
    const QString schema = serverSchema();
    const qsizetype start = schema.indexOf(QStringLiteral("-- == Rights: the office's officers =="));
    const qsizetype end = schema.indexOf(QStringLiteral("\n-- == "), start + 1);
    return schema.mid(start, end < 0 ? -1 : end - start);
}

// Refuses an address that is not a server, a database that already holds one of the store's
// tables, and a database whose current schema holds any table, view, sequence or foreign table.
// Only then does it run the whole server schema, the live triggers and the tArchivio row with
// kFormat, in one transaction.
void initServer(LocalStore& store, const ReassessmentYear& year)
{
    if (!store.isServer())
        throw EDatabaseError(QStringLiteral("'%1' non è l'indirizzo di un database PostgreSQL "
                                            "(postgresql://server:porta/database).")
                                 .arg(store.displayName()));
    // The names are compared in lower case because PostgreSQL folds unquoted identifiers to lower
    // case.
    StoreRows held = store.exec(QStringLiteral(
        "SELECT COUNT(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relname IN ('tarchivio', 'tentrate', 'tuscite')"));
    if (held.next() && held.value(0).toInt() > 0)
        throw EDatabaseError(QStringLiteral("Il database %1 contiene già un archivio di Ostrel (o tabelle con i suoi "
                                            "nomi): non è stato modificato. Per aggiornarlo: ostrelctl store upgrade.")
                                 .arg(store.displayName()));
    // A database of something else (the accounting's, say) named by
    // mistake gets no tables of ours beside its own.
    StoreRows other = store.exec(QStringLiteral(
        "SELECT COUNT(*), MIN(c.relname) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'm', 'S', 'p', 'f')"));
    if (other.next() && other.value(0).toInt() > 0)
        throw EDatabaseError(QStringLiteral("Il database %1 non è vuoto (contiene %2 tabelle o sequenze, ad esempio "
                                            "%3): l'archivio si crea in un database vuoto, e questo non è stato "
                                            "modificato.")
                                 .arg(store.displayName())
                                 .arg(other.value(0).toInt())
                                 .arg(other.value(1).toString()));
    auto& server = dynamic_cast<PostgresBackend&>(store.backend());
    StoreTransaction transaction(store);
    server.runScript(serverSchema(), QStringLiteral("Impossibile creare l'archivio sul server %1").arg(store.displayName()));
    installLiveOffice(store);
    store.exec(QStringLiteral("INSERT INTO tArchivio (Riga, Formato, Riaccertamento, Esercizio) VALUES (1, ?, ?, ?)"),
               {kFormat, kindText(year), year.residuesYear()});
    transaction.commit();
    store.forgetTableColumns();
}

// Returns the format found before the upgrade. A newer format is refused through checkFormat, and
// the current format only gets its live triggers installed again. An older format gets, in one
// transaction, the live triggers, the missing columns, the format 4 and 5 steps when the found
// format is below them, and the rights. Formato is written last.
int upgradeServer(LocalStore& store)
{
    const int found = format(store);
    if (found > kFormat)
        checkFormat(store);
    if (found == kFormat) {
        StoreTransaction transaction(store);
        installLiveOffice(store);
        transaction.commit();
        return found;
    }
    StoreTransaction transaction(store);
    installLiveOffice(store);
    // Each later format adds its steps here, before its number. Format 3:
    // the columns of the yearly reassessment, as the schema declares them.
    static const QRegularExpression column(QStringLiteral("^    (\\w+) [A-Z]"));
    for (const QString& table : {QStringLiteral("tArchivio"), QStringLiteral("tEntrate"), QStringLiteral("tUscite")}) {
        const QList<ColumnDef> present = store.tableColumns(table);
        const QString schema = serverSchema();
        // The table's declaration runs from "CREATE TABLE name (" to the line that closes it with
        // ");". Column lines follow the same four-space rule as on a local file.
        const qsizetype start = schema.indexOf(QStringLiteral("CREATE TABLE %1 (").arg(table));
        const qsizetype end = schema.indexOf(QStringLiteral("\n);"), start);
        for (const QString& line : schema.mid(start, end - start).split(u'\n')) {
            const auto m = column.match(line);
            if (!m.hasMatch() || m.captured(1) == u"CONSTRAINT")
                continue;
            const QString name = m.captured(1);
            if (std::none_of(present.begin(), present.end(),
                             [&](const ColumnDef& c) { return c.name.compare(name, Qt::CaseInsensitive) == 0; })) {
                QString definition = line.trimmed();
                if (definition.endsWith(u','))
                    definition.chop(1);
                // As the schema writes it: its collations and rules' names kept.
                const QString what = QStringLiteral("Impossibile aggiornare l'archivio sul server %1");
                dynamic_cast<PostgresBackend&>(store.backend())
                    .runScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, definition),
                               what.arg(store.displayName()));
            }
        }
    }
    // Format 4: the sectors' tables, tSettori filled from the residues.
    if (found < 4) {
        const QString schema = serverSchema();
        for (const QString& table : {QStringLiteral("tSettori"), QStringLiteral("tFirmeSettori")}) {
            if (!store.tableColumns(table).isEmpty())
                continue;
            const qsizetype start = schema.indexOf(QStringLiteral("CREATE TABLE %1 (").arg(table));
            const qsizetype end = schema.indexOf(QStringLiteral("\n);"), start);
            // end + 3 keeps the closing "\n);", so each table is run as its full statement.
            dynamic_cast<PostgresBackend&>(store.backend())
                .runScript(schema.mid(start, end + 3 - start),
                           QStringLiteral("Impossibile aggiornare l'archivio sul server %1").arg(store.displayName()));
        }
        store.forgetTableColumns();
        Sectors::fillFromResidues(store);
    }
    // Format 5: the history, its triggers and the rights on it; the acts
    // numbered by the server.
    if (found < 5) {
        const QString what = QStringLiteral("Impossibile aggiornare l'archivio sul server %1").arg(store.displayName());
        auto& server = dynamic_cast<PostgresBackend&>(store.backend());
        server.runScript(serverSchemaPart(QStringLiteral("CREATE TABLE tStoria ("),
                                          QStringLiteral("EXECUTE FUNCTION storia_tuscite();")),
                         what);
        // A table the format 4 step just made has its identity already.
        server.runScript(QStringLiteral("DO $$ BEGIN IF (SELECT attidentity FROM pg_attribute WHERE attrelid = "
                                        "'tfirmesettori'::regclass AND attname = 'id') = '' THEN ALTER TABLE "
                                        "tFirmeSettori ALTER COLUMN Id ADD GENERATED BY DEFAULT AS IDENTITY; "
                                        "END IF; END $$;\n"
                                        "SELECT setval(pg_get_serial_sequence('tfirmesettori', 'id'), "
                                        "COALESCE(MAX(Id), 0) + 1, false) FROM tFirmeSettori;"),
                         what);
    }
    // Format 6: the officers' rights (the group roles, grants, Row Level
    // Security, the lock of a signed sector); their grants given again by
    // every upgrade, so that the tables a format adds get theirs.
    if (store.tableColumns(QStringLiteral("tRuoli")).isEmpty())
        dynamic_cast<PostgresBackend&>(store.backend())
            .runScript(rightsSection(),
                       QStringLiteral("Impossibile aggiornare l'archivio sul server %1").arg(store.displayName()));
    else
        store.exec(QStringLiteral("SELECT imposta_diritti()"));
    store.forgetTableColumns();
    // The format is raised only after every step has succeeded, within the same transaction.
    store.exec(QStringLiteral("UPDATE tArchivio SET Formato = ?"), {kFormat});
    transaction.commit();
    store.forgetTableColumns();
    return found;
}

} // namespace ostrel::StoreSchema
