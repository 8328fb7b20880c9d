/*
 * Keeps the store in one SQLite file through the C library, using Qt's SQL layer only to check
 * that Qt's driver runs the same library. open() checks the file's header and write permission,
 * then opens one connection with the store functions and a busy handler; execute() translates the
 * statement, takes a prepared one from a small cache keyed by its text, binds the values and wraps
 * it in a Result that steps it and hands it back when destroyed. Bulk inserts use a Writer with a
 * statement of its own; backups and restores copy whole pages, and locks between copies of the
 * program are files beside the store.
 */
#include "SqliteBackend.h"

#include "LocalStore.h"

#include "Errors.h"
#include "FileLock.h"
#include "OwnerOnly.h"
#include "StoreFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace ostrel {

namespace {

// A second copy of the program may hold the file's lock for a while (an
// import); wait for it rather than fail at once.
constexpr int kBusyTimeoutMs = 30000;
// The pause between retries; with the 30000 ms limit this allows 1500 attempts before giving up.
constexpr int kBusyStepMs = 20;

// Pairs a fragment of SQLite's English error text with the Italian sentence that describeError()
// puts in front of it.
struct Translation {
    const char* storeText;
    const char* italian;
};

// The order matters: the lookup stops at the first fragment that the raw text contains, compared
// without regard to case.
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
    // A failed init leaves its reason on the destination connection, which is why the error is
    // read from `to`.
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        return QString::fromUtf8(sqlite3_errmsg(to));
    int step;
    int waited = 0;
    // A count of -1 copies all pages in one step; BUSY or LOCKED is retried every 20 ms until
    // 30000 ms have passed, and on timeout the busy code's text is returned, which describeError()
    // turns into the sentence about another copy of the program.
    while ((step = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || step == SQLITE_LOCKED) {
        if (waited >= kBusyTimeoutMs)
            break;
        sqlite3_sleep(kBusyStepMs);
        waited += kBusyStepMs;
    }
    // Finish runs after a timeout as well, releasing the backup's locks; the step code, not
    // finish's result, decides whether the copy succeeded.
    sqlite3_backup_finish(backup);
    return step == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errstr(step));
}

// A second connection to another store file, closed when it goes.
class OtherFile {
public:
    // The flags carry no CREATE, so a missing file makes the open fail instead of creating a new
    // empty database.
    OtherFile(const QString& path, int flags)
    {
        m_status = sqlite3_open_v2(path.toUtf8().constData(), &m_handle, flags, nullptr);
    }
    // sqlite3_close accepts a null handle, and it also frees the handle SQLite returns from a
    // failed open.
    ~OtherFile() { sqlite3_close(m_handle); }
    // A handle whose open failed is reported as null, so callers test handle() first and then read
    // error().
    sqlite3* handle() const { return m_status == SQLITE_OK ? m_handle : nullptr; }
    QString error() const
    {
        // With a handle, the connection's message is more specific than the generic text of the
        // status code.
        return m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle))
                        : QString::fromUtf8(sqlite3_errstr(m_status));
    }

private:
    sqlite3* m_handle = nullptr;
    int m_status = SQLITE_ERROR;
};

// Integer kinds and bools go in as 64-bit integers, doubles as reals, and null or invalid values
// as NULL; anything else goes in as the UTF-8 text of its toString(), so a QByteArray is stored as
// text, not as a blob.
void bind(sqlite3_stmt* statement, int index, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::Short:
        sqlite3_bind_int64(statement, index, v.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, v.toDouble());
        break;
    default: {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because `text` is destroyed at the end of
        // this block.
        const QByteArray text = v.toString().toUtf8();
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

// A lock hold kept by a FileLock on a file; whether the lock was won is read through held() right
// after construction.
class FileHold : public StoreLockHold {
public:
    FileHold(const QString& path, bool exclusive)
        : m_lock(path, exclusive ? FileLock::Mode::Exclusive : FileLock::Mode::Shared)
    {
    }
    bool held() const { return m_lock.isLocked(); }

private:
    FileLock m_lock;
};

} // namespace

// Empty when the version and the source id reported by the driver both equal those of the library
// linked here; otherwise an Italian message naming both, with "sconosciuta" when the driver
// reported no version.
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

// Asks Qt's QSQLITE driver, over a temporary in-memory connection, which SQLite it runs. A failed
// query counts as a mismatch with an unknown version, and a failed open reports the driver as
// missing.
QString sqliteLibraryMismatch()
{
    const QString name = QStringLiteral("ostrel-sqlite-library");
    QString mismatch;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open()) {
            mismatch = QStringLiteral("Il driver SQLite di Qt non è installato.");
        } else {
            QSqlQuery query(db);
            mismatch = query.exec(QStringLiteral("SELECT sqlite_version(), sqlite_source_id()")) && query.next()
                ? sqliteLibraryMismatch(query.value(0).toString(), query.value(1).toString())
                : sqliteLibraryMismatch(QString(), QString());
        }
    }
    QSqlDatabase::removeDatabase(name);
    return mismatch;
}

// The rows of one statement, straight from SQLite: the statement has taken
// its first step when the result is made.
class SqliteBackend::Result : public StoreResult {
public:
    // Takes the first step at once, so that execute() throws any error and the column types can be
    // read off the first row; on failure the statement is handed back before throwing.
    Result(SqliteBackend& store, sqlite3_stmt* statement, bool cached, const QString& what)
        : m_store(store), m_statement(statement), m_cached(cached), m_what(what)
    {
        m_step = sqlite3_step(m_statement);
        if (m_step != SQLITE_ROW && m_step != SQLITE_DONE) {
            const QString error = QString::fromUtf8(sqlite3_errmsg(m_store.handle()));
            done();
            throw EDatabaseError(m_store.describe(m_what, error));
        }
        // Taken once, after the first step; later steps do not update it.
        m_changes = sqlite3_changes(m_store.handle());
        const int n = sqlite3_column_count(m_statement);
        for (int i = 0; i < n; ++i) {
            m_names.append(QString::fromUtf8(sqlite3_column_name(m_statement, i)));
            // Declared types come from table columns. An expression has none, so its type is
            // guessed from the first row: COUNT(*) gives Int4, while a row-less result or a text
            // or null value stays Text.
            const char* declared = sqlite3_column_decltype(m_statement, i);
            FieldType type = FieldType::Text;
            if (declared)
                type = columnFromDeclaration(m_names.back(), QString::fromUtf8(declared)).type;
            else if (m_step == SQLITE_ROW && sqlite3_column_type(m_statement, i) == SQLITE_INTEGER)
                type = FieldType::Int4;
            else if (m_step == SQLITE_ROW && sqlite3_column_type(m_statement, i) == SQLITE_FLOAT)
                type = FieldType::Real;
            m_types.push_back(type);
        }
    }
    ~Result() override { done(); }

    // The first call only reports the step the constructor took, and later calls step again. An
    // error hands the statement back and throws; after done(), every call returns false.
    bool next() override
    {
        if (!m_statement)
            return false;
        if (m_first) {
            m_first = false;
            return m_step == SQLITE_ROW;
        }
        m_step = sqlite3_step(m_statement);
        if (m_step == SQLITE_ROW)
            return true;
        if (m_step != SQLITE_DONE) {
            const QString error = QString::fromUtf8(sqlite3_errmsg(m_store.handle()));
            done();
            throw EDatabaseError(m_store.describe(m_what, error));
        }
        return false;
    }
    int columnCount() const override { return int(m_names.size()); }
    QString columnName(int column) const override { return m_names.value(column); }
    FieldType columnType(int column) const override { return m_types[size_t(column)]; }
    // These read the current row, so they hold only after next() has returned true and until its
    // next call.
    bool isNull(int column) const override { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    qint64 integer(int column) const override { return sqlite3_column_int64(m_statement, column); }
    double real(int column) const override { return sqlite3_column_double(m_statement, column); }
    // The view points into SQLite's own buffer and lasts only until the next step or the next
    // conversion of that column; a NULL cell gives an empty view.
    QByteArrayView utf8(int column) const override
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return QByteArrayView(text, text ? sqlite3_column_bytes(m_statement, column) : 0);
    }
    int rowsAffected() const override { return m_changes; }
    // By what the cell holds: SQLite keeps any value in any column.
    QVariant value(int column) const override
    {
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(m_statement, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_statement, column));
        // Blob bytes are copied into the QByteArray because SQLite's buffer changes on the next
        // step.
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                                       sqlite3_column_bytes(m_statement, column)));
        default: {
            const QByteArrayView text = utf8(column);
            return QVariant(QString::fromUtf8(text.data(), text.size()));
        }
        }
    }

private:
    // Resets the statement and clears its bindings so that a cached statement comes back clean; a
    // cached one is only marked free in the store, any other is finalized. Nulling the pointer
    // makes the destructor's later call do nothing after an error.
    void done()
    {
        if (!m_statement)
            return;
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        if (m_cached)
            m_store.release(m_statement);
        else
            sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }

    SqliteBackend& m_store;
    sqlite3_stmt* m_statement;
    bool m_cached;
    QString m_what;
    int m_step = SQLITE_DONE;
    // Whether next() has yet to report the step the constructor took.
    bool m_first = true;
    int m_changes = 0;
    QStringList m_names;
    std::vector<FieldType> m_types;
};

// One INSERT prepared for many rows, each value bound straight from its C++
// type: a bulk write spends no variant and no text copy per value.
class SqliteBackend::Writer : public StoreBulkWriter {
public:
    // Builds an INSERT that lists each column quoted by the dialect, with one placeholder per
    // column; for columns a and b the values part is VALUES (?, ?).
    Writer(SqliteBackend& store, const QString& table, const QStringList& columns, QString what)
        : Writer(store, insertText(store, table, columns), std::move(what))
    {
    }
    Writer(SqliteBackend& store, const QString& sql, QString what) : m_store(store), m_what(std::move(what))
    {
        const QByteArray text = sql.toUtf8();
        // Its own statement: the store's cache may finalize the ones it holds.
        sqlite3* db = store.connection();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_statement, nullptr) != SQLITE_OK) {
            const QString error = QString::fromUtf8(sqlite3_errmsg(db));
            // On failure SQLite leaves the statement null, and finalizing null is harmless; the
            // throw happens before the object exists, so the destructor does not run.
            sqlite3_finalize(m_statement);
            throw EDatabaseError(m_store.describe(m_what, error));
        }
    }
    static QString insertText(SqliteBackend& store, const QString& table, const QStringList& columns)
    {
        QStringList quoted;
        for (const QString& column : columns)
            quoted.append(store.dialect().quote(column));
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(store.dialect().quote(table), quoted.join(u", "),
                 QStringList(columns.size(), QStringLiteral("?")).join(u", "));
    }
    ~Writer() override { sqlite3_finalize(m_statement); }

    // Columns count from 0 here and from 1 in SQLite's bind calls.
    void setNull(int column) override { sqlite3_bind_null(m_statement, column + 1); }
    void setInteger(int column, qint64 value) override { sqlite3_bind_int64(m_statement, column + 1, value); }
    void setReal(int column, double value) override { sqlite3_bind_double(m_statement, column + 1, value); }
    void setText(int column, QStringView text) override
    {
        // Empty, not null, as a text always was; the pointer of an empty view may be null.
        static const char16_t empty = 0;
        // SQLITE_STATIC keeps only the pointer, so the caller's text must stay alive until
        // writeRow() has stepped; the length in bytes is twice the number of UTF-16 units.
        sqlite3_bind_text16(m_statement, column + 1, text.isEmpty() ? &empty : text.utf16(),
                            int(text.size() * 2), SQLITE_STATIC);
    }
    void setUtf8(int column, const char* text, int bytes) override
    {
        // A null or empty buffer becomes a literal empty string, so the cell holds empty text, not
        // NULL.
        sqlite3_bind_text(m_statement, column + 1, bytes != 0 && text ? text : "", bytes, SQLITE_STATIC);
    }
    void writeRow() override
    {
        // The error text is taken before the reset, which prepares the statement for the next row.
        // The bindings stay in place, so a column that is not set again repeats the previous row's
        // value.
        const int step = sqlite3_step(m_statement);
        const QString error = step == SQLITE_DONE ? QString()
                                                  : QString::fromUtf8(sqlite3_errmsg(m_store.handle()));
        sqlite3_reset(m_statement);
        if (!error.isNull())
            throw EDatabaseError(m_store.describe(m_what, error));
    }
    // Each row is written as it comes; the caller's transaction holds them.
    void finish() override {}

private:
    SqliteBackend& m_store;
    QString m_what;
    sqlite3_stmt* m_statement = nullptr;
};

// Opens nothing; the connection is made by open() or by the first call to connection().
SqliteBackend::SqliteBackend(QString path) : m_path(std::move(path)) {}

// Kept statements are finalized before the connection closes; with any left unfinalized, close_v2
// would keep the connection alive until they went.
SqliteBackend::~SqliteBackend()
{
    for (sqlite3_stmt* statement : std::as_const(m_prepared))
        sqlite3_finalize(statement);
    if (m_handle)
        sqlite3_close_v2(m_handle);
}

// Refuses an empty path, a missing file, a folder, an unreadable file, an Access database and any
// other file that is not SQLite, each with its own Italian message, so the office reads which case
// it is rather than SQLite's generic error.
void SqliteBackend::checkFile() const
{
    if (m_path.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral(
            "Non è indicato il file dell'archivio: la prima riga del file delle impostazioni è "
            "vuota."));
    const QFileInfo info(m_path);
    if (!info.exists())
        throw EDatabaseError(QStringLiteral("Il file dell'archivio '%1' non esiste.").arg(m_path));
    if (info.isDir())
        throw EDatabaseError(QStringLiteral("'%1' è una cartella, non il file dell'archivio.").arg(m_path));
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Impossibile aprire il file dell'archivio '%1': %2")
                                 .arg(m_path, file.errorString()));
    const QByteArray head = file.read(32);
    // The first 16 bytes, the NUL included, mark a SQLite 3 file.
    if (head.isEmpty() || head.startsWith(QByteArray("SQLite format 3\0", 16))) {
        // An empty file is an empty store; its missing tables are reported later.
        checkWritable();
        return;
    }
    // Bytes 4 to 18 of the header hold the Jet or ACE tag of an Access file.
    const QByteArray jetTag = head.mid(4, 15);
    if (jetTag == "Standard Jet DB" || jetTag == "Standard ACE DB")
        throw EDatabaseError(
            QStringLiteral(
                "Il file '%1' è un database Microsoft Access (Jet), che questa versione di Ostrel "
                "non legge: l'archivio deve essere un file SQLite, creato con \"ostrelctl "
                "create-store\" e indicato nella prima riga del file delle impostazioni.")
                .arg(m_path));
    throw EDatabaseError(
        QStringLiteral("Il file '%1' non è un archivio di Ostrel (non è un database SQLite).").arg(m_path));
}

// Opening the file for read and write proves its permission, and a temporary file in its folder
// proves the journal can be made; each failure names the path in native form and gives the
// system's reason.
void SqliteBackend::checkWritable() const
{
    // Without this the store opens and shows its rows, and only the first
    // registration fails, with the store's own "unable to open database file".
    QFile file(m_path);
    if (!file.open(QIODevice::ReadWrite))
        throw EDatabaseError(
            QStringLiteral("Il file dell'archivio '%1' si può leggere ma non scrivere: il programma non "
                           "potrebbe registrare nulla. Chiedere al tecnico il permesso di scrittura sul "
                           "file, oppure indicare nella prima riga del file delle impostazioni una copia "
                           "dell'archivio in una cartella in cui si può scrivere. (%2)")
                .arg(QDir::toNativeSeparators(m_path), file.errorString()));
    file.close();
    // Each registration writes its journal beside the store.
    const QString folder = QFileInfo(m_path).absolutePath();
    // QTemporaryFile replaces the XXXXXX with a unique suffix and deletes the probe when it goes
    // out of scope.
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

// Does nothing once open. The handle is kept only after a successful open, so a failure leaves the
// backend closed and a later call tries again.
void SqliteBackend::open()
{
    if (m_handle)
        return;
    checkFile();
    sqlite3* db = nullptr;
    // Used by one thread at a time (the program's threads that read files
    // never touch it): no lock around every call, a tenth of a bulk write.
    const int status =
        sqlite3_open_v2(m_path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (status != SQLITE_OK) {
        // A failed open may still return a handle carrying the message; without one, the status
        // code's text is used. The handle is closed either way.
        const QString error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(status));
        sqlite3_close(db);
        throw EDatabaseError(describe(QStringLiteral("Impossibile aprire l'archivio '%1'").arg(m_path), error));
    }
    m_handle = db;
    // The store functions and the busy handler are in place before any statement runs; without the
    // handler, a locked file would fail at once.
    installStoreFunctions(m_handle);
    sqlite3_busy_handler(m_handle, &SqliteBackend::waitForLock, this);
}

// Opens on first use, so every path to the handle passes through checkFile(); it throws whatever
// open() throws.
sqlite3* SqliteBackend::connection()
{
    open();
    return m_handle;
}

// SQLite passes how many times it has already called the handler for this lock. Returning 1 sleeps
// 20 ms and retries; once attempt reaches 1500, that is 30000 ms in all, it returns 0 and the
// statement fails as locked. Only the first call tells onWaitForLock, giving the limit as 30000 /
// 1000 = 30 seconds.
int SqliteBackend::waitForLock(void* store, int attempt)
{
    if (attempt * kBusyStepMs >= kBusyTimeoutMs)
        return 0;
    auto* self = static_cast<SqliteBackend*>(store);
    if (attempt == 0 && self->onWaitForLock)
        self->onWaitForLock(QStringLiteral(
            "L'archivio è occupato da un'altra copia del programma: attendo che lo liberi (al "
            "massimo %1 secondi)...").arg(kBusyTimeoutMs / 1000));
    sqlite3_sleep(kBusyStepMs);
    return 1;
}

// Returns the kept statement for this text when no Result is reading it, marking it busy.
// Otherwise it prepares a new one: if the text is kept but busy, the new statement stays out of
// the cache and is finalized after use; if not, it joins the cache. *cached tells the Result
// whether to release or finalize it.
sqlite3_stmt* SqliteBackend::prepare(const QString& sql, const QString& what, bool* cached)
{
    sqlite3* db = connection();
    if (sqlite3_stmt* statement = m_prepared.value(sql)) {
        if (!m_busy.value(statement)) {
            m_busy.insert(statement, true);
            *cached = true;
            return statement;
        }
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        throw EDatabaseError(describe(what, error));
    }
    *cached = false;
    if (m_prepared.contains(sql))
        return statement; // the kept one is being read: this one goes after use
    // Filters typed in the windows give ever new texts: keep the cache small.
    if (m_prepared.size() >= 64) {
        // Busy statements survive the sweep, so the cache can grow past 64 while many results are
        // open.
        for (auto it = m_prepared.begin(); it != m_prepared.end();) {
            if (m_busy.value(*it)) {
                ++it;
                continue;
            }
            sqlite3_finalize(*it);
            m_busy.remove(*it);
            it = m_prepared.erase(it);
        }
    }
    m_prepared.insert(sql, statement);
    m_busy.insert(statement, true);
    *cached = true;
    return statement;
}

// Marks a cached statement free again; Result::done() calls it after the reset, so the next
// prepare() of the same text reuses it.
void SqliteBackend::release(sqlite3_stmt* statement)
{
    m_busy.insert(statement, false);
}

// Reads the connection's latest message, so it must be called right after the failing call and
// before any other statement.
void SqliteBackend::fail(const QString& what)
{
    throw EDatabaseError(describe(what, QString::fromUtf8(sqlite3_errmsg(m_handle))));
}

// The dialect turns the statement into SQLite's text and value list, and values bind from position
// 1. The Result takes its first step before returning, so errors from running the statement are
// thrown here.
std::unique_ptr<StoreResult> SqliteBackend::execute(const QString& sql, const QVariantList& values,
                                                    const QString& what)
{
    const StoreStatement statement = m_dialect.translate(sql, values);
    bool cached = false;
    sqlite3_stmt* prepared = prepare(statement.text, what, &cached);
    for (int i = 0; i < statement.values.size(); ++i)
        bind(prepared, i + 1, statement.values[i]);
    return std::make_unique<Result>(*this, prepared, cached, what);
}

// No callback is given, so any rows are discarded and only the connection's error is reported.
void SqliteBackend::runPlain(const char* sql, const QString& what)
{
    sqlite3* db = connection();
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(what);
}

// IMMEDIATE takes the write lock at once, waiting through the busy handler, rather than at the
// transaction's first write.
void SqliteBackend::begin()
{
    runPlain("BEGIN IMMEDIATE", QStringLiteral("Impossibile iniziare la transazione"));
}

void SqliteBackend::commit()
{
    runPlain("COMMIT", QStringLiteral("Impossibile registrare la transazione"));
}

// Does nothing when the store was never opened or no transaction is open, and it ignores errors.
void SqliteBackend::rollback()
{
    if (m_handle && !sqlite3_get_autocommit(m_handle))
        sqlite3_exec(m_handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Autocommit is off exactly while a BEGIN is open; the store is opened when needed.
bool SqliteBackend::inTransaction()
{
    return !sqlite3_get_autocommit(connection());
}

QList<ColumnDef> SqliteBackend::tableColumns(const QString& table)
{
    QList<ColumnDef> columns;
    auto result = execute(QStringLiteral("PRAGMA table_info(%1)").arg(m_dialect.quote(table)), {},
                          QStringLiteral("Istruzione rifiutata dall'archivio"));
    while (result->next())
        columns.append(columnFromDeclaration(result->value(1).toString(), result->value(2).toString()));
    return columns;
}

// A Writer for any statement run many times; the dialect translates its text with no values, which
// come later through the set calls.
std::unique_ptr<StoreBulkWriter> SqliteBackend::repeated(const QString& sql, const QString& what)
{
    return std::make_unique<Writer>(*this, m_dialect.translate(sql, {}).text, what);
}

std::unique_ptr<StoreBulkWriter> SqliteBackend::bulkWriter(const QString& table, const QStringList& columns,
                                                           const QString& what)
{
    return std::make_unique<Writer>(*this, table, columns, what);
}

// Program locks use holdFile() of the store's path, and export locks use a file beside the store
// ending in .export.lock; the result is null when the lock could not be taken.
std::unique_ptr<StoreLockHold> SqliteBackend::tryLock(StoreLock lock, bool exclusive)
{
    const QString file = lock == StoreLock::Program ? holdFile(m_path) : m_path + QStringLiteral(".export.lock");
    auto hold = std::make_unique<FileHold>(file, exclusive);
    if (!hold->held())
        return nullptr;
    return hold;
}

// The message for a damaged file points to restoring a copy and keeps the caller's words and the
// raw text at its end; every other text goes to describeError().
QString SqliteBackend::describe(const QString& what, const QString& raw) const
{
    // SQLITE_CORRUPT and SQLITE_NOTADB: the file itself, not the statement.
    if (raw.contains(QLatin1String("malformed"), Qt::CaseInsensitive)
        || raw.contains(QLatin1String("file is not a database"), Qt::CaseInsensitive))
        return QStringLiteral("Il file dell'archivio '%1' è danneggiato e non può essere usato: riportare "
                              "l'ultima copia buona con \"Copie dell'archivio...\" del programma, oppure con "
                              "ostrelctl restore COPIA (le copie dbOstrel-AAAAMMGG-HHMMSS.db sono nella cartella "
                              "di lavoro). (%2: %3)")
            .arg(QDir::toNativeSeparators(m_path), what, raw);
    return describeError(what, raw);
}

// Tries the fixed fragments first, then the patterns that name a table, column, rule or field,
// which replace the fragment's sentence when they match. For "no such column: nome" the result is
// `what`, then ": nell'archivio manca la colonna nome", then the raw text in brackets.
QString SqliteBackend::describeError(const QString& what, const QString& raw)
{
    QString italian;
    for (const Translation& t : kTranslations) {
        if (raw.contains(QLatin1String(t.storeText), Qt::CaseInsensitive)) {
            italian = QString::fromUtf8(t.italian);
            break;
        }
    }
    // Compiled once and shared between calls; \S+ ends the captured name at the first blank.
    static const QRegularExpression noTable(QStringLiteral("no such table: (\\S+)"));
    static const QRegularExpression noColumn(QStringLiteral("no such column: (\\S+)"));
    static const QRegularExpression check(QStringLiteral("CHECK constraint failed: (.+)"));
    static const QRegularExpression notNull(QStringLiteral("NOT NULL constraint failed: (\\S+)"));
    if (auto m = noTable.match(raw); m.hasMatch())
        italian = QStringLiteral("nell'archivio manca la tabella %1").arg(m.captured(1));
    else if (auto m = noColumn.match(raw); m.hasMatch())
        italian = QStringLiteral("nell'archivio manca la colonna %1").arg(m.captured(1));
    else if (auto m = check.match(raw); m.hasMatch())
        italian = QStringLiteral("un valore non è ammesso dall'archivio (regola: %1)").arg(m.captured(1).trimmed());
    else if (auto m = notNull.match(raw); m.hasMatch())
        italian = QStringLiteral("il campo %1 non può essere vuoto").arg(m.captured(1));
    // Not one the program knows: the office reads its own words, the
    // store's after them for the technician.
    if (italian.isEmpty())
        return QStringLiteral("%1 (%2)").arg(what, raw);
    return QStringLiteral("%1: %2 (%3)").arg(what, italian, raw);
}

// Creates the target with NewOnly and owner-only permissions, so an existing file is never
// overwritten, then copies every page into it; on failure the partial copy and its journal are
// removed.
void SqliteBackend::backupTo(const QString& path)
{
    sqlite3* store = connection();
    {
        QFile file(path);
        if (!OwnerOnly::open(file, QIODevice::NewOnly | QIODevice::WriteOnly))
            throw EInOutError(QStringLiteral("Impossibile creare la copia dell'archivio '%1': %2")
                                  .arg(path, file.errorString()));
    }
    QString error;
    {
        // The empty file made above is opened without CREATE; SQLite treats a zero-length file as
        // an empty database, which the page copy fills.
        const OtherFile copy(path, SQLITE_OPEN_READWRITE);
        // Under this connection's own write lock the pages are read through
        // a second one: the lock keeps every other writer out meanwhile.
        std::optional<OtherFile> reader;
        // Only inside a transaction is a second, read-only connection opened and used as the
        // source; otherwise this connection's pages are copied directly.
        if (!sqlite3_get_autocommit(store))
            reader.emplace(m_path, SQLITE_OPEN_READONLY);
        if (!copy.handle())
            error = copy.error();
        else if (reader && !reader->handle())
            error = reader->error();
        else
            error = copyPages(copy.handle(), reader ? reader->handle() : store);
    }
    // The scope above has already closed both extra connections when the files are removed.
    if (!error.isEmpty()) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        throw EDatabaseError(describeError(QStringLiteral("Impossibile copiare l'archivio in '%1'").arg(path), error));
    }
}

// Overwrites this store's pages with the copy's through the same connection, so the handle stays
// in use afterwards.
void SqliteBackend::restoreFrom(const QString& path)
{
    sqlite3* store = connection();
    // Statements kept would hold the old schema's pages.
    for (auto it = m_prepared.begin(); it != m_prepared.end();) {
        // Statements a Result is still reading are left in place.
        if (m_busy.value(*it)) {
            ++it;
            continue;
        }
        sqlite3_finalize(*it);
        m_busy.remove(*it);
        it = m_prepared.erase(it);
    }
    const OtherFile copy(path, SQLITE_OPEN_READONLY);
    // A copy that cannot be opened read-only reports its own error; the page copy waits up to
    // 30000 ms for other connections' locks.
    const QString error = copy.handle() ? copyPages(store, copy.handle()) : copy.error();
    if (!error.isEmpty())
        throw EDatabaseError(
            describeError(QStringLiteral("Impossibile riportare nell'archivio la copia '%1'").arg(path), error));
}

} // namespace ostrel
