#pragma once

#include "StoreBackend.h"

#include <QHash>

struct sqlite3;
struct sqlite3_stmt;

namespace ostrel {

// The local store: one SQLite file, opened through SQLite's own API. It
// never creates the file, and waits for another copy's lock instead of
// failing.
class SqliteBackend : public StoreBackend {
public:
    explicit SqliteBackend(QString path);
    ~SqliteBackend() override;

    const StoreDialect& dialect() const override { return m_dialect; }
    void open() override;
    std::unique_ptr<StoreResult> execute(const QString& sql, const QVariantList& values,
                                         const QString& what) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() override;
    QList<ColumnDef> tableColumns(const QString& table) override;
    std::unique_ptr<StoreBulkWriter> repeated(const QString& sql, const QString& what) override;
    std::unique_ptr<StoreBulkWriter> bulkWriter(const QString& table, const QStringList& columns,
                                                const QString& what) override;
    std::unique_ptr<StoreLockHold> tryLock(StoreLock lock, bool exclusive) override;
    QString describe(const QString& what, const QString& storeText) const override;

    // Copies the whole store into a new file, readable by its owner only,
    // through SQLite's backup: a consistent copy even while another copy of
    // the program writes. Inside a transaction, what the store held when it
    // began (it must not have written yet). Refuses an existing file; a
    // failed copy leaves no file. Throws EInOutError, EDatabaseError.
    void backupTo(const QString& path);
    // Replaces everything the store holds with what the store file `path`
    // holds, in one step that every other connection sees whole.
    void restoreFrom(const QString& path);

    // The file held while the program has the store open.
    static QString holdFile(const QString& storePath) { return storePath + QStringLiteral(".lock"); }
    // The Italian words for a statement the store refused.
    static QString describeError(const QString& what, const QString& storeText);

    // Used by the results and writers.
    sqlite3* handle() { return m_handle; }
    void release(sqlite3_stmt* statement);
    [[noreturn]] void fail(const QString& what);

private:
    class Result;
    class Writer;

    void checkFile() const;
    void checkWritable() const;
    sqlite3* connection();
    sqlite3_stmt* prepare(const QString& sql, const QString& what, bool* cached);
    void runPlain(const char* sql, const QString& what);
    static int waitForLock(void* store, int attempt);

    QString m_path;
    StoreDialect m_dialect{StoreKind::Sqlite};
    sqlite3* m_handle = nullptr;
    // Statements kept for reuse, and those a result is reading now.
    QHash<QString, sqlite3_stmt*> m_prepared;
    QHash<sqlite3_stmt*, bool> m_busy;
};

} // namespace ostrel
