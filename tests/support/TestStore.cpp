/*
 * Sets up and tears down the throwaway store each test works on: a SQLite file in a temporary
 * folder, or a PostgreSQL database copied from a template that holds the schema plus the test-only
 * helpers. The template is built once per schema checksum under a server-wide advisory lock, so
 * concurrent test processes share it. Each fixture records the server databases it made and drops
 * them, with force, in its destructor. The constructor moves the current directory and
 * OSTREL_WORKDIR into the folder and the destructor puts both back. tables() starts the data
 * module lazily, and scalar() reads through a connection of its own.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/app/SettingsFile.h"
#include "core/app/StoreSchema.h"
#include "core/platform/AnsiCodec.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

namespace ostrel {

namespace {

// What the tests' own statements use and PostgreSQL lacks, in a schema the
// program's connection does not see: the program's SQL must do without. A
// double joined to a text reads as SQLite writes it (1000.0, 250.5).
const char kHelpers[] = R"(
CREATE SCHEMA prova;
CREATE FUNCTION prova.concat_sep(acc TEXT, val ANYELEMENT, sep TEXT) RETURNS TEXT LANGUAGE sql IMMUTABLE
    AS $$ SELECT CASE WHEN val IS NULL THEN acc WHEN acc IS NULL THEN val::TEXT ELSE acc || sep || val::TEXT END $$;
CREATE FUNCTION prova.concat_comma(acc TEXT, val ANYELEMENT) RETURNS TEXT LANGUAGE sql IMMUTABLE
    AS $$ SELECT prova.concat_sep(acc, val, ',') $$;
CREATE AGGREGATE prova.group_concat(ANYELEMENT, TEXT) (SFUNC = prova.concat_sep, STYPE = TEXT);
CREATE AGGREGATE prova.group_concat(ANYELEMENT) (SFUNC = prova.concat_comma, STYPE = TEXT);
CREATE FUNCTION prova.ifnull(a ANYELEMENT, b ANYELEMENT) RETURNS ANYELEMENT LANGUAGE sql IMMUTABLE
    AS $$ SELECT COALESCE(a, b) $$;
CREATE FUNCTION prova.reale(x FLOAT8) RETURNS TEXT LANGUAGE sql IMMUTABLE STRICT
    AS $$ SELECT CASE WHEN x = trunc(x) AND abs(x) < 1e15 THEN trunc(x)::NUMERIC::TEXT || '.0' ELSE x::TEXT END $$;
CREATE FUNCTION prova.testo_reale(a TEXT, b FLOAT8) RETURNS TEXT LANGUAGE sql IMMUTABLE
    AS $$ SELECT a || prova.reale(b) $$;
CREATE FUNCTION prova.reale_testo(a FLOAT8, b TEXT) RETURNS TEXT LANGUAGE sql IMMUTABLE
    AS $$ SELECT prova.reale(a) || b $$;
CREATE OPERATOR prova.|| (LEFTARG = TEXT, RIGHTARG = FLOAT8, FUNCTION = prova.testo_reale);
CREATE OPERATOR prova.|| (LEFTARG = FLOAT8, RIGHTARG = TEXT, FUNCTION = prova.reale_testo);
-- Whole numbers as they are: without these the double's would take them.
CREATE FUNCTION prova.testo_int2(a TEXT, b INT2) RETURNS TEXT LANGUAGE sql IMMUTABLE
    AS $$ SELECT a || b::TEXT $$;
CREATE FUNCTION prova.int2_testo(a INT2, b TEXT) RETURNS TEXT LANGUAGE sql IMMUTABLE
    AS $$ SELECT a::TEXT || b $$;
CREATE OPERATOR prova.|| (LEFTARG = TEXT, RIGHTARG = INT2, FUNCTION = prova.testo_int2);
CREATE OPERATOR prova.|| (LEFTARG = INT2, RIGHTARG = TEXT, FUNCTION = prova.int2_testo);
CREATE FUNCTION prova.testo_int4(a TEXT, b INT4) RETURNS TEXT LANGUAGE sql IMMUTABLE
    AS $$ SELECT a || b::TEXT $$;
CREATE FUNCTION prova.int4_testo(a INT4, b TEXT) RETURNS TEXT LANGUAGE sql IMMUTABLE
    AS $$ SELECT a::TEXT || b $$;
CREATE OPERATOR prova.|| (LEFTARG = TEXT, RIGHTARG = INT4, FUNCTION = prova.testo_int4);
CREATE OPERATOR prova.|| (LEFTARG = INT4, RIGHTARG = TEXT, FUNCTION = prova.int4_testo);
CREATE FUNCTION prova.testo_int8(a TEXT, b INT8) RETURNS TEXT LANGUAGE sql IMMUTABLE
    AS $$ SELECT a || b::TEXT $$;
CREATE FUNCTION prova.int8_testo(a INT8, b TEXT) RETURNS TEXT LANGUAGE sql IMMUTABLE
    AS $$ SELECT a::TEXT || b $$;
CREATE OPERATOR prova.|| (LEFTARG = TEXT, RIGHTARG = INT8, FUNCTION = prova.testo_int8);
CREATE OPERATOR prova.|| (LEFTARG = INT8, RIGHTARG = TEXT, FUNCTION = prova.int8_testo);
)";

QString serverUri()
{
    // Empty when unset; newServerDatabase exits as skipped on empty rather than failing.
    return qEnvironmentVariable("OSTREL_TEST_STORE_URI");
}

// The URI of another database on the test server.
QString databaseUri(const QString& database)
{
    // Only the path changes, so the scheme, user, host and port of the server URI carry over:
    // databaseUri("x") gives the same URI with path "/x".
    QUrl url(serverUri());
    url.setPath(u'/' + database);
    return url.toString();
}

// The server's own database, for making and dropping the tests' ones.
LocalStore& maintenance()
{
    // Static, so one maintenance connection serves the whole process; its data source is set on
    // first use only.
    static LocalStore store(QStringLiteral("maintenance"));
    if (store.dataSource().isEmpty())
        store.setDataSource(serverUri());
    return store;
}

// The template with this build's schema, made once by whichever test gets
// there first: its name carries the schema's checksum.
QString templateDatabase()
{
    static QString name;
    if (!name.isEmpty())
        return name;
    // The checksum covers both the server schema and the helpers, so a change to either gives a
    // new template name; older templates are not dropped here.
    const QByteArray schema = StoreSchema::serverSchema().toUtf8() + kHelpers;
    const QString wanted = QStringLiteral("ostrel_modello_")
        + QString::fromLatin1(QCryptographicHash::hash(schema, QCryptographicHash::Sha1).toHex().left(12));
    LocalStore& server = maintenance();
    // Serialises processes checking for and building the template; both the normal and the failing
    // path unlock.
    server.exec(QStringLiteral("SELECT pg_advisory_lock(4242)"));
    try {
        StoreRows found = server.exec(QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = ?"), {wanted});
        if (!found.next() || found.value(0).toInt() == 0) {
            // Built under a second name and renamed only when complete, so no process sees a
            // half-built template under the wanted name; a leftover from a failed build is dropped
            // first.
            const QString building = wanted + QStringLiteral("_nuovo");
            server.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(building));
            server.exec(QStringLiteral("CREATE DATABASE %1").arg(building));
            {
                LocalStore store(QStringLiteral("template"));
                store.setDataSource(databaseUri(building));
                StoreSchema::initServer(store);
                store.exec(QStringLiteral("SELECT 1")); // the connection is open
                // Split on ";\n" because each helper statement ends a line with a semicolon and
                // none of their bodies holds one.
                for (const QString& statement : QString::fromUtf8(kHelpers).split(QStringLiteral(";\n")))
                    if (!statement.trimmed().isEmpty())
                        store.exec(statement);
            }
            // PostgreSQL refuses to rename a database with open connections, so the template store
            // is destroyed at the end of the block above, before this.
            server.exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(building, wanted));
        }
    } catch (...) {
        // Unlock and rethrow so other processes do not wait forever; the static name stays empty,
        // so the next call tries again.
        server.exec(QStringLiteral("SELECT pg_advisory_unlock(4242)"));
        throw;
    }
    server.exec(QStringLiteral("SELECT pg_advisory_unlock(4242)"));
    // Cached only after success: later calls skip the lock and the query.
    name = wanted;
    return name;
}

} // namespace

bool TestStore::onServer()
{
    return qEnvironmentVariable("OSTREL_TEST_STORE") == u"postgres";
}

QString TestStore::newServerDatabase(bool schema)
{
    if (serverUri().isEmpty()) {
        // Told to ctest as a skipped test (SKIP_RETURN_CODE).
        fprintf(stderr, "no store server: OSTREL_TEST_STORE_URI is empty (run scripts/test)\n");
        std::exit(77);
    }
    // The process id, a per-process counter and a random number keep names apart within this
    // process and across parallel ones, e.g. ostrel_prova_1234_1_56789.
    static int made = 0;
    const QString name = QStringLiteral("ostrel_prova_%1_%2_%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(++made)
                             .arg(QRandomGenerator::global()->bounded(100000));
    try {
        // Names are spliced, not bound, since a database name cannot be a statement parameter;
        // they hold only fixed text and digits.
        if (schema)
            maintenance().exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, templateDatabase()));
        else
            maintenance().exec(QStringLiteral("CREATE DATABASE %1").arg(name));
    } catch (const Error& e) {
        qFatal("cannot make the test database: %s", qPrintable(e.message()));
    }
    // Recorded whether or not it has a schema, so the destructor drops every database this fixture
    // made.
    m_databases.append(name);
    return databaseUri(name);
}

TestStore::TestStore()
{
    // Saved before moving, for the destructor to restore.
    m_oldCurrent = QDir::currentPath();
    m_oldWorkDir = qgetenv("OSTREL_WORKDIR");
    qputenv("OSTREL_WORKDIR", m_dir.path().toUtf8());
    QDir::setCurrent(m_dir.path());
    if (onServer()) {
        m_source = newServerDatabase();
    } else {
        StoreSchema::createStore(storePath());
        m_source = storePath();
    }
    // Written once the source is known: the file path or the server database's URI.
    SettingsFile::write(iniPath(), m_source, QStringLiteral("LOCALHOST:1521"), QStringLiteral("KESTRA481307"));
    setMessages(&m_boxes);
}

TestStore::~TestStore()
{
    // The data module and the reader go first, before their databases are dropped and before m_dir
    // removes the folder.
    m_tables.reset();
    m_reader.reset();
    for (const QString& database : std::as_const(m_databases)) {
        try {
            // WITH (FORCE) ends any session still on the database; failures only warn, so the
            // destructor never throws.
            maintenance().exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
        } catch (const Error& e) {
            qWarning("cannot drop the test database %s: %s", qPrintable(database), qPrintable(e.message()));
        }
    }
    setMessages(nullptr);
    QDir::setCurrent(m_oldCurrent);
    qputenv("OSTREL_WORKDIR", m_oldWorkDir);
}

void TestStore::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path(name)));
}

void TestStore::writeLines(const QString& name, const QStringList& lines) const
{
    Ansi::writeLines(path(name), lines);
}

TdTabelle& TestStore::tables()
{
    if (!m_tables) {
        // Named without a folder; the current directory is the fixture's folder, where iniPath()
        // points.
        m_tables = std::make_unique<TdTabelle>(QStringLiteral("Ostrel.ini"));
        guarded([this] { m_tables->DataModuleCreate(); });
    }
    return *m_tables;
}

void TestStore::restart()
{
    // A fresh module reruns DataModuleCreate, e.g. after makeYearStore has rewritten the store.
    m_tables.reset();
    tables();
}

QVariant TestStore::scalar(const QString& sql) const
{
    // A connection of its own, as another copy of the program would read.
    auto* self = const_cast<TestStore*>(this);
    // Rebuilt when missing or when the fixture's source no longer matches the reader's.
    if (!m_reader || m_reader->dataSource() != m_source) {
        self->m_reader = std::make_unique<LocalStore>(QStringLiteral("reader"));
        self->m_reader->setDataSource(m_source);
    }
    try {
        // Puts the prova helpers (group_concat, ifnull, the || operators) on the path for the
        // tests' own SQL.
        if (onServer())
            m_reader->exec(QStringLiteral("SET search_path = public, prova"));
        QVariant value;
        {
            // Scoped so the result is released before the reader may be reset below.
            StoreRows rows = m_reader->exec(sql);
            value = rows.next() ? rows.value(0) : QVariant();
        }
        // A local file is read afresh each time: the test may replace it.
        if (!onServer())
            self->m_reader.reset();
        return value;
    } catch (const Error& e) {
        qWarning("%s", qPrintable(e.message()));
        // Reset so the next call reconnects; the text "error" makes any comparison with an
        // expected value fail.
        self->m_reader.reset();
        return QStringLiteral("error");
    }
}

} // namespace ostrel
