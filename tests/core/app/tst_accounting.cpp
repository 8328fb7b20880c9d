/*
 * Integration tests that open the data module's accounting session against a live test server and
 * check what each attempt returns, leaves connected and reports. initTestCase must run first: it
 * reads the server address into m_host and skips the whole suite when there is none. Most tests
 * then pass that address to ApriKestra on the TdTabelle of a fresh TestStore, or to a bare
 * AccountingSession. The data-driven pair at the end checks the wording of each kind of failure,
 * and checks that the message never shows the user or the ODBC credential keys.
 */
#include "OdbcPath.h"
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/platform/AccountingSession.h"
#include "core/platform/Errors.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#ifdef OSTREL_HAVE_QT_NETWORK
#include <QTcpServer>
#endif

#include <QTest>

using namespace ostrel;

// Needs the throwaway accounting server: OSTREL_TEST_ACCOUNTING_HOST holds its
// "127.0.0.1:PORT" (scripts/test sets it).
class TestAccounting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void opensWithConfiguredUser();
    void blankHostDoesNotTry();
    void wrongPasswordGivesFalse();
    void calledWhileOpenReopens();
    void unreachableServerGivesFalse();
    void numbersComeBackExact_data();
    void numbersComeBackExact();
    void failureSaysWhyWithoutTheSecret_data();
    void failureSaysWhyWithoutTheSecret();

private:
    // Server address as "host:port", read once in initTestCase. The tests never see it empty,
    // because initTestCase skips them all in that case.
    QString m_host;
};

// A skip in initTestCase skips every test in the class. The driver falls back to QPSQL only when
// the caller left OSTREL_ACCOUNTING_DRIVER empty, so a driver chosen outside the test is kept. The
// suite also skips when odbcDriverMissing gives a non-empty reason.
void TestAccounting::initTestCase()
{
    m_host = qEnvironmentVariable("OSTREL_TEST_ACCOUNTING_HOST");
    if (m_host.isEmpty())
        QSKIP("no accounting server (run scripts/test)");
    if (qEnvironmentVariableIsEmpty("OSTREL_ACCOUNTING_DRIVER"))
        qputenv("OSTREL_ACCOUNTING_DRIVER", "QPSQL");
    if (const QString why = odbcDriverMissing(m_host); !why.isEmpty())
        QSKIP(qPrintable(why));
}

// A successful open leaves the session connected under the fixed user. The sequence query
// returning "1" shows cfaccertamenti starts with no rows.
void TestAccounting::opensWithConfiguredUser()
{
    TestStore store;
    TdTabelle& t = store.tables();
    QVERIFY(t.ApriKestra(m_host));
    QVERIFY(t.acKestra.isConnected());
    QCOMPARE(t.acKestra.username(), QStringLiteral("KESTRA481307"));
    QCOMPARE(t.acKestra.queryValue("SELECT NVL(MAX(idacc), 0) + 1 FROM cfaccertamenti"),
             QStringLiteral("1"));
}

// A host of only blanks is refused without connecting. The session still records that server text
// and the user.
void TestAccounting::blankHostDoesNotTry()
{
    TestStore store;
    TdTabelle& t = store.tables();
    QVERIFY(!t.ApriKestra("   "));
    QVERIFY(!t.acKestra.isConnected());
    QCOMPARE(t.acKestra.server(), QStringLiteral("   "));
    QCOMPARE(t.acKestra.username(), QStringLiteral("KESTRA481307"));
    // With CodIstat empty, even the real host must be refused. Neither refusal may show a box.
    t.CodIstat.clear();
    QVERIFY(!t.ApriKestra(m_host));
    QVERIFY(store.boxes().shown().isEmpty());
}

// A refused login returns false quietly: the session stays closed and no box is shown.
void TestAccounting::wrongPasswordGivesFalse()
{
    TestStore store;
    TdTabelle& t = store.tables();
    t.CodIstat = "ZARN"; // exists, but its password is not its name
    QVERIFY(!t.ApriKestra(m_host));
    QVERIFY(!t.acKestra.isConnected());
    QVERIFY(store.boxes().shown().isEmpty());
}

// The uncommitted row is the witness: a reused connection would still count it after the second
// ApriKestra.
void TestAccounting::calledWhileOpenReopens()
{
    TestStore store;
    TdTabelle& t = store.tables();
    QVERIFY(t.ApriKestra(m_host));
    t.acKestra.execute("INSERT INTO cfaccertamenti (idacc, eser, numacc) VALUES (9999, 2016, 1)");
    QCOMPARE(t.acKestra.queryValue("SELECT COUNT(*) FROM cfaccertamenti"), QStringLiteral("1"));
    QVERIFY(t.ApriKestra(m_host));
    // Closing first dropped the uncommitted row.
    QCOMPARE(t.acKestra.queryValue("SELECT COUNT(*) FROM cfaccertamenti"), QStringLiteral("0"));
}

// Nothing normally listens on port 1 of the loopback address, so the open must fail and leave
// nothing connected.
void TestAccounting::unreachableServerGivesFalse()
{
    TestStore store;
    TdTabelle& t = store.tables();
    QVERIFY(!t.ApriKestra("127.0.0.1:1"));
    QVERIFY(!t.acKestra.isConnected());
}

// 9007199254740993 is 2^53 + 1, which a double rounds to 9007199254740992. In binary floating
// point, 0.1 + 0.2 is not exactly 0.30. Since the comparison is on text, queryValue must return
// these numbers without passing them through a double.
void TestAccounting::numbersComeBackExact_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("value");
    QTest::newRow("id beyond a double's 53 bits")
        << "SELECT NVL(MAX(idacc), 0) + 9007199254740993 FROM cfaccertamenti" << "9007199254740993";
    QTest::newRow("largest amount") << "SELECT CAST(9999999999999.99 AS NUMERIC(15,2))" << "9999999999999.99";
    QTest::newRow("cents added") << "SELECT CAST(0.1 AS NUMERIC(15,2)) + CAST(0.2 AS NUMERIC(15,2))" << "0.30";
}

void TestAccounting::numbersComeBackExact()
{
    QFETCH(QString, sql);
    QFETCH(QString, value);
    TestStore store;
    TdTabelle& t = store.tables();
    QVERIFY(t.ApriKestra(m_host));
    QCOMPARE(t.acKestra.queryValue(sql), value);
}

// The test body fills in %PORT% in message with the silent server's port. An empty setting means
// the row changes no environment variable. The last row's ";" would start a new attribute inside
// an ODBC connection string, so it must be refused before any connection is tried.
void TestAccounting::failureSaysWhyWithoutTheSecret_data()
{
    // %HOST% is the test server, %SILENT% one that never answers.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("setting"); // NAME=VALUE of the environment, for this row only
    QTest::addColumn<QString>("message");
    const QString user = "KESTRA481307";
    QTest::newRow("nothing listening")
        << "127.0.0.1:1" << user << "" << "il server 127.0.0.1 non accetta connessioni alla porta 1: ";
    QTest::newRow("never answers") << "%SILENT%" << user << ""
                                   << "il server 127.0.0.1 non ha risposto entro 10 secondi alla porta %PORT%: ";
    QTest::newRow("unknown installation")
        << "%HOST%" << "KESTRA999999" << "" << "il server ha rifiutato l'accesso con l'utente indicato";
    QTest::newRow("Qt driver missing") << "%HOST%" << user << "OSTREL_ACCOUNTING_DRIVER=QOCI"
                                       << "il driver QOCI non è installato: ";
    QTest::newRow("ODBC driver missing")
        << "%HOST%" << user << "OSTREL_ACCOUNTING_ODBC=DRIVER={Nessun Driver};SERVER=%HOST%;UID=%USER%;PWD=%PASSWORD%"
        << "il driver ODBC \"Nessun Driver\" non è installato su questo computer";
    QTest::newRow("user that would add an ODBC attribute")
        << "%HOST%" << "KESTRA;DRIVER={X}" << "" << "l'utente contiene il carattere \";\"";
}

// The password is set equal to the user. So checking that the message never contains the user also
// checks that it never shows the password. Rows that only make sense through QODBC, or that need
// QOCI to be absent, skip elsewhere.
void TestAccounting::failureSaysWhyWithoutTheSecret()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, setting);
    QFETCH(QString, message);
    const bool odbc = AccountingSession::driverName() == u"QODBC";
    if (!odbc && (setting.startsWith("OSTREL_ACCOUNTING_ODBC") || user.contains(';')))
        QSKIP("only through QODBC");
    if (setting.endsWith("QOCI") && QSqlDatabase::isDriverAvailable("QOCI"))
        QSKIP("QOCI is installed here");
#ifdef OSTREL_HAVE_QT_NETWORK
    QTcpServer silent; // accepts connections in the kernel and never says a word
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // The port is known only after listen, so the placeholder is filled here in both the server
    // and the expected message.
    server.replace("%SILENT%", "127.0.0.1:" + QString::number(silent.serverPort()));
    message.replace("%PORT%", QString::number(silent.serverPort()));
#else
    if (server == "%SILENT%")
        QSKIP("this build of Qt has no Qt Network to open a server that never answers");
#endif
    server.replace("%HOST%", m_host);
    // The name is the text before the first "=" and the value is everything after it. For the ODBC
    // row, the value keeps the "=" signs of its connection string. An empty setting gives an empty
    // name, and nothing is set.
    const QByteArray name = setting.section('=', 0, 0).toLatin1();
    const QByteArray old = qgetenv(name.constData());
    if (!name.isEmpty())
        qputenv(name.constData(), setting.section('=', 1).toUtf8());
    // The previous value is restored on every exit path, including QFAIL and failed checks, so one
    // row's setting does not carry into the next row.
    const auto restore = qScopeGuard([&] {
        if (!name.isEmpty())
            qputenv(name.constData(), old);
    });
    AccountingSession session("failing");
    session.setServer(server);
    session.setUsername(user);
    session.setPassword(user);
    try {
        session.open();
        QFAIL("connected");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.message().startsWith("Impossibile connettersi alla banca dati di Kestra su " + server + ": "
                                        + message),
                 qPrintable(e.message()));
        QCOMPARE(session.failure(), e.message().mid(e.message().indexOf(": ") + 2));
        for (const QString& secret : {user, QStringLiteral("PWD="), QStringLiteral("UID=")})
            QVERIFY2(!e.message().contains(secret, Qt::CaseInsensitive), qPrintable(e.message()));
    }
    QVERIFY(!session.isConnected());
}

QTEST_GUILESS_MAIN(TestAccounting)
#include "tst_accounting.moc"
