#include "LocalStore.h"

#include "Errors.h"
#include "OwnerOnly.h"
#include "StoreFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <optional>
#include <sqlite3.h>

namespace ostrel {

namespace {

// A second copy of the program may hold the file's lock for a while (an
// import); wait for it rather than fail at once.
constexpr int kBusyTimeoutMs = 30000;
constexpr int kBusyStepMs = 20;

struct Translation {
    const char* storeText;
    const char* italian;
};

const Translation kTranslations[] = {
    {"database is locked",
     "l'archivio è occupato da un'altra copia del programma e l'attesa è scaduta: riprovare"},
    {"attempt to write a readonly database",
     "l'archivio è in sola lettura, non è possibile registrare"},
    {"database or disk is full", "il disco è pieno, non è possibile registrare"},
    {"disk I/O error", "errore di lettura o scrittura del disco"},
    {"file is not a database", "il file non è un archivio SQLite"},
    {"database disk image is malformed", "il file dell'archivio è danneggiato"},
    {"unable to open database file", "impossibile aprire il file dell'archivio"},
};

// Copies every page of one database into another, waiting for the other
// copies' locks as statements do; the store's error text, empty on success.
QString copyPages(sqlite3* to, sqlite3* from)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        return QString::fromUtf8(sqlite3_errmsg(to));
    int step;
    int waited = 0;
    while ((step = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || step == SQLITE_LOCKED) {
        if (waited >= kBusyTimeoutMs)
            break;
        sqlite3_sleep(kBusyStepMs);
        waited += kBusyStepMs;
    }
    sqlite3_backup_finish(backup);
    return step == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errstr(step));
}

// A second connection to another store file, closed when it goes.
class OtherFile {
public:
    OtherFile(const QString& path, int flags)
    {
        m_status = sqlite3_open_v2(path.toUtf8().constData(), &m_handle, flags, nullptr);
    }
    ~OtherFile() { sqlite3_close(m_handle); }
    sqlite3* handle() const { return m_status == SQLITE_OK ? m_handle : nullptr; }
    QString error() const
    {
        return m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle))
                        : QString::fromUtf8(sqlite3_errstr(m_status));
    }

private:
    sqlite3* m_handle = nullptr;
    int m_status = SQLITE_ERROR;
};

} // namespace

QString sqliteLibraryMismatch(const QString& driverVersion, const QString& driverSourceId)
{
    const QString ours = QString::fromUtf8(sqlite3_libversion());
    if (driverVersion == ours && driverSourceId == QString::fromUtf8(sqlite3_sourceid()))
        return QString();
    return QStringLiteral(
               "Ostrel e il driver SQLite di Qt usano due librerie SQLite diverse (%1 e %2): "
               "l'archivio non può essere usato. Reinstallare il programma.")
        .arg(ours, driverVersion.isEmpty() ? QStringLiteral("sconosciuta") : driverVersion);
}

QString sqliteLibraryMismatch(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT sqlite_version(), sqlite_source_id()")) || !query.next())
        return sqliteLibraryMismatch(QString(), QString());
    return sqliteLibraryMismatch(query.value(0).toString(), query.value(1).toString());
}

QString sqliteLibraryMismatch()
{
    const QString name = QStringLiteral("ostrel-sqlite-library");
    QString mismatch;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        mismatch = db.open() ? sqliteLibraryMismatch(db)
                             : QStringLiteral("Il driver SQLite di Qt non è installato.");
    }
    QSqlDatabase::removeDatabase(name);
    return mismatch;
}

ColumnDef columnFromDeclaration(const QString& name, const QString& declaredType)
{
    ColumnDef def{name, declaredType, FieldType::Text, 0};
    const QString t = declaredType.trimmed().toUpper();
    static const QRegularExpression sized(QStringLiteral("\\((\\d+)\\)"));
    if (t.startsWith(u"SMALLINT") || t.startsWith(u"INT2"))
        def.type = FieldType::Int2;
    else if (t.startsWith(u"INT"))
        def.type = FieldType::Int4;
    else if (t.startsWith(u"DOUBLE") || t.startsWith(u"REAL") || t.startsWith(u"FLOAT")
             || t.startsWith(u"NUMERIC") || t.startsWith(u"DECIMAL"))
        def.type = FieldType::Real;
    else if (t.startsWith(u"BOOL") || t.startsWith(u"BIT") || t.startsWith(u"YESNO"))
        def.type = FieldType::Bool;
    else {
        def.type = FieldType::Text;
        const auto m = sized.match(t);
        if (m.hasMatch())
            def.size = m.captured(1).toInt();
    }
    return def;
}

LocalStore::LocalStore(QString connectionName) : m_connectionName(std::move(connectionName)) {}

LocalStore::~LocalStore()
{
    close();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

void LocalStore::setDataSource(const QString& path)
{
    close();
    m_dataSource = path;
}

bool LocalStore::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName)
        && QSqlDatabase::database(m_connectionName, false).isOpen();
}

void LocalStore::close()
{
    m_columns.clear();
    for (sqlite3_stmt* statement : std::as_const(m_prepared))
        sqlite3_finalize(statement);
    m_prepared.clear();
    m_handle = nullptr;
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::database(m_connectionName, false).close();
}

void LocalStore::checkFile() const
{
    if (m_dataSource.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral(
            "Non è indicato il file dell'archivio: la prima riga del file delle impostazioni è "
            "vuota."));
    const QFileInfo info(m_dataSource);
    if (!info.exists())
        throw EDatabaseError(
            QStringLiteral("Il file dell'archivio '%1' non esiste.").arg(m_dataSource));
    if (info.isDir())
        throw EDatabaseError(
            QStringLiteral("'%1' è una cartella, non il file dell'archivio.").arg(m_dataSource));
    QFile file(m_dataSource);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Impossibile aprire il file dell'archivio '%1': %2")
                                 .arg(m_dataSource, file.errorString()));
    const QByteArray head = file.read(32);
    if (head.isEmpty() || head.startsWith(QByteArray("SQLite format 3\0", 16))) {
        // An empty file is an empty store; its missing tables are reported later.
        checkWritable();
        return;
    }
    const QByteArray jetTag = head.mid(4, 15);
    if (jetTag == "Standard Jet DB" || jetTag == "Standard ACE DB")
        throw EDatabaseError(
            QStringLiteral(
                "Il file '%1' è un database Microsoft Access (Jet), che questa versione di Ostrel "
                "non legge: l'archivio deve essere un file SQLite, creato con \"ostrelctl "
                "create-store\" e indicato nella prima riga del file delle impostazioni.")
                .arg(m_dataSource));
    throw EDatabaseError(
        QStringLiteral("Il file '%1' non è un archivio di Ostrel (non è un database SQLite).")
            .arg(m_dataSource));
}

void LocalStore::checkWritable() const
{
    // Without this the store opens and shows its rows, and only the first
    // registration fails, with the store's own "unable to open database file".
    QFile file(m_dataSource);
    if (!file.open(QIODevice::ReadWrite))
        throw EDatabaseError(
            QStringLiteral("Il file dell'archivio '%1' si può leggere ma non scrivere: il programma non "
                           "potrebbe registrare nulla. Chiedere al tecnico il permesso di scrittura sul "
                           "file, oppure indicare nella prima riga del file delle impostazioni una copia "
                           "dell'archivio in una cartella in cui si può scrivere. (%2)")
                .arg(QDir::toNativeSeparators(m_dataSource), file.errorString()));
    file.close();
    // Each registration writes its journal beside the store.
    const QString folder = QFileInfo(m_dataSource).absolutePath();
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("ostrel-prova-XXXXXX")));
    if (!probe.open())
        throw EDatabaseError(
            QStringLiteral("Nella cartella '%1', che contiene l'archivio, non si può scrivere: il programma "
                           "non potrebbe registrare nulla, perché ogni registrazione vi scrive il suo "
                           "giornale accanto all'archivio. Chiedere al tecnico il permesso di scrittura "
                           "sulla cartella, oppure copiare l'archivio in una cartella in cui si può "
                           "scrivere e indicarlo nella prima riga del file delle impostazioni. (%2)")
                .arg(QDir::toNativeSeparators(folder), probe.errorString()));
}

QSqlDatabase LocalStore::database()
{
    if (!QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen())
        return db;
    if (!db.isValid())
        throw EDatabaseError(QStringLiteral("Il driver SQLite di Qt non è installato."));
    checkFile();
    db.setDatabaseName(m_dataSource);
    if (!db.open())
        throw EDatabaseError(storeError(QStringLiteral("Impossibile aprire l'archivio '%1'").arg(m_dataSource),
                                        db.lastError().databaseText().isEmpty() ? db.lastError().text()
                                                                                : db.lastError().databaseText()));
    m_handle = nullptr;
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_handle = *static_cast<sqlite3* const*>(handle.data());
    if (!m_handle) {
        db.close();
        throw EDatabaseError(QStringLiteral("Il driver SQLite di Qt non dà accesso all'archivio"));
    }
    if (const QString mismatch = sqliteLibraryMismatch(db); !mismatch.isEmpty()) {
        m_handle = nullptr;
        db.close();
        throw EDatabaseError(mismatch);
    }
    installStoreFunctions(m_handle);
    sqlite3_busy_handler(m_handle, &LocalStore::waitForLock, this);
    return db;
}

int LocalStore::waitForLock(void* store, int attempt)
{
    if (attempt * kBusyStepMs >= kBusyTimeoutMs)
        return 0;
    auto* self = static_cast<LocalStore*>(store);
    if (attempt == 0 && self->onWaitForLock)
        self->onWaitForLock(QStringLiteral(
            "L'archivio è occupato da un'altra copia del programma: attendo che lo liberi (al "
            "massimo %1 secondi)...").arg(kBusyTimeoutMs / 1000));
    sqlite3_sleep(kBusyStepMs);
    return 1;
}

sqlite3* LocalStore::handle()
{
    if (!m_handle)
        database();
    return m_handle;
}

sqlite3_stmt* LocalStore::prepared(const QString& sql, const QString& what)
{
    sqlite3* db = handle();
    if (sqlite3_stmt* statement = m_prepared.value(sql))
        return statement;
    // Filters typed in the windows give ever new texts: keep the cache small.
    if (m_prepared.size() >= 64) {
        for (sqlite3_stmt* statement : std::as_const(m_prepared))
            sqlite3_finalize(statement);
        m_prepared.clear();
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        throw EDatabaseError(storeError(what, error));
    }
    m_prepared.insert(sql, statement);
    return statement;
}

int LocalStore::run(const QString& sql, const QVariantList& values, qint64* lastInsertRowId,
                    const QString& what)
{
    sqlite3_stmt* statement = prepared(sql, what);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        const int index = i + 1;
        if (!v.isValid() || v.isNull()) {
            sqlite3_bind_null(statement, index);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Bool:
        case QMetaType::UInt:
            sqlite3_bind_int64(statement, index, v.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(statement, index, v.toDouble());
            break;
        default: {
            const QByteArray text = v.toString().toUtf8();
            sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
    }
    const int step = sqlite3_step(statement);
    const QString error = step == SQLITE_DONE || step == SQLITE_ROW
        ? QString()
        : QString::fromUtf8(sqlite3_errmsg(m_handle));
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (!error.isNull())
        throw EDatabaseError(storeError(what, error));
    if (lastInsertRowId)
        *lastInsertRowId = sqlite3_last_insert_rowid(m_handle);
    return sqlite3_changes(m_handle);
}

QString LocalStore::storeError(const QString& what, const QString& raw) const
{
    // SQLITE_CORRUPT and SQLITE_NOTADB: the file itself, not the statement.
    if (raw.contains(QLatin1String("malformed"), Qt::CaseInsensitive)
        || raw.contains(QLatin1String("file is not a database"), Qt::CaseInsensitive))
        return QStringLiteral("Il file dell'archivio '%1' è danneggiato e non può essere usato: riportare "
                              "l'ultima copia buona con \"Copie dell'archivio...\" del programma, oppure con "
                              "ostrelctl restore COPIA (le copie dbOstrel-AAAAMMGG-HHMMSS.db sono nella cartella "
                              "di lavoro). (%2: %3)")
            .arg(QDir::toNativeSeparators(m_dataSource), what, raw);
    return describeError(what, raw);
}

QString LocalStore::describeError(const QString& what, const QSqlError& error)
{
    return describeError(what, error.databaseText().isEmpty() ? error.text() : error.databaseText());
}

QString LocalStore::describeError(const QString& what, const QString& raw)
{
    QString italian;
    for (const Translation& t : kTranslations) {
        if (raw.contains(QLatin1String(t.storeText), Qt::CaseInsensitive)) {
            italian = QString::fromUtf8(t.italian);
            break;
        }
    }
    static const QRegularExpression noTable(QStringLiteral("no such table: (\\S+)"));
    static const QRegularExpression noColumn(QStringLiteral("no such column: (\\S+)"));
    static const QRegularExpression check(QStringLiteral("CHECK constraint failed: (.+)"));
    static const QRegularExpression notNull(QStringLiteral("NOT NULL constraint failed: (\\S+)"));
    if (auto m = noTable.match(raw); m.hasMatch())
        italian = QStringLiteral("nell'archivio manca la tabella %1").arg(m.captured(1));
    else if (auto m = noColumn.match(raw); m.hasMatch())
        italian = QStringLiteral("nell'archivio manca la colonna %1").arg(m.captured(1));
    else if (auto m = check.match(raw); m.hasMatch())
        italian = QStringLiteral("un valore non è ammesso dall'archivio (regola: %1)")
                      .arg(m.captured(1).trimmed());
    else if (auto m = notNull.match(raw); m.hasMatch())
        italian = QStringLiteral("il campo %1 non può essere vuoto").arg(m.captured(1));
    // Not one the program knows: the office reads its own words, the
    // store's after them for the technician.
    if (italian.isEmpty())
        return QStringLiteral("%1 (%2)").arg(what, raw);
    return QStringLiteral("%1: %2 (%3)").arg(what, italian, raw);
}

QSqlQuery LocalStore::exec(const QString& sql, const QVariantList& values)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    bool ok;
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        if (ok) {
            for (const QVariant& v : values)
                query.addBindValue(v);
            ok = query.exec();
        }
    }
    if (!ok)
        throw EDatabaseError(storeError(QStringLiteral("Istruzione rifiutata dall'archivio"),
                                        query.lastError().databaseText().isEmpty() ? query.lastError().text()
                                                                                   : query.lastError().databaseText()));
    return query;
}

QList<ColumnDef> LocalStore::tableColumns(const QString& table)
{
    const QString key = table.toLower();
    if (auto it = m_columns.constFind(key); it != m_columns.constEnd())
        return *it;
    QList<ColumnDef> columns;
    QSqlQuery query = exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    while (query.next())
        columns.append(columnFromDeclaration(query.value(1).toString(), query.value(2).toString()));
    if (!columns.isEmpty())
        m_columns.insert(key, columns);
    return columns;
}

void LocalStore::backupTo(const QString& path)
{
    sqlite3* store = handle();
    {
        QFile file(path);
        if (!OwnerOnly::open(file, QIODevice::NewOnly | QIODevice::WriteOnly))
            throw EInOutError(QStringLiteral("Impossibile creare la copia dell'archivio '%1': %2")
                                  .arg(path, file.errorString()));
    }
    QString error;
    {
        const OtherFile copy(path, SQLITE_OPEN_READWRITE);
        // Under this connection's own write lock the pages are read through
        // a second one: the lock keeps every other writer out meanwhile.
        std::optional<OtherFile> reader;
        if (!sqlite3_get_autocommit(store))
            reader.emplace(m_dataSource, SQLITE_OPEN_READONLY);
        if (!copy.handle())
            error = copy.error();
        else if (reader && !reader->handle())
            error = reader->error();
        else
            error = copyPages(copy.handle(), reader ? reader->handle() : store);
    }
    if (!error.isEmpty()) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        throw EDatabaseError(describeError(
            QStringLiteral("Impossibile copiare l'archivio in '%1'").arg(path), error));
    }
}

void LocalStore::restoreFrom(const QString& path)
{
    sqlite3* store = handle();
    const OtherFile copy(path, SQLITE_OPEN_READONLY);
    const QString error = copy.handle() ? copyPages(store, copy.handle()) : copy.error();
    forgetTableColumns();
    if (!error.isEmpty())
        throw EDatabaseError(describeError(
            QStringLiteral("Impossibile riportare nell'archivio la copia '%1'").arg(path), error));
}

void LocalStore::runPlain(const char* sql, const QString& what)
{
    sqlite3* db = handle();
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw EDatabaseError(storeError(what, QString::fromUtf8(sqlite3_errmsg(db))));
}

void LocalStore::begin()
{
    runPlain("BEGIN IMMEDIATE", QStringLiteral("Impossibile iniziare la transazione"));
}

void LocalStore::commit()
{
    runPlain("COMMIT", QStringLiteral("Impossibile registrare la transazione"));
}

void LocalStore::rollback()
{
    if (m_handle && !sqlite3_get_autocommit(m_handle))
        sqlite3_exec(m_handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool LocalStore::inTransaction()
{
    return !sqlite3_get_autocommit(handle());
}

StoreTransaction::StoreTransaction(LocalStore& store) : m_store(store)
{
    m_store.begin();
}

StoreTransaction::~StoreTransaction()
{
    if (!m_done)
        m_store.rollback();
}

void StoreTransaction::commit()
{
    m_store.commit();
    m_done = true;
}

StoreInsert::StoreInsert(LocalStore& store, const QString& table, const QStringList& columns,
                         QString what)
    : m_store(store), m_handle(store.handle()), m_what(std::move(what))
{
    QStringList quoted;
    for (const QString& column : columns)
        quoted.append(u'"' + column + u'"');
    const QByteArray sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                               .arg(table, quoted.join(u", "),
                                    QStringList(columns.size(), QStringLiteral("?")).join(u", "))
                               .toUtf8();
    // Its own statement: the store's cache may finalize the ones it holds.
    if (sqlite3_prepare_v2(m_handle, sql.constData(), int(sql.size()), &m_statement, nullptr) != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(m_handle));
        sqlite3_finalize(m_statement);
        throw EDatabaseError(m_store.storeError(m_what, error));
    }
}

StoreInsert::~StoreInsert()
{
    sqlite3_finalize(m_statement);
}

void StoreInsert::setNull(int column)
{
    sqlite3_bind_null(m_statement, column + 1);
}

void StoreInsert::setInteger(int column, qint64 value)
{
    sqlite3_bind_int64(m_statement, column + 1, value);
}

void StoreInsert::setReal(int column, double value)
{
    sqlite3_bind_double(m_statement, column + 1, value);
}

void StoreInsert::setText(int column, QStringView text)
{
    // Empty, not null, as a text always was; the pointer of an empty view may be null.
    static const char16_t empty = 0;
    sqlite3_bind_text16(m_statement, column + 1, text.isEmpty() ? &empty : text.utf16(),
                        int(text.size() * 2), SQLITE_STATIC);
}

void StoreInsert::setUtf8(int column, const char* text, int bytes)
{
    sqlite3_bind_text(m_statement, column + 1, bytes != 0 && text ? text : "", bytes, SQLITE_STATIC);
}

void StoreInsert::insert()
{
    const int step = sqlite3_step(m_statement);
    const QString error = step == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(m_handle));
    sqlite3_reset(m_statement);
    if (!error.isNull())
        throw EDatabaseError(m_store.storeError(m_what, error));
}

} // namespace ostrel
