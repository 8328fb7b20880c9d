/*
 * Checks, against a live server, how a LocalStore logs in, how refusals are reported, and how
 * changes made through one connection reach another. Apart from changeText, which only parses
 * notification payloads, every test first calls SKIP_UNLESS_ON_SERVER and then builds a TestStore
 * fixture. The login tests add an admin LocalStore on the fixture's source, a TestRole, and a
 * NoPasswordSources; the role and the environment are undone in their destructors. An "officer"
 * store then connects as the role, and the test reads either the EStoreLogin it throws or what its
 * askLogin callback is handed. The change tests use TwoOfficers, where store a writes and store b
 * collects each StoreChange it is told.
 */
#include "TestStore.h"

#include "core/platform/DataSet.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/platform/StoreChange.h"
#include "core/platform/StoreLogin.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace ostrel;

// Registered so LoginFailure can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(ostrel::LoginFailure)

namespace {

// A login role of the test server, dropped with the fixture.
class TestRole {
public:
    // The name joins the process id to a running count, so roles from parallel test processes, or
    // several roles in one process, never share a name. With canConnect false, CONNECT on the
    // database is revoked from PUBLIC, which is what the "no rights" case relies on.
    TestRole(LocalStore& admin, const QString& password, bool canConnect = true)
        : m_admin(admin), m_name(QStringLiteral("ostrel_officer_%1_%2").arg(QCoreApplication::applicationPid()).arg(++s_made))
    {
        m_admin.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(m_name, password));
        if (!canConnect) {
            m_admin.exec(QStringLiteral("REVOKE CONNECT ON DATABASE %1 FROM PUBLIC").arg(database()));
            m_revoked = true;
        }
    }
    // Undoes the constructor in reverse order: CONNECT goes back to PUBLIC first, then the role is
    // dropped. Any exception is swallowed so the destructor never throws.
    ~TestRole()
    {
        try {
            if (m_revoked)
                m_admin.exec(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO PUBLIC").arg(database()));
            m_admin.exec(QStringLiteral("DROP ROLE %1").arg(m_name));
        } catch (...) {
        }
    }
    const QString& name() const { return m_name; }
    QString database() const { return QUrl(m_admin.dataSource()).path().mid(1); }

private:
    LocalStore& m_admin;
    QString m_name;
    bool m_revoked = false;
    // Shared by every TestRole in the process and only ever incremented.
    static inline int s_made = 0;
};

// `uri` as another user, with or without a password, and more options.
QString asUser(const QString& uri, const QString& user, const QString& password, const QString& query = {})
{
    // Sets user, password and query on a copy of uri. A null password leaves none in the URL, and
    // a null query drops any options uri carried.
    QUrl url(uri);
    url.setUserName(user);
    url.setPassword(password);
    url.setQuery(query);
    return url.toString();
}

// libpq looks for passwords nowhere but where a case puts them.
class NoPasswordSources {
public:
    // Saves PGPASSFILE and PGPASSWORD. It then points PGPASSFILE at a name in a fresh temporary
    // folder that no case writes, and unsets PGPASSWORD, so the developer's own passwords never
    // reach a case.
    NoPasswordSources()
        : m_passFile(qgetenv("PGPASSFILE")), m_password(qgetenv("PGPASSWORD"))
    {
        qputenv("PGPASSFILE", m_dir.filePath(QStringLiteral("nessuno")).toUtf8());
        qunsetenv("PGPASSWORD");
    }
    ~NoPasswordSources()
    {
        restore("PGPASSFILE", m_passFile);
        restore("PGPASSWORD", m_password);
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    static void restore(const char* name, const QByteArray& value)
    {
        // qgetenv gives a null array for an unset variable. Null is therefore restored as unset,
        // while a set but empty value is put back as empty.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QTemporaryDir m_dir;
    QByteArray m_passFile;
    QByteArray m_password;
};

// A certification authority of the test's own, which signed nothing of
// the server's.
QString otherAuthority(const QString& folder)
{
    // Makes a self-signed certificate with a fresh 2048-bit key inside folder, valid for one day.
    // Any openssl failure, or a run over 60 seconds, gives an empty string, which the caller takes
    // as a reason to skip.
    const QString crt = folder + QStringLiteral("/altra-ca.crt");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=Altra CA"), QStringLiteral("-keyout"), folder + QStringLiteral("/altra-ca.key"),
                   QStringLiteral("-out"), crt});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return QString();
    return crt;
}

QString serverAuthority()
{
    // Path of the authority that signed the test server's certificate; it is empty when the
    // environment names none.
    return qEnvironmentVariable("OSTREL_TEST_STORE_CA");
}

} // namespace

class TestStoreServer : public QObject {
    Q_OBJECT
private slots:
    void changeText_data();
    void changeText();
    void refusedLogin_data();
    void refusedLogin();
    void loginAskedUntilRight();
    void loginGivenUp();
    void passwordFromLibpqConventions_data();
    void passwordFromLibpqConventions();
    void verifiedTls_data();
    void verifiedTls();
    void othersWritesAreTold();
    void importIsOneNotice();
    void shownRowsFollowOthers();
};

void TestStoreServer::changeText_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QList<qint64>>("versions");
    QTest::addColumn<bool>("many");
    using K = StoreChange::Kind;
    QTest::newRow("one row changed") << "tentrate U 12:340" << true << "tentrate" << int(K::Updated)
                                     << QList<qint64>{12} << QList<qint64>{340} << false;
    QTest::newRow("rows deleted") << "tuscite D 3:0,4:0" << true << "tuscite" << int(K::Deleted)
                                  << QList<qint64>{3, 4} << QList<qint64>{0, 0} << false;
    QTest::newRow("an import") << "tentrate I *" << true << "tentrate" << int(K::Inserted) << QList<qint64>{}
                               << QList<qint64>{} << true;
    QTest::newRow("emptied") << "tuscite T *" << true << "tuscite" << int(K::Emptied) << QList<qint64>{}
                             << QList<qint64>{} << true;
    QTest::newRow("unknown operation") << "tentrate X 1:2" << false << "" << 0 << QList<qint64>{}
                                       << QList<qint64>{} << false;
    QTest::newRow("not a number") << "tentrate U a:2" << false << "" << 0 << QList<qint64>{} << QList<qint64>{}
                                  << false;
    QTest::newRow("missing part") << "tentrate U" << false << "" << 0 << QList<qint64>{} << QList<qint64>{}
                                  << false;
}

void TestStoreServer::changeText()
{
    QFETCH(QString, payload);
    QFETCH(bool, valid);
    const std::optional<StoreChange> change = StoreChange::parse(payload);
    QCOMPARE(change.has_value(), valid);
    if (!valid)
        return;
    // QTEST compares against the column of that name in the current row, so the expected values
    // need no QFETCH.
    QTEST(change->table, "table");
    QTEST(int(change->kind), "kind");
    QTEST(change->ids, "ids");
    QTEST(change->versions, "versions");
    QTEST(change->many, "many");
}

void TestStoreServer::refusedLogin_data()
{
    // how picks which part of an otherwise good URL is spoiled; italian is a piece of the message
    // the user must see.
    QTest::addColumn<QString>("how");
    QTest::addColumn<LoginFailure>("failure");
    QTest::addColumn<QString>("italian");
    QTest::newRow("wrong password") << "wrong" << LoginFailure::WrongPassword << "utente o password errati";
    QTest::newRow("no password given") << "none" << LoginFailure::PasswordNeeded << "PGPASSWORD";
    QTest::newRow("no rights on the store") << "revoked" << LoginFailure::NoRights
                                           << "non ha diritti su questo archivio";
    QTest::newRow("server unreachable") << "port" << LoginFailure::Unreachable << "il server non è raggiungibile";
    QTest::newRow("TLS refused") << "tls" << LoginFailure::Tls << "collegamento cifrato (TLS)";
    QTest::newRow("certificate of another authority") << "ca" << LoginFailure::Certificate
                                                      << "il certificato del server non è valido";
}

void TestStoreServer::refusedLogin()
{
    SKIP_UNLESS_ON_SERVER("logins belong to a server");
    QFETCH(QString, how);
    QFETCH(LoginFailure, failure);
    QFETCH(QString, italian);
    TestStore fixture;
    NoPasswordSources sources;
    LocalStore admin(QStringLiteral("admin"));
    admin.setDataSource(fixture.storeSource());
    // The pid makes the password differ between runs, and the password is later checked never to
    // appear in the message.
    const QString secret = QStringLiteral("Segreta-%1").arg(QCoreApplication::applicationPid());
    TestRole role(admin, secret, how != u"revoked");
    // Starts from a correct URL for the role; each case below then spoils one part of it.
    QString uri = asUser(fixture.storeSource(), role.name(), secret);
    if (how == u"wrong")
        uri = asUser(uri, role.name(), secret + u'x');
    else if (how == u"none")
        uri = asUser(uri, role.name(), {});
    else if (how == u"port") {
        QUrl url(uri);
        // The case expects nothing to answer on port 1.
        url.setPort(1);
        uri = url.toString();
    } else if (how == u"tls") {
        // A protocol older than any the server accepts.
        uri = asUser(uri, role.name(), secret,
                     QStringLiteral("sslmode=require&ssl_max_protocol_version=TLSv1.1"
                                    "&ssl_min_protocol_version=TLSv1.1"));
    } else if (how == u"ca") {
        // The authority is written into the temporary folder of NoPasswordSources, which goes away
        // with it.
        const QString other = otherAuthority(sources.path(QString()));
        if (other.isEmpty())
            QSKIP("openssl could not make a certification authority");
        uri = asUser(uri, role.name(), secret, QStringLiteral("sslmode=verify-full&sslrootcert=") + other);
    }
    LocalStore store(QStringLiteral("officer"));
    store.setDataSource(uri);
    try {
        store.open();
        // Reached only if open returns; a refusal must arrive as EStoreLogin.
        QFAIL("the connection should have been refused");
    } catch (const EStoreLogin& e) {
        QCOMPARE(e.failure(), failure);
        QVERIFY2(e.message().contains(italian), qPrintable(e.message()));
        QVERIFY2(e.message().startsWith(QStringLiteral("Impossibile collegarsi all'archivio sul server")),
                 qPrintable(e.message()));
        QVERIFY2(!e.message().contains(secret), qPrintable(e.message()));
        // For an unreachable server the user is not checked.
        if (how != u"port")
            QCOMPARE(e.user(), role.name());
        // The test server offers TLS: the window says a login would go
        // encrypted, although libpq's last try (after a refusal) went without.
        if (!serverAuthority().isEmpty())
            QCOMPARE(e.encrypted(), how == u"wrong" || how == u"none" || how == u"revoked");
    }
}

// askLogin is called once per refusal, with the failure and a StoreLogin to fill in; returning
// true retries with the password that was filled. The first call answers a wrong password and the
// second the right one. Open therefore succeeds on the third try, having seen PasswordNeeded and
// then WrongPassword.
void TestStoreServer::loginAskedUntilRight()
{
    SKIP_UNLESS_ON_SERVER("logins belong to a server");
    TestStore fixture;
    NoPasswordSources sources;
    LocalStore admin(QStringLiteral("admin"));
    admin.setDataSource(fixture.storeSource());
    const QString secret = QStringLiteral("Giusta-1");
    TestRole role(admin, secret);
    LocalStore store(QStringLiteral("officer"));
    store.setDataSource(asUser(fixture.storeSource(), role.name(), {}));
    QList<LoginFailure> asked;
    store.askLogin = [&](const EStoreLogin& refusal, StoreLogin& login) {
        asked.append(refusal.failure());
        // The user as libpq tried it, for the window to show.
        if (login.user != role.name())
            return false;
        login.password = asked.size() == 1 ? QStringLiteral("sbagliata") : secret;
        return true;
    };
    store.open();
    QCOMPARE(asked, (QList<LoginFailure>{LoginFailure::PasswordNeeded, LoginFailure::WrongPassword}));
    QCOMPARE(store.exec(QStringLiteral("SELECT current_user")).next(), true);
    // Kept in memory only: the data source never carries it.
    QVERIFY(!store.dataSource().contains(secret));
    // A lock's connection of its own logs in the same way, without asking.
    asked.clear();
    // tryLock opens a further connection. It must reuse the accepted password, so askLogin is not
    // called again.
    QVERIFY(store.tryLock(StoreLock::Export, true) != nullptr);
    QVERIFY(asked.isEmpty());
    // Another server never gets the password.
    store.setDataSource(QStringLiteral("postgresql://127.0.0.1:1/altro"));
    QVERIFY(store.login().password.isEmpty());
}

void TestStoreServer::loginGivenUp()
{
    SKIP_UNLESS_ON_SERVER("logins belong to a server");
    TestStore fixture;
    NoPasswordSources sources;
    LocalStore admin(QStringLiteral("admin"));
    admin.setDataSource(fixture.storeSource());
    TestRole role(admin, QStringLiteral("x"));
    LocalStore store(QStringLiteral("officer"));
    store.setDataSource(asUser(fixture.storeSource(), role.name(), {}));
    // Declining at the first request ends open with EAbort and leaves the store closed.
    store.askLogin = [](const EStoreLogin&, StoreLogin&) { return false; };
    QVERIFY_THROWS_EXCEPTION(EAbort, store.open());
    QVERIFY(!store.isOpen());
}

void TestStoreServer::passwordFromLibpqConventions_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("PGPASSWORD") << "environment";
    QTest::newRow("password file") << "file";
}

// Each row puts the role's password where libpq looks for it. askLogin only records that it was
// called and declines, so the connection must succeed without ever asking.
void TestStoreServer::passwordFromLibpqConventions()
{
    SKIP_UNLESS_ON_SERVER("logins belong to a server");
    QFETCH(QString, where);
    TestStore fixture;
    NoPasswordSources sources;
    LocalStore admin(QStringLiteral("admin"));
    admin.setDataSource(fixture.storeSource());
    const QString secret = QStringLiteral("DaLibpq:1");
    TestRole role(admin, secret);
    if (where == u"environment") {
        qputenv("PGPASSWORD", secret.toUtf8());
    } else {
        const QString file = sources.path(QStringLiteral("pgpass"));
        QFile pgpass(file);
        QVERIFY(pgpass.open(QIODevice::WriteOnly));
        // A pgpass line is host:port:database:user:password, with stars for the first three here.
        // The colon inside the password is escaped with a backslash, so "DaLibpq\:1" is read as
        // DaLibpq:1.
        pgpass.write(QStringLiteral("*:*:*:%1:DaLibpq\\:1\n").arg(role.name()).toUtf8());
        pgpass.close();
        // Owner-only permissions, because libpq on Unix ignores a password file that others can
        // read.
        pgpass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("PGPASSFILE", file.toUtf8());
    }
    LocalStore store(QStringLiteral("officer"));
    store.setDataSource(asUser(fixture.storeSource(), role.name(), {}));
    bool asked = false;
    // The comma expression sets asked and still returns false.
    store.askLogin = [&](const EStoreLogin&, StoreLogin&) { return asked = true, false; };
    // No open is called; the connection behind this query is the login under test.
    StoreRows user = store.exec(QStringLiteral("SELECT current_user"));
    QVERIFY(user.next());
    QCOMPARE(user.value(0).toString(), role.name());
    QVERIFY(!asked);
}

// "CA" in the options is replaced by the path of the server's authority. An empty query leaves
// libpq's default sslmode, which takes up the server's TLS offer.
void TestStoreServer::verifiedTls_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("verify-full with the server's authority") << "sslmode=verify-full&sslrootcert=CA" << true;
    QTest::newRow("the server's offer taken by default") << "" << true;
    QTest::newRow("TLS turned off") << "sslmode=disable" << false;
}

void TestStoreServer::verifiedTls()
{
    SKIP_UNLESS_ON_SERVER("TLS belongs to a server");
    if (serverAuthority().isEmpty() || !QFile::exists(serverAuthority()))
        QSKIP("no certification authority of the test server (OSTREL_TEST_STORE_CA)");
    QFETCH(QString, options);
    QFETCH(bool, encrypted);
    TestStore fixture;
    QUrl url(fixture.storeSource());
    url.setQuery(QString(options).replace(QStringLiteral("CA"), serverAuthority()));
    LocalStore store(QStringLiteral("officer"));
    store.setDataSource(url.toString());
    // encrypted() is checked against the server's own view of this session in pg_stat_ssl, matched
    // by backend pid.
    QCOMPARE(store.encrypted(), encrypted);
    StoreRows ssl = store.exec(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"));
    QVERIFY(ssl.next());
    QCOMPARE(ssl.value(0).toBool(), encrypted);
}

namespace {

// Two officers on one store: `a` writes, `b` watches.
struct TwoOfficers {
    // Declared first, so it is built before the stores that take its data source and destroyed
    // after them.
    TestStore fixture;
    LocalStore a{QStringLiteral("a")};
    LocalStore b{QStringLiteral("b")};
    QList<StoreChange> told;

    TwoOfficers()
    {
        a.setDataSource(fixture.storeSource());
        b.setDataSource(fixture.storeSource());
        // The watch is set before b opens, and only b watches, so told holds only what b is told.
        b.watchChanges([this](const StoreChange& change) { told.append(change); });
        b.open();
    }
    // Inserts count residues of 2014, numbered N1, N2 and so on, in one statement through
    // generate_series, with count bound as the single parameter.
    void addResidues(int count)
    {
        a.exec(QStringLiteral("INSERT INTO tEntrate (Anno, Numero, Sub, Importo, ImportoBak) "
                              "SELECT 2014, 'N' || g, 0, 100, 100 FROM generate_series(1, ?) g"),
               {count});
    }
};

} // namespace

void TestStoreServer::othersWritesAreTold()
{
    SKIP_UNLESS_ON_SERVER("the live office needs a server");
    TwoOfficers office;
    office.addResidues(3);
    // The three inserted rows are expected as one Inserted notice.
    QTRY_COMPARE(office.told.size(), 1);
    QCOMPARE(office.told[0].kind, StoreChange::Kind::Inserted);
    office.told.clear();
    office.a.exec(QStringLiteral("UPDATE tEntrate SET Importo = 50 WHERE Numero = 'N2'"));
    QTRY_COMPARE(office.told.size(), 1);
    const StoreChange change = office.told[0];
    QVERIFY(change.isTable(QStringLiteral("tEntrate")));
    QCOMPARE(change.kind, StoreChange::Kind::Updated);
    // The notice must carry the row's id and the Versione the row has after the update.
    StoreRows row = office.a.exec(QStringLiteral("SELECT Id, Versione FROM tEntrate WHERE Numero = 'N2'"));
    QVERIFY(row.next());
    QCOMPARE(change.ids, QList<qint64>{row.value(0).toLongLong()});
    QCOMPARE(change.versions, QList<qint64>{row.value(1).toLongLong()});
    // Its own writes are not told back to the program that made them; a
    // transaction rolled back tells nothing.
    office.told.clear();
    // Of b's own update, the rolled-back delete and the two deletes that follow, b is expected to
    // be told of a single Deleted change with one id.
    office.b.exec(QStringLiteral("UPDATE tEntrate SET Importo = 40 WHERE Numero = 'N1'"));
    office.a.begin();
    office.a.exec(QStringLiteral("DELETE FROM tEntrate WHERE Numero = 'N3'"));
    office.a.rollback();
    office.a.exec(QStringLiteral("DELETE FROM tUscite"));
    office.a.exec(QStringLiteral("DELETE FROM tEntrate WHERE Numero = 'N1'"));
    QTRY_COMPARE(office.told.size(), 1);
    QCOMPARE(office.told[0].kind, StoreChange::Kind::Deleted);
    QCOMPARE(office.told[0].ids.size(), 1);
}

void TestStoreServer::importIsOneNotice()
{
    SKIP_UNLESS_ON_SERVER("the live office needs a server");
    TwoOfficers office;
    // With 5000 rows, the insert and the update that follows are each expected as one notice with
    // many set; the update's notice carries no id list.
    office.addResidues(5000);
    office.a.exec(QStringLiteral("UPDATE tEntrate SET Importo = 1"));
    QTRY_COMPARE(office.told.size(), 2);
    QVERIFY(office.told[0].many);
    QCOMPARE(office.told[1].kind, StoreChange::Kind::Updated);
    QVERIFY(office.told[1].many);
    QVERIFY(office.told[1].ids.isEmpty());
}

// b's data set is open on N1 to N4, ordered by Numero, and b is mid-edit on N1. Then a changes N1
// and N2 and deletes N4. Rereading the rows named by each notice must drop N4, show N2's 60, leave
// N3 at 100 and keep the typed 7 on the row being edited.
void TestStoreServer::shownRowsFollowOthers()
{
    SKIP_UNLESS_ON_SERVER("the live office needs a server");
    TwoOfficers office;
    office.addResidues(4);
    DataSet shown(QStringLiteral("qEntrate"), &office.b);
    shown.setSql({QStringLiteral("SELECT * FROM tEntrate"), QStringLiteral("ORDER BY Numero")});
    shown.open();
    // Waits for the insert's notice and discards it, so told then holds only the two changes
    // below.
    QTRY_COMPARE(office.told.size(), 1);
    office.told.clear();
    // Another officer registers N2 and deletes N4 while this one edits N1.
    shown.first();
    shown.edit();
    shown.fieldByName(QStringLiteral("Importo")).setValue(7.0);
    office.a.exec(QStringLiteral("UPDATE tEntrate SET Importo = 60 WHERE Numero IN ('N1', 'N2')"));
    office.a.exec(QStringLiteral("DELETE FROM tEntrate WHERE Numero = 'N4'"));
    QTRY_COMPARE(office.told.size(), 2);
    for (const StoreChange& change : office.told)
        shown.refreshRows(change.ids);
    QCOMPARE(shown.recordCount(), 3);
    const Field& amount = shown.fieldByName(QStringLiteral("Importo"));
    // What is typed stays under the officer's hands.
    QCOMPARE(shown.recNo(), 0);
    QCOMPARE(amount.asFloat(), 7.0);
    // Positions after N4 leaves are 0 for N1, 1 for N2 and 2 for N3.
    QCOMPARE(shown.valueAt(1, amount).toDouble(), 60.0);
    QCOMPARE(shown.valueAt(2, amount).toDouble(), 100.0);
    // Its registration is then refused by the row version, as ever.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, shown.post());
}

QTEST_GUILESS_MAIN(TestStoreServer)
#include "tst_storeserver.moc"
