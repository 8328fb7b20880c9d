#pragma once

#include "FieldType.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace ostrel {

// The store calls SQLite's C API on the connections of Qt's SQLite driver,
// which is sound only when both use the same library. Empty when they do,
// else the message that refuses to go on. The first form asks an in-memory
// connection, the second an open one of the store.
QString sqliteLibraryMismatch();
QString sqliteLibraryMismatch(const QSqlDatabase& db);
// The comparison with what the driver's library reported.
QString sqliteLibraryMismatch(const QString& driverVersion, const QString& driverSourceId);

// Declared type of a table column, as the data layer needs it.
struct ColumnDef {
    QString name;
    QString declaredType;
    FieldType type = FieldType::Text;
    int size = 0;
};

// The connection to the local store: one SQLite file. It opens on first use,
// never creates the file, and waits for another copy's lock instead of failing.
class LocalStore {
public:
    explicit LocalStore(QString connectionName);
    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // Closes the connection; the next use opens the new file.
    void setDataSource(const QString& path);
    const QString& dataSource() const { return m_dataSource; }

    // The open connection; throws EDatabaseError when the file is missing or
    // is not a usable store.
    QSqlDatabase database();
    // The SQLite handle of the open connection, for the data layer's reads.
    sqlite3* handle();
    bool isOpen() const;
    void close();
    // A prepared statement kept for reuse until the connection closes; the
    // caller resets it after use. Throws EDatabaseError with `what`.
    sqlite3_stmt* prepared(const QString& sql, const QString& what);
    // Runs a cached statement with positional values; returns the rows changed.
    int run(const QString& sql, const QVariantList& values, qint64* lastInsertRowId,
            const QString& what);

    // Runs one statement with positional bound values; throws EDatabaseError.
    QSqlQuery exec(const QString& sql, const QVariantList& values = {});
    // Columns of a table in declared order; empty when the table is missing.
    QList<ColumnDef> tableColumns(const QString& table);
    void forgetTableColumns() { m_columns.clear(); }

    // A write transaction, taken at once so that reading then writing in it
    // cannot meet another copy's writer halfway and fail without waiting.
    void begin();
    void commit();
    void rollback();
    bool inTransaction();

    // Copies the whole store into a new file, readable by its owner only,
    // through SQLite's backup: a consistent copy even while another copy of
    // the program writes. Inside a transaction, what the store held when it
    // began (it must not have written yet). Refuses an existing file; a
    // failed copy leaves no file. Throws EInOutError, EDatabaseError.
    void backupTo(const QString& path);
    // Replaces everything the store holds with what the store file `path`
    // holds, in one step that every other connection sees whole. Throws
    // EDatabaseError.
    void restoreFrom(const QString& path);

    // Called when a statement starts waiting for another copy's lock, with
    // the words to show; the wait lasts at most 30 seconds.
    std::function<void(const QString& text)> onWaitForLock;

    // Italian message for a statement the store refused.
    static QString describeError(const QString& what, const QSqlError& error);
    static QString describeError(const QString& what, const QString& storeText);
    // The same for this store: a damaged file is named, with what to do.
    QString storeError(const QString& what, const QString& storeText) const;

private:
    void checkFile() const;
    void checkWritable() const;
    void runPlain(const char* sql, const QString& what);
    static int waitForLock(void* store, int attempt);

    QString m_connectionName;
    QString m_dataSource;
    QHash<QString, QList<ColumnDef>> m_columns;
    QHash<QString, sqlite3_stmt*> m_prepared;
    sqlite3* m_handle = nullptr;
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

// One INSERT prepared for many rows, each value bound straight from its C++
// type: a bulk write spends no variant and no text copy per value. Columns
// are numbered from 0 in the order given.
class StoreInsert {
public:
    // `what` opens the message of a refused row. Throws EDatabaseError.
    StoreInsert(LocalStore& store, const QString& table, const QStringList& columns, QString what);
    ~StoreInsert();
    StoreInsert(const StoreInsert&) = delete;
    StoreInsert& operator=(const StoreInsert&) = delete;

    void setNull(int column);
    void setInteger(int column, qint64 value);
    void setReal(int column, double value);
    // The text is read when the row is written: it must live until then.
    void setText(int column, QStringView text);
    // `bytes` -1: the text ends with a NUL, which spares SQLite a
    // terminated copy of it whenever a constraint reads the value.
    void setUtf8(int column, const char* text, int bytes);
    // Writes the row; the values not set again stay for the next one.
    // Throws EDatabaseError.
    void insert();

private:
    LocalStore& m_store;
    sqlite3* m_handle;
    sqlite3_stmt* m_statement = nullptr;
    QString m_what;
};

ColumnDef columnFromDeclaration(const QString& name, const QString& declaredType);

} // namespace ostrel
