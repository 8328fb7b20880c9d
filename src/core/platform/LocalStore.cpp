/*
 * Owns the connection to the store and routes statements, transactions, bulk writers, backups and
 * locks to its backend. The data source text picks the backend: a SQLite file or a PostgreSQL
 * server. backend() creates it lazily, and open() connects it; most statement methods call open()
 * first. close() and setDataSource() drop the backend together with the cached table columns, so
 * the next use reconnects. Login refusals loop through askLogin, and change watching is rewired
 * onto each newly opened backend.
 */
#include "LocalStore.h"

#include "Errors.h"
#include "PostgresBackend.h"
#include "SqliteBackend.h"

namespace ostrel {

LocalStore::LocalStore(QString connectionName) : m_connectionName(std::move(connectionName)) {}

LocalStore::~LocalStore()
{
    close();
}

bool LocalStore::isServer(const QString& source)
{
    const QString s = source.trimmed();
    return s.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || s.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString LocalStore::displayName(const QString& source)
{
    return isServer(source) ? PostgresBackend::place(source.trimmed()) : source;
}

void LocalStore::setDataSource(const QString& source)
{
    close();
    // A password given for one server is never sent to another.
    if (!isServer(source) || displayName(source) != displayName(m_dataSource))
        m_login = {};
    m_dataSource = source;
}

StoreBackend& LocalStore::backend()
{
    if (!m_backend) {
        // The server gets the trimmed URI and the current login; a file path is passed untrimmed.
        if (isServer(m_dataSource))
            m_backend = std::make_unique<PostgresBackend>(m_dataSource.trimmed(), m_login);
        else
            m_backend = std::make_unique<SqliteBackend>(m_dataSource);
        // The lambda reads onWaitForLock when it fires, so a handler set after the backend was
        // made still receives the text.
        m_backend->onWaitForLock = [this](const QString& text) {
            if (onWaitForLock)
                onWaitForLock(text);
        };
    }
    return *m_backend;
}

void LocalStore::open()
{
    // Each refusal answered by askLogin stores the new login and discards the backend. The next
    // pass through backend() then builds a backend that carries that login.
    for (;;) {
        try {
            backend().open();
            break;
        } catch (const EStoreLogin& refusal) {
            if (!askLogin)
                throw;
            StoreLogin login = m_login;
            // Offers the user name the server refused when none is known yet.
            if (login.user.isEmpty())
                login.user = refusal.user();
            if (!askLogin(refusal, login))
                throw EAbort();
            m_login = login;
            m_backend.reset();
        }
    }
    // m_opened is false only after construction or close(), so each new backend is watched once.
    // Repeated open() calls do not add watchers.
    if (!m_opened && m_onChange)
        startWatching();
    m_opened = true;
}

void LocalStore::watchChanges(std::function<void(const StoreChange& change)> onChange)
{
    m_onChange = std::move(onChange);
    // When the store is closed, the next open() starts the watch.
    if (isOpen())
        startWatching();
}

void LocalStore::startWatching()
{
    m_backend->watchChanges([this](const QString& payload) {
        // A payload that StoreChange::parse rejects is dropped without a call.
        if (const std::optional<StoreChange> change = StoreChange::parse(payload); change && m_onChange)
            m_onChange(*change);
    });
}

bool LocalStore::encrypted()
{
    open();
    // A SQLite backend fails the cast, giving false.
    const auto* server = dynamic_cast<PostgresBackend*>(m_backend.get());
    return server && server->encrypted();
}

bool LocalStore::isOpen() const
{
    return m_backend && m_opened;
}

void LocalStore::close()
{
    m_columns.clear();
    m_backend.reset();
    m_opened = false;
}

StoreRows LocalStore::exec(const QString& sql, const QVariantList& values, const QString& what)
{
    return StoreRows(query(sql, values, what));
}

std::unique_ptr<StoreResult> LocalStore::query(const QString& sql, const QVariantList& values, const QString& what)
{
    open();
    return m_backend->execute(sql, values,
                              what.isEmpty() ? QStringLiteral("Istruzione rifiutata dall'archivio") : what);
}

QList<ColumnDef> LocalStore::tableColumns(const QString& table)
{
    // The cache key is lower-cased, so "Residui" and "residui" share one entry. An empty result is
    // not cached, so a table created later is still found.
    const QString key = table.toLower();
    if (auto it = m_columns.constFind(key); it != m_columns.constEnd())
        return *it;
    open();
    const QList<ColumnDef> columns = m_backend->tableColumns(table);
    if (!columns.isEmpty())
        m_columns.insert(key, columns);
    return columns;
}

void LocalStore::begin()
{
    open();
    m_backend->begin();
}

void LocalStore::commit()
{
    open();
    m_backend->commit();
}

void LocalStore::rollback()
{
    // Does not open: with no open connection there is nothing to roll back. A StoreTransaction
    // ending after close() therefore does not reconnect.
    if (m_backend && m_opened)
        m_backend->rollback();
}

bool LocalStore::inTransaction()
{
    open();
    return m_backend->inTransaction();
}

void LocalStore::lockForWrite(const QStringList& tables)
{
    // On SQLite nothing is run, because the transaction's own lock already keeps other writers
    // out.
    if (!isServer())
        return;
    QStringList names;
    // Each table name is quoted by the backend's dialect before it joins the statement.
    for (const QString& table : tables)
        names.append(dialect().quote(table));
    exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(names.join(u", ")));
}

namespace {

SqliteBackend& fileStore(LocalStore& store, const char* what)
{
    // Throws EDatabaseError, naming the calling method, when the backend is not SQLite.
    auto* file = dynamic_cast<SqliteBackend*>(&store.backend());
    if (!file)
        throw EDatabaseError(QStringLiteral("%1: l'archivio non è un file").arg(QLatin1String(what)));
    return *file;
}

} // namespace

void LocalStore::backupTo(const QString& path)
{
    open();
    if (auto* server = dynamic_cast<PostgresBackend*>(&backend()))
        server->copyTo(path);
    else
        fileStore(*this, "backupTo").backupTo(path);
}

void LocalStore::restoreFrom(const QString& path)
{
    open();
    // Cached columns are forgotten first, because the restored tables may be declared differently.
    forgetTableColumns();
    if (auto* server = dynamic_cast<PostgresBackend*>(&backend()))
        server->restoreFrom(path);
    else
        fileStore(*this, "restoreFrom").restoreFrom(path);
}

QString LocalStore::copySource(const QString& copy) const
{
    // On a server the copy's name becomes a URI to that copy; on a file the copy is already a
    // path.
    return isServer() ? PostgresBackend::copyUri(m_dataSource.trimmed(), copy) : copy;
}

std::unique_ptr<StoreLockHold> LocalStore::tryLock(StoreLock lock, bool exclusive)
{
    return backend().tryLock(lock, exclusive);
}

QString LocalStore::storeError(const QString& what, const QString& storeText)
{
    return backend().describe(what, storeText);
}

StoreTransaction::StoreTransaction(LocalStore& store) : m_store(store)
{
    m_store.begin();
}

StoreTransaction::~StoreTransaction()
{
    // Runs also when commit() threw, since m_done is then still false.
    if (!m_done)
        m_store.rollback();
}

void StoreTransaction::commit()
{
    m_store.commit();
    m_done = true;
}

StoreInsert::StoreInsert(LocalStore& store, const QString& table, const QStringList& columns, QString what)
{
    // backend() only creates the backend, so the store is opened before the writer is prepared.
    store.open();
    m_writer = store.backend().bulkWriter(table, columns, what);
}

StoreInsert::~StoreInsert() = default;

StoreUpdate::StoreUpdate(LocalStore& store, const QString& sql, const QString& what)
{
    store.open();
    m_writer = store.backend().repeated(sql, what);
}

StoreUpdate::~StoreUpdate() = default;

} // namespace ostrel
