#pragma once

#include "StoreBackend.h"
#include "StoreChange.h"
#include "StoreLogin.h"

#include <QHash>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

namespace ostrel {

// The store calls SQLite's C API, and Qt's SQLite driver may be loaded in
// the same program: both must use the same library. Empty when they do,
// else the message that refuses to go on.
QString sqliteLibraryMismatch();
// The comparison with what the driver's library reported.
QString sqliteLibraryMismatch(const QString& driverVersion, const QString& driverSourceId);

// The rows of a statement run on the store, read forward.
class StoreRows {
public:
    StoreRows() = default;
    explicit StoreRows(std::unique_ptr<StoreResult> result) : m_result(std::move(result)) {}

    bool next() { return m_result && m_result->next(); }
    QVariant value(int column) const { return m_result->value(column); }
    bool isNull(int column) const { return m_result->isNull(column); }
    int columnCount() const { return m_result ? m_result->columnCount() : 0; }
    QString columnName(int column) const { return m_result->columnName(column); }
    int numRowsAffected() const { return m_result ? m_result->rowsAffected() : 0; }

private:
    std::unique_ptr<StoreResult> m_result;
};

// The connection to the store named by the settings file's first line: a
// file path is a local SQLite file, a postgresql:// (or postgres://) URI a
// PostgreSQL database shared by the office. It opens on first use.
class LocalStore {
public:
    explicit LocalStore(QString connectionName);
    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // Closes the connection; the next use opens the new store.
    void setDataSource(const QString& source);
    const QString& dataSource() const { return m_dataSource; }
    // A data source that names a PostgreSQL database.
    static bool isServer(const QString& source);
    // The store as a message names it: the file, or the server and the
    // database (never a password the address may hold).
    static QString displayName(const QString& source);
    QString displayName() const { return displayName(m_dataSource); }
    StoreKind kind() const { return isServer(m_dataSource) ? StoreKind::Postgres : StoreKind::Sqlite; }
    bool isServer() const { return kind() == StoreKind::Postgres; }
    const StoreDialect& dialect() { return backend().dialect(); }

    // Opens the store; throws EDatabaseError when it is missing or is not a
    // usable store. A refused login on a server is put to askLogin, when
    // set, until it connects or askLogin gives up.
    void open();

    // Who connects to a server: kept in memory while the store is the same
    // server's, never written anywhere.
    void setLogin(const StoreLogin& login) { m_login = login; }
    const StoreLogin& login() const { return m_login; }
    // Asked after a refused login, with the refusal: fills `login` and
    // returns true to try again, false to give up (open() then throws EAbort).
    std::function<bool(const EStoreLogin& refusal, StoreLogin& login)> askLogin;
    // The connection to the server is encrypted (TLS); false on a file.
    bool encrypted();

    // Other programs' writes to the residue tables, told from the event
    // loop within moments on a server (kept across reopenings); never on a
    // local file, which one officer uses.
    void watchChanges(std::function<void(const StoreChange& change)> onChange);
    bool isOpen() const;
    void close();

    // Runs one statement with positional values (`?`); throws EDatabaseError.
    StoreRows exec(const QString& sql, const QVariantList& values = {}, const QString& what = QString());
    std::unique_ptr<StoreResult> query(const QString& sql, const QVariantList& values, const QString& what);
    // Columns of a table in declared order; empty when the table is missing.
    QList<ColumnDef> tableColumns(const QString& table);
    void forgetTableColumns() { m_columns.clear(); }

    // A write transaction. On SQLite taken at once, so that reading then
    // writing in it cannot meet another copy's writer halfway.
    void begin();
    void commit();
    void rollback();
    bool inTransaction();
    // Inside a transaction, keeps every other writer of these tables out
    // until it ends (readers go on): on SQLite the transaction's own lock.
    void lockForWrite(const QStringList& tables);

    // A copy of the store and its restore: on a local file another file
    // (see SqliteBackend), on a server a schema of the same database (see
    // PostgresBackend), named by `path`.
    void backupTo(const QString& path);
    void restoreFrom(const QString& path);
    // The data source that opens the copy `copy` of this store.
    QString copySource(const QString& copy) const;

    // Taken at once or not at all: null when another holder prevents it.
    std::unique_ptr<StoreLockHold> tryLock(StoreLock lock, bool exclusive);

    // Called when a statement starts waiting for another copy's lock, with
    // the words to show; the wait lasts at most 30 seconds.
    std::function<void(const QString& text)> onWaitForLock;

    // Italian message for a statement the store refused.
    QString storeError(const QString& what, const QString& storeText);

    // The backend, made (not opened) on first use.
    StoreBackend& backend();

private:
    QString m_connectionName;
    QString m_dataSource;
    QHash<QString, QList<ColumnDef>> m_columns;
    std::unique_ptr<StoreBackend> m_backend;
    bool m_opened = false;
    StoreLogin m_login;
    std::function<void(const StoreChange&)> m_onChange;
    void startWatching();
};

// Commits on commit(); rolls back when left any other way.
class StoreTransaction {
public:
    explicit StoreTransaction(LocalStore& store);
    ~StoreTransaction();
    void commit();

private:
    LocalStore& m_store;
    bool m_done = false;
};

// Many rows into one table, each value bound straight from its C++ type:
// a bulk write spends no variant and no text copy per value. Columns are
// numbered from 0 in the order given. The rows are in the store once
// finish() returns.
class StoreInsert {
public:
    // `what` opens the message of a refused row. Throws EDatabaseError.
    StoreInsert(LocalStore& store, const QString& table, const QStringList& columns, QString what);
    ~StoreInsert();
    StoreInsert(const StoreInsert&) = delete;
    StoreInsert& operator=(const StoreInsert&) = delete;

    void setNull(int column) { m_writer->setNull(column); }
    void setInteger(int column, qint64 value) { m_writer->setInteger(column, value); }
    void setReal(int column, double value) { m_writer->setReal(column, value); }
    // The text is read when the row is written: it must live until then.
    void setText(int column, QStringView text) { m_writer->setText(column, text); }
    // `bytes` -1: the text ends with a NUL, which spares SQLite a
    // terminated copy of it whenever a constraint reads the value.
    void setUtf8(int column, const char* text, int bytes) { m_writer->setUtf8(column, text, bytes); }
    // Writes the row; the values not set again stay for the next one.
    // Throws EDatabaseError.
    void insert() { m_writer->writeRow(); }
    void finish() { m_writer->finish(); }
    // The row (from 1) the store refused at finish(); 0 when unknown.
    int failedRow() const { return m_writer->failedRow(); }

private:
    std::unique_ptr<StoreBulkWriter> m_writer;
};

// One statement (an UPDATE, a DELETE) prepared once and run for many rows,
// its `?` values bound by position from 0 straight from their C++ type.
// Each row is run by exec(); the values not set again stay for the next.
class StoreUpdate {
public:
    // `what` opens the message of a refusal. Throws EDatabaseError.
    StoreUpdate(LocalStore& store, const QString& sql, const QString& what);
    ~StoreUpdate();
    StoreUpdate(const StoreUpdate&) = delete;
    StoreUpdate& operator=(const StoreUpdate&) = delete;

    void setNull(int index) { m_writer->setNull(index); }
    void setInteger(int index, qint64 value) { m_writer->setInteger(index, value); }
    void setReal(int index, double value) { m_writer->setReal(index, value); }
    // The text is read by exec(): it must live until then.
    void setText(int index, QStringView text) { m_writer->setText(index, text); }
    // Throws EDatabaseError.
    void exec() { m_writer->writeRow(); }

private:
    std::unique_ptr<StoreBulkWriter> m_writer;
};

} // namespace ostrel
