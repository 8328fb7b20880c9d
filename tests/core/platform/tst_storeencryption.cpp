#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"

#include <QTest>
#include <QUrl>
#include <QStringList>
#include <QUrlQuery>
#include <cstdio>
#include <cstdlib>

using namespace ostrel;

// The store's server reached over TLS, as an office's PCs reach it: the
// connection is encrypted when asked, and verify-full refuses a certificate
// that no trusted authority signed or that names another server. Needs the
// test server with TLS on, the authority that signed its certificate
// (OSTREL_TEST_TLS_CA) and one that signed nothing of it
// (OSTREL_TEST_TLS_OTHER_CA): scripts/windows-test makes them.
class TestStoreEncryption : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void connects_data();
    void connects();
    void refused_data();
    void refused();

private:
    // The test server's URI with these connection options instead of its own.
    static QString uri(const QList<std::pair<QString, QString>>& options, const QString& host = QString());
};

void TestStoreEncryption::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("OSTREL_TEST_STORE_URI") || qEnvironmentVariableIsEmpty("OSTREL_TEST_TLS_CA")) {
        // Told to ctest as a skipped test (SKIP_RETURN_CODE).
        fprintf(stderr, "no store server with TLS: OSTREL_TEST_STORE_URI or OSTREL_TEST_TLS_CA is empty\n");
        std::exit(77);
    }
}

QString TestStoreEncryption::uri(const QList<std::pair<QString, QString>>& options, const QString& host)
{
    QUrl url(qEnvironmentVariable("OSTREL_TEST_STORE_URI"));
    QUrlQuery kept(url);
    for (const QString& key : {QStringLiteral("sslmode"), QStringLiteral("sslrootcert"), QStringLiteral("hostaddr")})
        kept.removeAllQueryItems(key);
    QStringList items;
    for (const auto& [key, value] : kept.queryItems(QUrl::FullyEncoded))
        items << key + u'=' + value;
    // A Windows path as a value: its \ and : percent-encoded.
    for (const auto& [key, value] : options)
        items << key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    if (!host.isEmpty()) {
        // The name asked for, the address reached: the same server.
        items << QStringLiteral("hostaddr=") + url.host();
        url.setHost(host);
    }
    return url.adjusted(QUrl::RemoveQuery).toString(QUrl::FullyEncoded) + u'?' + items.join(u'&');
}

void TestStoreEncryption::connects_data()
{
    const QString ca = qEnvironmentVariable("OSTREL_TEST_TLS_CA");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("encrypted");

    QTest::newRow("verify-full with the server's authority")
        << uri({{"sslmode", "verify-full"}, {"sslrootcert", ca}}) << true;
    QTest::newRow("require, nothing verified") << uri({{"sslmode", "require"}}) << true;
    QTest::newRow("prefer, as when the address says nothing") << uri({{"sslmode", "prefer"}}) << true;
    // The server's word is not taken on trust: without TLS it says so.
    QTest::newRow("disable") << uri({{"sslmode", "disable"}}) << false;
}

void TestStoreEncryption::connects()
{
    QFETCH(QString, source);
    QFETCH(bool, encrypted);

    LocalStore store(QStringLiteral("tls"));
    store.setDataSource(source);
    StoreRows rows = store.exec(QStringLiteral("SELECT COALESCE(MAX(version), '') FROM pg_stat_ssl "
                                               "WHERE pid = pg_backend_pid() AND ssl"));
    QVERIFY(rows.next());
    const QString version = rows.value(0).toString();
    if (encrypted)
        QVERIFY2(version.startsWith(QLatin1String("TLSv1.")), qPrintable(version));
    else
        QCOMPARE(version, QString());
}

void TestStoreEncryption::refused_data()
{
    const QString ca = qEnvironmentVariable("OSTREL_TEST_TLS_CA");
    const QString other = qEnvironmentVariable("OSTREL_TEST_TLS_OTHER_CA");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("reason");

    if (!other.isEmpty())
        QTest::newRow("verify-full, a certificate another authority signed")
            << uri({{"sslmode", "verify-full"}, {"sslrootcert", other}}) << "certificate verify failed";
    // The server's certificate names 127.0.0.1 alone.
    QTest::newRow("verify-full, a server name the certificate does not hold")
        << uri({{"sslmode", "verify-full"}, {"sslrootcert", ca}}, QStringLiteral("localhost"))
        << "does not match host name";
}

void TestStoreEncryption::refused()
{
    QFETCH(QString, source);
    QFETCH(QString, reason);

    LocalStore store(QStringLiteral("tls"));
    store.setDataSource(source);
    try {
        store.exec(QStringLiteral("SELECT 1"));
        QFAIL("connected");
    } catch (const Error& e) {
        QVERIFY2(e.message().startsWith(QLatin1String("Impossibile collegarsi all'archivio sul server")),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestStoreEncryption)
#include "tst_storeencryption.moc"
