#pragma once

#include "StoreBackend.h"
#include "StoreLogin.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <memory>

class QSocketNotifier;

struct pg_conn;
struct pg_result;

namespace ostrel {

// The store on a PostgreSQL server, through libpq: one connection, each
// statement one round trip with its values bound and its rows in binary,
// the statements run again kept prepared, bulk rows through COPY.
class PostgresBackend : public StoreBackend {
public:
    explicit PostgresBackend(QString uri, StoreLogin login = {});
    ~PostgresBackend() override;

    const StoreDialect& dialect() const override { return m_dialect; }
    void open() override;
    std::unique_ptr<StoreResult> execute(const QString& sql, const QVariantList& values,
                                         const QString& what) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() override;
    QList<ColumnDef> tableColumns(const QString& table) override;
    std::unique_ptr<StoreBulkWriter> bulkWriter(const QString& table, const QStringList& columns,
                                                const QString& what) override;
    std::unique_ptr<StoreLockHold> tryLock(StoreLock lock, bool exclusive) override;
    QString describe(const QString& what, const QString& storeText) const override;
    // LISTENs on the channel of the store's triggers, the socket watched by
    // the event loop.
    void watchChanges(std::function<void(const QString& payload)> onChange) override;

    // Runs statements separated by semicolons as one text, no values (the
    // schema). Throws EDatabaseError.
    void runScript(const QString& sql, const QString& what);

    // A copy of the store on the server: every table of the store in a
    // schema of its own, `schema`, made in one transaction (that of the
    // caller, when one is open) so that it holds one moment's rows.
    void copyTo(const QString& schema);
    // Puts the copy in `schema` back, in one transaction: every table the
    // copy has but tArchivio emptied and filled from it, keys kept, the
    // residues given new row versions (an open window's old version never
    // matches a restored row). Throws EDatabaseError.
    void restoreFrom(const QString& schema);
    // The address that reads the copy in `schema` as a store of its own.
    static QString copyUri(const QString& uri, const QString& schema);

    // Where the store is, without any password: host, port, database.
    static QString place(const QString& uri);
    // Opens a connection of its own to `uri` as `login` (empty fields: as
    // libpq finds them); throws EStoreLogin, saying why in Italian, when it
    // cannot.
    static pg_conn* connect(const QString& uri, const StoreLogin& login = {});
    // The connection is encrypted (TLS).
    bool encrypted() const;

    // Used by the results and writers.
    pg_conn* connection() { return m_conn; }
    [[noreturn]] void failWith(pg_result* result, const QString& what);
    // The base type of a type the store defines (a domain); the type itself
    // otherwise.
    unsigned baseType(unsigned type) const { return m_domains.value(type, type); }

private:
    class Result;
    class Writer;

    pg_result* run(const QString& text, const QVariantList& values, bool binary);
    void runPlain(const char* sql, const QString& what);
    void waitForAnswer(bool tellWait);
    void startListening();
    // Passes the notifications libpq has read on, from the event loop.
    void takeNotices();

    QString m_uri;
    StoreLogin m_login;
    StoreDialect m_dialect{StoreKind::Postgres};
    pg_conn* m_conn = nullptr;
    QHash<unsigned, unsigned> m_domains;
    // Statements seen once are prepared when they come again.
    QSet<QString> m_seen;
    QHash<QString, QByteArray> m_prepared;
    std::function<void(const QString&)> m_onChange;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QStringList m_notices;
};

} // namespace ostrel
