// What the program takes from the system it runs on: its own version
// resource, one SQLite library, the work folder. Under Wine these are the
// Windows calls themselves.
#include "core/app/WorkFolder.h"
#include "core/platform/ExecutableVersion.h"
#include "core/platform/LocalStore.h"
#include "core/platform/Version.h"

#include <QDir>
#include <QTest>
#include <sqlite3.h>

using namespace ostrel;

class TestSystem : public QObject {
    Q_OBJECT
private slots:
    void versionText_data();
    void versionText();
    void executableCarriesTheProjectVersion();
    void oneSqliteLibrary();
    void sqliteMismatchIsRefused_data();
    void sqliteMismatchIsRefused();
    void workFolder();
};

// ms and ls are the two 32-bit halves of a file version, each holding two 16-bit parts, high part
// first. 0x0002000F and 0x012C0007 give 2, 15, 300 and 7, and the text keeps only the first three.
void TestSystem::versionText_data()
{
    QTest::addColumn<quint32>("ms");
    QTest::addColumn<quint32>("ls");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.0.8.0") << 0x00010000u << 0x00080000u << "1.0.8";
    QTest::newRow("build number left out") << 0x0002000Fu << 0x012C0007u << "2.15.300";
    QTest::newRow("largest parts") << 0xFFFFFFFFu << 0xFFFFFFFFu << "65535.65535.65535";
}

void TestSystem::versionText()
{
    QFETCH(quint32, ms);
    QFETCH(quint32, ls);
    QFETCH(QString, text);
    QCOMPARE(ostrel::versionText(FileVersion{ms, ls}), text);
    // Without a version the text is empty.
    QCOMPARE(ostrel::versionText(std::nullopt), QString());
}

void TestSystem::executableCarriesTheProjectVersion()
{
    // On Windows this reads the test program's own version resource, which
    // the build writes into every program as into Ostrel.exe.
    const auto version = executableFileVersion();
    // A missing version resource gives an empty optional and fails here.
    QVERIFY(version);
    QCOMPARE(ostrel::versionText(version), QStringLiteral("%1.%2.%3")
                                               .arg(OSTREL_VERSION_MAJOR)
                                               .arg(OSTREL_VERSION_MINOR)
                                               .arg(OSTREL_VERSION_PATCH));
}

// The form without arguments must find no mismatch in this build.
void TestSystem::oneSqliteLibrary()
{
    QCOMPARE(sqliteLibraryMismatch(), QString());
}

void TestSystem::sqliteMismatchIsRefused_data()
{
    // The expected values come from the SQLite linked into the test, so "the same library" matches
    // whatever its version is.
    const QString version = QString::fromUtf8(sqlite3_libversion());
    const QString source = QString::fromUtf8(sqlite3_sourceid());
    QTest::addColumn<QString>("driverVersion");
    QTest::addColumn<QString>("driverSource");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the same library") << version << source << false;
    QTest::newRow("another version") << "3.7.17" << source << true;
    QTest::newRow("same version, other sources") << version << "2022-12-28 other" << true;
    // A driver that reports no version and no source is refused rather than assumed equal.
    QTest::newRow("driver's version unknown") << QString() << QString() << true;
}

void TestSystem::sqliteMismatchIsRefused()
{
    QFETCH(QString, driverVersion);
    QFETCH(QString, driverSource);
    QFETCH(bool, refused);
    const QString message = sqliteLibraryMismatch(driverVersion, driverSource);
    QCOMPARE(!message.isEmpty(), refused);
    if (refused)
        QVERIFY2(message.startsWith("Ostrel e il driver SQLite di Qt usano due librerie SQLite diverse ("
                                    + QString::fromUtf8(sqlite3_libversion()) + " e "),
                 qPrintable(message));
}

void TestSystem::workFolder()
{
    // Saved and unset so the default folder is what gets checked, then put back at the end.
    const QByteArray old = qgetenv("OSTREL_WORKDIR");
    qunsetenv("OSTREL_WORKDIR");
#ifdef Q_OS_WIN
    QCOMPARE(WorkFolder::path(), QStringLiteral("c:\\btmp\\"));
#else
    QCOMPARE(WorkFolder::path(), QDir::homePath() + "/btmp/");
#endif
    qputenv("OSTREL_WORKDIR", "/somewhere/else");
    // "/somewhere/else" has no trailing slash, yet joining it with "entrate.txt" must give a
    // single separator between them.
    QCOMPARE(WorkFolder::file("entrate.txt"), QStringLiteral("/somewhere/else/entrate.txt"));
    qputenv("OSTREL_WORKDIR", old);
}

QTEST_GUILESS_MAIN(TestSystem)
#include "tst_system.moc"
