/*
 * Exercises StoreRights on a store on the PostgreSQL test server. It checks which rows each
 * officer kind sees and may change, who may sign or reopen a sector, how grants replace and revoke
 * each other, the refusals of ostrelctl's commands, and the rights an upgrade adds. RightsStore
 * builds each test's own database and makes login roles, which are then granted a kind and
 * connected through as(). errorOf turns a thrown Error into its message, so a refusal is checked
 * by its text and success by an empty string. Every test but oneOfficerOnAFile skips unless it
 * runs on the server.
 */
#include "core/app/DataModule.h"
#include "core/app/SettingsFile.h"
#include "core/app/StoreRights.h"
#include "core/app/StoreSchema.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/platform/PostgresBackend.h"
#include "core/sectors/Sectors.h"
#include "core/workspace/Reassessment.h"
#include "TestStore.h"

#include <QDate>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

using namespace ostrel;

// The officers' rights on a store on a server, each kind through the
// program's core and through plain SQL on a connection of its own role.
class TestStoreRights : public QObject {
    Q_OBJECT
private slots:
    void oneOfficerOnAFile();
    void eachKindThroughPlainSql_data();
    void eachKindThroughPlainSql();
    void eachKindThroughOstrel_data();
    void eachKindThroughOstrel();
    void signedSectorLockedThroughPlainSql();
    void grantAndRevoke();
    void commandsRefusedWithTheReason_data();
    void commandsRefusedWithTheReason();
    void upgradeAddsTheRights();
};

namespace {

// A store of its own on the test server, made by `store init`, with login
// roles for its officers; the roles go with it.
class RightsStore {
public:
    // Builds a fresh server database, lays out the schema as its owner, inserts the rows the tests
    // count, and points the settings file at the owner's URI.
    explicit RightsStore(TestStore& store)
    {
        m_uri = store.newServerDatabase(false);
        // The database name is the URI's path without its leading slash; every role name starts
        // with it.
        m_database = QUrl(m_uri).path().mid(1);
        owner().setDataSource(m_uri);
        StoreSchema::initServer(owner());
        // Revenue rows '1' and '2' are in sector 1 with ImportoBak 10 and 20, and '3' is in sector
        // 2 with 30. A full view therefore sums to 60 and sector 1's view to 30. The one
        // expenditure row is sector 2's.
        owner().exec("INSERT INTO tEntrate (Anno, Numero, Sub, CodResp, Importo, ImportoBak) VALUES "
                     "(2014, '1', 0, 1, 10, 10), (2014, '2', 0, 1, 0, 20), (2014, '3', 0, 2, 30, 30)");
        owner().exec("INSERT INTO tUscite (Anno, Numero, Sub, CodResp, Importo, ImportoBak) VALUES "
                     "(2014, '7', 0, 2, 70, 70)");
        owner().exec("INSERT INTO tSettori (Codice, Nome) VALUES (1, 'Ragioneria'), (2, 'Lavori pubblici')");
        SettingsFile::write(store.iniPath(), m_uri, QStringLiteral("LOCALHOST:1521"), QStringLiteral("KESTRA481307"));
    }
    // Closes the officers' connections first, then polls as the owner, up to qWaitFor's default
    // timeout, until pg_stat_activity lists none of this store's roles. It only warns if some
    // sessions remain, and the owner's connection is closed last.
    ~RightsStore()
    {
        m_connections.clear();
        // The officers' sessions end before the database is dropped: the
        // tests' login may not end them itself.
        if (m_owner && !m_roles.isEmpty() && !QTest::qWaitFor([this] {
                StoreRows q = m_owner->exec("SELECT COUNT(*) FROM pg_stat_activity WHERE usename = ANY (CAST(? AS TEXT[]))",
                                            {u'{' + m_roles.join(u',') + u'}'});
                return q.next() && q.value(0).toInt() == 0;
            }))
            qWarning("the officers' sessions are still open");
        m_owner.reset();
    }

    LocalStore& owner()
    {
        // Made on first use and kept until the destructor.
        if (!m_owner)
            m_owner = std::make_unique<LocalStore>(QStringLiteral("owner"));
        return *m_owner;
    }
    const QString& uri() const { return m_uri; }
    // A login role of this store's own (dropped with the test server).
    QString login(const QString& name)
    {
        // Taking only the first 40 characters of the database name keeps the role under
        // PostgreSQL's 63-byte identifier limit: for "ragioneria", 40 + 3 + 10 = 53. The prefix
        // also ties each role to its store.
        const QString role = m_database.left(40) + QStringLiteral("_u_") + name;
        StoreRows made = owner().exec("SELECT format('CREATE ROLE %I LOGIN PASSWORD ''prova''', CAST(? AS TEXT))",
                                      {role});
        made.next();
        owner().exec(made.value(0).toString());
        // Remembered so the destructor can wait for the role's sessions to end.
        m_roles.append(role);
        return role;
    }
    QString uriOf(const QString& role) const
    {
        // The store's URI, with the role and its fixed password as credentials.
        QUrl url(m_uri);
        url.setUserName(role);
        url.setPassword(QStringLiteral("prova"));
        return url.toString();
    }
    // A connection as `role`.
    LocalStore& as(const QString& role)
    {
        // One connection per role, made on the first call and reused on later calls.
        auto& c = m_connections[role];
        if (!c) {
            c = std::make_unique<LocalStore>(QStringLiteral("as_") + role);
            c->setDataSource(uriOf(role));
        }
        return *c;
    }
    int count(LocalStore& store, const QString& sql)
    {
        StoreRows q = store.exec(sql);
        // Returns -1 when the query returns no row.
        return q.next() ? q.value(0).toInt() : -1;
    }

private:
    QString m_uri;
    QString m_database;
    std::unique_ptr<LocalStore> m_owner;
    QStringList m_roles;
    // Owns the connections by role; cleared in the destructor before the owner's connection.
    std::map<QString, std::unique_ptr<LocalStore>> m_connections;
};

// Runs f and returns the message of an Error it throws, or an empty string when it returns
// normally. Other exceptions pass through.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

} // namespace

// On a local file the one user is the finance office, named Sectors::officer(), and no task up to
// Write is refused. Nobody is listed as an officer, and any grant is refused.
void TestStoreRights::oneOfficerOnAFile()
{
    SKIP_ON_SERVER("the officer of a local file");
    TestStore store;
    TdTabelle& t = store.tables();
    QCOMPARE(t.officer.kind, OfficerKind::Finance);
    QCOMPARE(t.officer.user, Sectors::officer());
    // Task values are walked as integers from 0 through Write.
    for (int task = 0; task <= int(StoreRights::Task::Write); ++task)
        QVERIFY(StoreRights::refusal(t.officer, StoreRights::Task(task)).isEmpty());
    QVERIFY(StoreRights::officers(t.cnOstrel).isEmpty());
    const QString why = errorOf([&] { StoreRights::grant(t.cnOstrel, "mrossi", OfficerKind::Sector, {1}, false); });
    QVERIFY2(why.contains("su un file lavora un solo utente"), qPrintable(why));
}

// With RightsStore's rows, finance sees and updates everything. The officer of sector 1 sees its
// two revenues, no expenditure because the only one is sector 2's, and one sector. Its update of
// sector 2 changes no row instead of failing. The auditor reads everything, but each update is
// refused.
void TestStoreRights::eachKindThroughPlainSql_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("revenues");       // rows of tEntrate seen
    QTest::addColumn<int>("expenditures");   // rows of tUscite seen
    QTest::addColumn<int>("sectors");        // rows of tSettori seen
    QTest::addColumn<int>("ownUpdated");     // rows of sector 1 changed by an update
    QTest::addColumn<int>("otherUpdated");   // rows of sector 2 changed by an update
    QTest::addColumn<bool>("writeRefused");  // the update refused outright (42501)
    QTest::newRow("finance office") << "finance" << 3 << 1 << 2 << 2 << 1 << false;
    QTest::newRow("sector officer of 1") << "sector" << 2 << 0 << 1 << 2 << 0 << false;
    QTest::newRow("auditor") << "auditor" << 3 << 1 << 2 << 0 << 0 << true;
}

void TestStoreRights::eachKindThroughPlainSql()
{
    SKIP_UNLESS_ON_SERVER("the rights are the server's");
    QFETCH(QString, kind);
    QFETCH(int, revenues);
    QFETCH(int, expenditures);
    QFETCH(int, sectors);
    QFETCH(int, ownUpdated);
    QFETCH(int, otherUpdated);
    QFETCH(bool, writeRefused);
    TestStore store;
    RightsStore rights(store);
    const QString role = rights.login(kind);
    OfficerKind k;
    QVERIFY(StoreRights::kindFromText(kind, &k));
    // Only a sector officer is given a sector, here sector 1.
    StoreRights::grant(rights.owner(), role, k, k == OfficerKind::Sector ? QList<int>{1} : QList<int>{}, false);
    LocalStore& c = rights.as(role);
    QCOMPARE(rights.count(c, "SELECT COUNT(*) FROM tEntrate"), revenues);
    QCOMPARE(rights.count(c, "SELECT COUNT(*) FROM tUscite"), expenditures);
    QCOMPARE(rights.count(c, "SELECT COUNT(*) FROM tSettori"), sectors);
    // Sums see the same rows: no residue of another sector in a total.
    StoreRows sum = c.exec("SELECT COALESCE(SUM(ImportoBak), 0) FROM tEntrate");
    sum.next();
    // 60 is the sum of all three ImportoBak values, and 30 the sum of sector 1's two.
    QCOMPARE(sum.value(0).toDouble(), revenues == 3 ? 60.0 : 30.0);
    // Updates sector 1, then sector 2. An auditor's refusal arrives as an EDatabaseError; for the
    // other kinds, the count of changed rows is compared.
    for (const auto& [sector, expected] : {std::pair{1, ownUpdated}, std::pair{2, otherUpdated}}) {
        QString why;
        int changed = -1;
        try {
            changed = c.exec("UPDATE tEntrate SET Motivazione = 'vista' WHERE CodResp = ?", {sector})
                          .numRowsAffected();
        } catch (const EDatabaseError& e) {
            why = e.message();
        }
        if (writeRefused) {
            QVERIFY2(why.contains("non ha il permesso"), qPrintable(why));
        } else {
            QVERIFY2(why.isEmpty(), qPrintable(why));
            QCOMPARE(changed, expected);
        }
    }
    // The owner's view confirms which sector 2 rows really changed: one for finance, none
    // otherwise.
    QCOMPARE(rights.count(rights.owner(), "SELECT COUNT(*) FROM tEntrate WHERE Motivazione = 'vista' AND CodResp = 2"),
             otherUpdated);
    // A residue cannot be moved into a sector not granted.
    if (k == OfficerKind::Sector) {
        // Residue '1' belongs to sector 1; moving it to sector 2 must fail.
        const QString why = errorOf([&] { c.exec("UPDATE tEntrate SET CodResp = 2 WHERE Numero = '1'"); });
        QVERIFY2(!why.isEmpty(), "moved to sector 2");
        // Nor rights given by itself.
        const QString grant = errorOf([&] { StoreRights::grant(c, role, OfficerKind::Finance, {}, false); });
        QVERIFY2(grant.contains("Solo il proprietario dell'archivio o la ragioneria"), qPrintable(grant));
    }
    // Nobody but the finance office writes the authority or the funds.
    const QString authority = errorOf([&] { c.exec("INSERT INTO tEnte (Riga, Ente) VALUES (1, 'Comune')"); });
    // Only finance's insert into tEnte succeeds.
    QCOMPARE(authority.isEmpty(), k == OfficerKind::Finance);
}

// granted is the sector list given to the role, and revenues the number of rows it sees. The
// sector officer is granted sector 3, which has no tSettori row.
void TestStoreRights::eachKindThroughOstrel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<int>>("granted");
    QTest::addColumn<int>("revenues");
    QTest::addColumn<QString>("reopen"); // the refusal of a reopening, empty when allowed
    QTest::newRow("finance office") << "finance" << QList<int>{} << 3 << "";
    QTest::newRow("sector officer of 1 and 3") << "sector" << QList<int>{1, 3} << 2
                                               << "La riapertura di un settore spetta alla ragioneria";
    QTest::newRow("auditor") << "auditor" << QList<int>{} << 3 << "non spetta al revisore";
}

void TestStoreRights::eachKindThroughOstrel()
{
    SKIP_UNLESS_ON_SERVER("the rights are the server's");
    QFETCH(QString, kind);
    QFETCH(QList<int>, granted);
    QFETCH(int, revenues);
    QFETCH(QString, reopen);
    TestStore store;
    RightsStore rights(store);
    const QString role = rights.login(kind);
    OfficerKind k;
    QVERIFY(StoreRights::kindFromText(kind, &k));
    StoreRights::grant(rights.owner(), role, k, granted, false);
    // The settings file now names the role's URI, so store.tables() starts as that officer.
    SettingsFile::write(store.iniPath(), rights.uriOf(role), QStringLiteral("LOCALHOST:1521"),
                        QStringLiteral("KESTRA481307"));
    TdTabelle& t = store.tables();
    // The start must show no box; on failure, every box text is printed.
    QVERIFY2(store.boxes().shown().isEmpty(), qPrintable(store.boxes().texts().join('\n')));
    QCOMPARE(t.officer.user, role);
    QCOMPARE(t.officer.kind, k);
    QCOMPARE(t.officer.sectors, granted);
    // The status bar's figures count and sum the residues it sees.
    const Reassessment::Progress progress = Reassessment::progress(t.cnOstrel, ResidueKind::Revenue);
    QCOMPARE(progress.total, revenues);
    // The expected figures equal the sums of Importo over the rows seen: 10 + 0 + 30 = 40 for all
    // three rows, and 10 + 0 = 10 for sector 1's two.
    QCOMPARE(progress.unassigned, revenues == 3 ? 40.0 : 10.0);
    // Sector 3 lists the role only for the sector officer granted {1, 3}.
    QCOMPARE(StoreRights::officersOf(rights.owner(), 3), k == OfficerKind::Sector ? QStringList{role} : QStringList{});
    // Signing: the finance office any sector, a sector officer its own.
    const QString sign2 = StoreRights::signRefusal(t.officer, 2);
    QCOMPARE(sign2.isEmpty(), k == OfficerKind::Finance);
    QCOMPARE(StoreRights::signRefusal(t.officer, 1).isEmpty(), k != OfficerKind::Auditor);
    // The owner signs sector 1; the reopening is the finance office's alone.
    Sectors::record(rights.owner(), 1, "12/2025", QDate(2025, 3, 10), QString(64, u'a'), QString(64, u'b'));
    const QString why = errorOf([&] { Sectors::reopen(t.cnOstrel, 1, "errore di calcolo"); });
    if (reopen.isEmpty())
        QVERIFY2(why.isEmpty(), qPrintable(why));
    else
        QVERIFY2(why.contains(reopen), qPrintable(why));
    // An act recorded on a server names the role that signed it.
    if (k == OfficerKind::Finance) {
        // Finance signs again, this time for sector 2, through its own connection.
        const Sectors::Act again = Sectors::record(t.cnOstrel, 2, "13/2025", QDate(2025, 3, 11), QString(64, u'c'),
                                                   QString(64, u'd'));
        QCOMPARE(again.user, role);
    }
}

// Signing is checked twice over: the core refuses another sector's act, and the server refuses the
// same row inserted in plain SQL. Once sector 1 is signed, every write to its rows fails with
// closedText's message, for the officer, finance and owner alike, until finance reopens it.
void TestStoreRights::signedSectorLockedThroughPlainSql()
{
    SKIP_UNLESS_ON_SERVER("the lock of the server's trigger");
    TestStore store;
    RightsStore rights(store);
    const QString officer = rights.login("settore");
    const QString finance = rights.login("ragioneria");
    StoreRights::grant(rights.owner(), officer, OfficerKind::Sector, {1}, false);
    StoreRights::grant(rights.owner(), finance, OfficerKind::Finance, {}, false);
    LocalStore& c = rights.as(officer);
    // Its own act, not another sector's.
    const QString other = errorOf([&] {
        Sectors::record(c, 2, "1/2025", QDate(2025, 3, 10), QString(64, u'a'), QString(64, u'b'));
    });
    QVERIFY2(other.contains("non firma l'atto del settore 2"), qPrintable(other));
    const QString plain = errorOf([&] {
        c.exec("INSERT INTO tFirmeSettori (Id, Settore, NumeroAtto, DataAtto, Impronta, ImprontaResidui, Utente, Data) "
               "VALUES (9, 2, '1', '2025-03-10', repeat('a', 64), repeat('b', 64), 'x', '2025-03-10 10:00:00')");
    });
    QVERIFY2(!plain.isEmpty(), "an act of sector 2 recorded by the officer of sector 1");
    const Sectors::Act act = Sectors::record(c, 1, "12/2025", QDate(2025, 3, 10), QString(64, u'a'), QString(64, u'b'));
    QCOMPARE(act.user, officer);
    const QString closed = Sectors::closedText(act);
    // An update, a delete and an insert into sector 1, each refused with the closing text.
    for (const char* sql : {"UPDATE tEntrate SET Motivazione = 'dopo' WHERE Numero = '1'",
                            "DELETE FROM tEntrate WHERE Numero = '2'",
                            "INSERT INTO tEntrate (Anno, Numero, Sub, CodResp) VALUES (2014, '9', 0, 1)"}) {
        const QString why = errorOf([&] { c.exec(sql); });
        QVERIFY2(why.contains(closed), qPrintable(QStringLiteral("%1: %2").arg(sql, why)));
    }
    // Nor the finance office, nor the owner, until reopened.
    QVERIFY(errorOf([&] { rights.as(finance).exec("UPDATE tEntrate SET Motivazione = 'x' WHERE CodResp = 1"); })
                .contains(closed));
    QVERIFY(errorOf([&] { rights.owner().exec("UPDATE tEntrate SET Motivazione = 'x' WHERE CodResp = 1"); })
                .contains(closed));
    // Both of sector 1's rows are still there.
    QCOMPARE(rights.count(rights.owner(), "SELECT COUNT(*) FROM tEntrate WHERE CodResp = 1"), 2);
    // The officer cannot reopen it, even in plain SQL.
    QCOMPARE(c.exec("UPDATE tFirmeSettori SET Riaperto = '2025-03-11 10:00:00'").numRowsAffected(), 0);
    Sectors::reopen(rights.as(finance), 1, "manca una motivazione");
    // After finance reopens the sector, the same update that was refused changes one row.
    QCOMPARE(c.exec("UPDATE tEntrate SET Motivazione = 'dopo' WHERE Numero = '1'").numRowsAffected(), 1);
}

void TestStoreRights::grantAndRevoke()
{
    SKIP_UNLESS_ON_SERVER("the rights are the server's");
    TestStore store;
    RightsStore rights(store);
    const QString officer = rights.login("settore");
    const QString finance = rights.login("ragioneria");
    // Without rights: connected or not, told in Italian.
    const QString none = errorOf([&] { rights.as(officer).exec("SELECT 1"); });
    QVERIFY2(none.contains("non ha diritti su questo archivio"), qPrintable(none));
    // The server's own code or text is kept beside the Italian message.
    QVERIFY2(none.contains("42501") || none.contains("permission denied"), qPrintable(none));
    // The owner grants the finance office, which grants the others.
    StoreRights::grant(rights.owner(), finance, OfficerKind::Finance, {}, false);
    // Finance, itself granted by the owner, grants the sectors {2, 1}. They read back as {1, 2}
    // and together cover all three revenue rows.
    StoreRights::grant(rights.as(finance), officer, OfficerKind::Sector, {2, 1}, false);
    QCOMPARE(StoreRights::current(rights.as(officer)).sectors, (QList<int>{1, 2}));
    QCOMPARE(rights.count(rights.as(officer), "SELECT COUNT(*) FROM tEntrate"), 3);
    // A grant replaces the one before.
    StoreRights::grant(rights.as(finance), officer, OfficerKind::Auditor, {}, false);
    const QList<StoreRights::Granted> all = StoreRights::officers(rights.owner());
    // Two officers are listed: finance first, then the officer, now an auditor with no sectors.
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.first().user, finance);
    QCOMPARE(all.last().kind, OfficerKind::Auditor);
    QVERIFY(all.last().sectors.isEmpty());
    // Wrong requests, refused saying why.
    const QStringList refusals = {
        errorOf([&] { StoreRights::grant(rights.owner(), "nessuno_" + officer, OfficerKind::Auditor, {}, false); }),
        errorOf([&] { StoreRights::grant(rights.owner(), officer, OfficerKind::Sector, {}, false); }),
        errorOf([&] { StoreRights::grant(rights.owner(), officer, OfficerKind::Auditor, {3}, false); }),
        errorOf([&] { StoreRights::grant(rights.as(officer), officer, OfficerKind::Finance, {}, false); }),
    };
    // In order: a role that does not exist, a sector officer without sectors, an auditor given a
    // sector, and the officer, now an auditor, granting itself finance.
    QVERIFY2(refusals[0].contains("non esiste sul server: lo si crea con --create"), qPrintable(refusals[0]));
    QVERIFY2(refusals[1].contains("almeno un settore"), qPrintable(refusals[1]));
    QVERIFY2(refusals[2].contains("Solo un funzionario di settore"), qPrintable(refusals[2]));
    QVERIFY2(refusals[3].contains("Solo il proprietario"), qPrintable(refusals[3]));
    // --create makes the login (no password: the server's administrator
    // gives one, or its authentication needs none).
    const QString fresh = officer + QStringLiteral("_nuovo");
    // The last argument, true, makes grant create the login role first.
    StoreRights::grant(rights.owner(), fresh, OfficerKind::Sector, {2}, true);
    QCOMPARE(rights.count(rights.owner(), QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = '%1' "
                                                         "AND rolcanlogin")
                                              .arg(fresh)),
             1);
    // Revoked: the next connection has no rights; the login stays.
    QVERIFY(StoreRights::revoke(rights.as(finance), officer));
    QVERIFY(!StoreRights::revoke(rights.as(finance), officer));
    // as(officer) would reuse its open session, so a fresh LocalStore opens a new one.
    LocalStore again("again");
    again.setDataSource(rights.uriOf(officer));
    const QString gone = errorOf([&] { again.exec("SELECT 1"); });
    QVERIFY2(gone.contains("non ha diritti su questo archivio"), qPrintable(gone));
    // Still two officers: finance and the new login, since the revoked officer is gone.
    QCOMPARE(StoreRights::officers(rights.owner()).size(), 2);
}

// Each row runs ostrelctl as a role of the given kind with the arguments shown, and expects the
// reason fragment on standard error.
void TestStoreRights::commandsRefusedWithTheReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("sector: import") << "sector" << QStringList{"import"}
                                    << "L'importazione dei residui spetta alla ragioneria";
    QTest::newRow("sector: export") << "sector" << QStringList{"export-text"} << "L'esportazione";
    QTest::newRow("sector: reopen") << "sector" << QStringList{"reopen", "--sector", "1", "--reason", "x"}
                                    << "La riapertura di un settore spetta alla ragioneria";
    QTest::newRow("sector: summary") << "sector" << QStringList{"progress", "--by-sector"}
                                     << "spetta alla ragioneria e al revisore";
    QTest::newRow("sector: another's act")
        << "sector" << QStringList{"sign-off", "--sector", "2", "--act-number", "1", "--date", "2025-03-10", "--out", "a.pdf"}
        << "non firma l'atto del settore 2";
    QTest::newRow("sector: restore") << "sector" << QStringList{"restore", "copia_20250101_000000"}
                                     << "Il ripristino";
    QTest::newRow("sector: rights") << "sector" << QStringList{"store", "grant", "x", "finance"}
                                    << "Solo il proprietario dell'archivio o la ragioneria";
    QTest::newRow("auditor: authority") << "auditor" << QStringList{"set-authority", "Comune", "n. 1"}
                                        << "non spetta al revisore";
    QTest::newRow("auditor: a sector's act")
        << "auditor" << QStringList{"sign-off", "--sector", "1", "--act-number", "1", "--date", "2025-03-10", "--out", "a.pdf"}
        << "non spetta al revisore";
}

void TestStoreRights::commandsRefusedWithTheReason()
{
    SKIP_UNLESS_ON_SERVER("the rights are the server's");
    QFETCH(QString, kind);
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    TestStore store;
    RightsStore rights(store);
    const QString role = rights.login(kind);
    OfficerKind k;
    QVERIFY(StoreRights::kindFromText(kind, &k));
    StoreRights::grant(rights.owner(), role, k, k == OfficerKind::Sector ? QList<int>{1} : QList<int>{}, false);
    SettingsFile::write(store.iniPath(), rights.uriOf(role), QStringLiteral("LOCALHOST:1521"),
                        QStringLiteral("KESTRA481307"));
    QProcess process;
    process.setWorkingDirectory(store.path(QString()));
    // OSTRELCTL names the program to run; --ini makes it use the role's settings file in the store
    // folder.
    process.start(OSTRELCTL, QStringList{"--ini", store.iniPath()} + args);
    // Waits up to 120 seconds for the command to end.
    QVERIFY(process.waitForFinished(120000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Exit code 1 marks the refusal. The owner then still sees the three revenue rows and no
    // signature, so the command changed nothing.
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(err.contains(reason), qPrintable(err));
    QCOMPARE(rights.count(rights.owner(), "SELECT COUNT(*) FROM tEntrate"), 3);
    QCOMPARE(rights.count(rights.owner(), "SELECT COUNT(*) FROM tFirmeSettori"), 0);
}

// Builds a store of format 4 by running only the part of the server schema before the marker
// comment. It then shows that a sector officer's grant already limits what that officer sees, and
// upgrades the store to kFormat.
void TestStoreRights::upgradeAddsTheRights()
{
    SKIP_UNLESS_ON_SERVER("the upgrade of a store on a server");
    TestStore store;
    // A store of format 4: the schema without the history and the rights.
    LocalStore owner("owner4");
    owner.setDataSource(store.newServerDatabase(false));
    const QString schema = StoreSchema::serverSchema();
    // runScript is a member of PostgresBackend, hence the cast of the connection's backend.
    dynamic_cast<PostgresBackend&>(owner.backend())
        .runScript(schema.left(schema.indexOf(QStringLiteral("-- Every change of a residue's amount"))), "schema");
    owner.exec("INSERT INTO tArchivio (Riga, Formato) VALUES (1, 4)");
    owner.exec("INSERT INTO tEntrate (Anno, Numero, Sub, CodResp) VALUES (2014, '1', 0, 1), (2014, '2', 0, 2)");
    owner.forgetTableColumns();
    QCOMPARE(StoreSchema::upgradeServer(owner), 4);
    const QString role = QUrl(owner.dataSource()).path().mid(1) + "_u_settore";
    StoreRows made = owner.exec("SELECT format('CREATE ROLE %I LOGIN PASSWORD ''prova''', CAST(? AS TEXT))", {role});
    made.next();
    owner.exec(made.value(0).toString());
    // The officer of sector 2 should see only residue '2'.
    StoreRights::grant(owner, role, OfficerKind::Sector, {2}, false);
    QUrl url(owner.dataSource());
    url.setUserName(role);
    url.setPassword("prova");
    {
        // The officer's connection lives only in this block, so it closes before the upgrade.
        LocalStore officer("officer4");
        officer.setDataSource(url.toString());
        StoreRows seen = officer.exec("SELECT COUNT(*), MIN(Numero) FROM tEntrate");
        QVERIFY(seen.next());
        QCOMPARE(seen.value(0).toInt(), 1);
        QCOMPARE(seen.value(1).toString(), "2");
    }
    QCOMPARE(StoreSchema::upgradeServer(owner), StoreSchema::kFormat);
    // The officer's session is gone before the database is dropped.
    const auto gone = [&] {
        StoreRows q = owner.exec("SELECT COUNT(*) FROM pg_stat_activity WHERE usename = ?", {role});
        return q.next() && q.value(0).toInt() == 0;
    };
    // QTRY_VERIFY polls gone() until it holds or its default timeout runs out.
    QTRY_VERIFY(gone());
}

QTEST_GUILESS_MAIN(TestStoreRights)
#include "tst_storerights.moc"
