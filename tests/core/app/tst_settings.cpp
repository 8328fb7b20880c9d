/*
 * Checks how the settings file is named, read, checked, created and rewritten when the program's
 * tables start. Most cases write a file into a TestStore's work folder and let store.tables() run
 * the startup. They then compare the lines read back with the DataSource, Host and CodIstat fields
 * and check whether tables such as tEntrate opened. The TestStore scripts the message boxes, so
 * each refusal becomes an entry of store.boxes().shown() whose text can be searched. A refused
 * file is read back to prove it was kept.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/app/SettingsFile.h"
#include "core/platform/AnsiCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace ostrel;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void fileName_data();
    void fileName();
    void startupRule_data();
    void startupRule();
    void missingFileIsCreatedWithDefaults();
    void fileThatCannotBeReadNorCreated();
    void prefixRuleFiresButFileCannotBeRewritten();
    void binaryFileIsRefusedAndKept();
    void encodingsGiveTheSameStorePath_data();
    void encodingsGiveTheSameStorePath();
    void largeFileIsRefusedAndKept_data();
    void largeFileIsRefusedAndKept();
    void unwritableCurrentFolderUsesTheWorkFolder_data();
    void unwritableCurrentFolderUsesTheWorkFolder();
    void valueOutsideWindows1252IsWrittenAsUtf8();
    void settingsFileIsOwnerOnly_data();
    void settingsFileIsOwnerOnly();
};

// The rows give the naming rule. The directory is dropped, the name is cut at its first ".exe" in
// any letter case, and ".ini" is added: "a.exe.b.exe" gives "a.ini". A name without ".exe" is kept
// whole, and "exe" without its dot, as in "dexes", does not cut.
void TestSettings::fileName_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("ini");
    QTest::newRow("windows name") << "Ostrel.exe" << "Ostrel.ini";
    QTest::newRow("case of .EXE ignored, kept part keeps case") << "Ostrel.Exe" << "Ostrel.ini";
    QTest::newRow("upper case") << "OSTREL.EXE" << "OSTREL.ini";
    QTest::newRow("first .exe counts") << "a.exe.b.exe" << "a.ini";
    QTest::newRow("no .exe: whole name") << "Ostrel" << "Ostrel.ini";
    QTest::newRow("directory dropped") << "/usr/local/bin/Ostrel" << "Ostrel.ini";
    QTest::newRow("exe inside a word") << "dexes.exe" << "dexes.ini";
}

void TestSettings::fileName()
{
    QFETCH(QString, executable);
    QFETCH(QString, ini);
    QCOMPARE(SettingsFile::fileName(executable), ini);
}

// Each row gives a file's content, the lines expected in the file after startup, and whether the
// store then opens. The third line is kept when it holds the upper-case prefix anywhere in it.
// When the prefix is in small letters, or the line is missing as in the one-line file, the second
// and third lines are replaced by the defaults and written back to the file.
void TestSettings::startupRule_data()
{
    QTest::addColumn<QByteArray>("content"); // %STORE% stands for the test store's path
    QTest::addColumn<QStringList>("linesAfter");
    QTest::addColumn<bool>("storeOpens");
    const QStringList defaults = {"LOCALHOST:1521", "KESTRA481307"};
    QTest::newRow("three good lines kept")
        << QByteArray("%STORE%\r\nSERVER:1522\r\nKESTRA000001\r\n")
        << QStringList{"%STORE%", "SERVER:1522", "KESTRA000001"} << true;
    QTest::newRow("prefix inside other text accepted")
        << QByteArray("%STORE%\r\nSERVER:1522\r\nxxKESTRA000001yy\r\n")
        << QStringList{"%STORE%", "SERVER:1522", "xxKESTRA000001yy"} << true;
    QTest::newRow("prefix in small letters resets lines 2 and 3")
        << QByteArray("%STORE%\r\nSERVER:1522\r\nkestra000001\r\n")
        << (QStringList{"%STORE%"} + defaults) << true;
    QTest::newRow("one line only") << QByteArray("%STORE%\r\n") << (QStringList{"%STORE%"} + defaults)
                                   << true;
    QTest::newRow("lines ending in LF only") << QByteArray("%STORE%\nS:1\nKESTRA1\n")
                                             << QStringList{"%STORE%", "S:1", "KESTRA1"} << true;
    QTest::newRow("fourth line ignored and kept")
        << QByteArray("%STORE%\r\nS:1\r\nKESTRA1\r\nmore\r\n")
        << QStringList{"%STORE%", "S:1", "KESTRA1", "more"} << true;
    // An empty file has an empty first line. The defaults are still written, but there is no store
    // path to open, so the tables stay closed and one box is shown.
    QTest::newRow("empty file: no store") << QByteArray() << (QStringList{""} + defaults) << false;
}

void TestSettings::startupRule()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, linesAfter);
    QFETCH(bool, storeOpens);
    TestStore store;
    // %STORE% is replaced with the real store path before the file is written, so the first line
    // names a store that exists.
    store.writeFile("Ostrel.ini", QByteArray(content).replace("%STORE%", store.storePath().toUtf8()));
    TdTabelle& tables = store.tables();
    linesAfter.replaceInStrings("%STORE%", store.storePath());
    // The file is read back after startup, so rows where the rule fired prove the defaults reached
    // the file and not only the fields.
    QCOMPARE(Ansi::readLines(store.iniPath()), linesAfter);
    QCOMPARE(tables.DataSource, linesAfter[0]);
    QCOMPARE(tables.Host, linesAfter[1]);
    QCOMPARE(tables.CodIstat, linesAfter[2]);
    QCOMPARE(tables.tEntrate.isActive(), storeOpens);
    QCOMPARE(tables.tFondiVincoli.isActive(), storeOpens);
    QCOMPARE(store.boxes().shown().size(), storeOpens ? 0 : 1);
}

void TestSettings::missingFileIsCreatedWithDefaults()
{
    TestStore store; // the work folder holds dbOstrel.db, the default store
    // Without a settings file, the startup creates one holding the store path from the work folder
    // and the two defaults, then opens the store without any box.
    QFile::remove(store.iniPath());
    TdTabelle& tables = store.tables();
    QCOMPARE(Ansi::readLines(store.iniPath()),
             (QStringList{store.storePath(), "LOCALHOST:1521", "KESTRA481307"}));
    QCOMPARE(tables.DataSource, store.storePath());
    QVERIFY(tables.tUscite.isActive());
    QVERIFY(store.boxes().shown().isEmpty());
}

void TestSettings::fileThatCannotBeReadNorCreated()
{
    TestStore store;
    // Built by hand rather than through store.tables(), so the path can point into a folder that
    // does not exist, where the file can be neither read nor created.
    TdTabelle tables("no-such-folder/Ostrel.ini");
    guarded([&] { tables.DataModuleCreate(); });
    QCOMPARE(store.boxes().shown().size(), 1);
    QVERIFY(store.boxes().texts().first().contains("no-such-folder/Ostrel.ini"));
    QVERIFY(tables.DataSource.isEmpty());
    QVERIFY(tables.Host.isEmpty());
    QVERIFY(tables.CodIstat.isEmpty());
    QVERIFY(!tables.tEntrate.isActive());
}

void TestSettings::prefixRuleFiresButFileCannotBeRewritten()
{
    // A file that can be read but never written, even by root.
    const QString readOnly = "/proc/version";
    if (!QFile::exists(readOnly))
        QSKIP("needs /proc/version");
    TestStore store;
    TdTabelle tables(readOnly);
    // The one-line file fails the prefix rule, so the startup tries to rewrite it with defaults.
    // That write cannot succeed, and the test expects one box, no defaults in the fields and a
    // closed store.
    guarded([&] { tables.DataModuleCreate(); });
    QCOMPARE(store.boxes().shown().size(), 1);
    QVERIFY(tables.Host.isEmpty()); // as read: the file has one line
    QVERIFY(tables.CodIstat.isEmpty());
    QVERIFY(!tables.tEntrate.isActive());
}

void TestSettings::binaryFileIsRefusedAndKept()
{
    TestStore store;
    // The store path followed by a NUL: cut there, it would name the real store.
    const QByteArray content = store.storePath().toUtf8() + QByteArray("\0\x01\xff\r\nS:1\r\nX\r\n", 11);
    // The length passed with the literal keeps the NUL and the bytes after it in content, so the
    // file holds them too.
    store.writeFile("Ostrel.ini", content);
    TdTabelle& tables = store.tables();
    // Refused with exactly one box, whose text the next check searches for the reason; no table
    // opens.
    QCOMPARE(store.boxes().shown().size(), 1);
    QVERIFY2(store.boxes().texts().first().contains("contiene caratteri che un file di testo non contiene"),
             qPrintable(store.boxes().texts().first()));
    QVERIFY(!tables.tEntrate.isActive());
    QFile file(store.iniPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The refused file is left exactly as it was written.
    QCOMPARE(file.readAll(), content);
}

// The same three lines in three byte forms: Windows-1252 and UTF-8 without a byte order mark, and
// UTF-8 preceded by the bytes EF BB BF.
void TestSettings::encodingsGiveTheSameStorePath_data()
{
    QTest::addColumn<QByteArray>("bom");
    QTest::addColumn<QString>("encoding");
    QTest::newRow("Windows-1252") << QByteArray() << "windows-1252";
    QTest::newRow("UTF-8, Notepad's default") << QByteArray() << "utf-8";
    QTest::newRow("UTF-8 with byte order mark") << QByteArray("\xEF\xBB\xBF") << "utf-8";
}

void TestSettings::encodingsGiveTheSameStorePath()
{
    QFETCH(QByteArray, bom);
    QFETCH(QString, encoding);
    TestStore store;
    // The à in the folder name is one byte in Windows-1252 and two in UTF-8. The moved store
    // therefore opens only if each form is decoded correctly.
    QVERIFY(QDir(store.path(".")).mkdir("Città"));
    const QString storePath = store.path("Città/dbOstrel.db");
    QVERIFY(QFile::rename(store.storePath(), storePath));
    const QString text = storePath + "\r\nSERVER:1522\r\nKESTRA000001\r\n";
    const QByteArray bytes = encoding == "utf-8" ? text.toUtf8() : Ansi::encode(text);
    store.writeFile("Ostrel.ini", bom + bytes);
    TdTabelle& tables = store.tables();
    QCOMPARE(tables.DataSource, storePath);
    QCOMPARE(tables.Host, "SERVER:1522");
    QVERIFY(tables.tEntrate.isActive());
    QVERIFY(store.boxes().shown().isEmpty());
}

void TestSettings::largeFileIsRefusedAndKept_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("refused");
    QTest::newRow("at the limit, a long fourth line") << int(SettingsFile::kMaxSize) << false;
    QTest::newRow("one byte over") << int(SettingsFile::kMaxSize) + 1 << true;
    QTest::newRow("a large file") << 64 * 1024 * 1024 << true;
}

void TestSettings::largeFileIsRefusedAndKept()
{
    QFETCH(int, size);
    QFETCH(bool, refused);
    TestStore store;
    QByteArray content = (store.storePath() + "\r\nS:1\r\nKESTRA1\r\n").toUtf8();
    // The 'x' padding makes the file exactly size bytes and forms a fourth line after three valid
    // ones, so only the size can cause a refusal.
    content += QByteArray(size - content.size(), 'x');
    store.writeFile("Ostrel.ini", content);
    TdTabelle& tables = store.tables();
    QCOMPARE(tables.tEntrate.isActive(), !refused);
    QCOMPARE(store.boxes().shown().size(), refused ? 1 : 0);
    if (refused) {
        const QString text = store.boxes().texts().first();
        // The message names the file by its absolute path.
        QVERIFY2(text.contains(QFileInfo(store.iniPath()).absoluteFilePath()), qPrintable(text));
        QVERIFY2(text.contains("più grande di 4096 byte"), qPrintable(text));
        QVERIFY(tables.DataSource.isEmpty());
    }
    // Refused or not, the file keeps its size: nothing is truncated or rewritten.
    QCOMPARE(QFileInfo(store.iniPath()).size(), qint64(size));
}

// The first two rows leave OSTREL_WORKDIR as it was, with or without a settings file in the work
// folder. The third row points it at a folder that does not exist.
void TestSettings::unwritableCurrentFolderUsesTheWorkFolder_data()
{
    QTest::addColumn<QString>("workFolder");
    QTest::addColumn<bool>("workFolderHasSettings");
    QTest::newRow("the work folder's settings are read") << "store" << true;
    QTest::newRow("created in the work folder") << "store" << false;
    QTest::newRow("no work folder: one box that says what to do") << "missing" << false;
}

void TestSettings::unwritableCurrentFolderUsesTheWorkFolder()
{
    QFETCH(QString, workFolder);
    QFETCH(bool, workFolderHasSettings);
    // A folder in which nobody, root included, creates a file; Wine shows
    // Unix folders on drive Z:.
#ifdef Q_OS_WIN
    const QString unwritable = "Z:/proc";
#else
    const QString unwritable = "/proc";
#endif
    if (!QFileInfo(unwritable + "/self").exists())
        QSKIP("needs a folder nobody can write in: /proc");
    TestStore store;
    // The work folder's file either names a host other than the default or is removed, so the Host
    // check at the end tells a read file from a created one.
    if (workFolderHasSettings)
        SettingsFile::write(store.iniPath(), store.storePath(), "SERVER:1522", "KESTRA000001");
    else
        QFile::remove(store.iniPath());
    const QByteArray oldWorkDir = qgetenv("OSTREL_WORKDIR");
    if (workFolder == "missing")
        qputenv("OSTREL_WORKDIR", store.path("no-such-folder").toUtf8());
    // The startup runs with the unwritable folder as the current one, so the relative "Ostrel.ini"
    // cannot be created there.
    QVERIFY(QDir::setCurrent(unwritable));
    TdTabelle tables("Ostrel.ini");
    guarded([&] { tables.DataModuleCreate(); });
    // The current folder and the variable are put back before any check, since a failing check
    // returns from the function at once.
    QVERIFY(QDir::setCurrent(store.path(".")));
    qputenv("OSTREL_WORKDIR", oldWorkDir);
    QVERIFY(!QFile::exists(unwritable + "/Ostrel.ini"));
    if (workFolder == "missing") {
        QCOMPARE(store.boxes().shown().size(), 1);
        const QString text = store.boxes().texts().first();
        // The one box names the start folder and the missing work folder in native separators, and
        // points to the Start menu.
        QVERIFY2(text.contains("avviato nella cartella '" + QDir::toNativeSeparators(unwritable) + "'"), qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(store.path("no-such-folder"))), qPrintable(text));
        QVERIFY2(text.contains("menu Start"), qPrintable(text));
        QVERIFY(!tables.tEntrate.isActive());
        return;
    }
    QVERIFY(store.boxes().shown().isEmpty());
    QCOMPARE(QFileInfo(tables.iniFileName()).canonicalFilePath(), QFileInfo(store.iniPath()).canonicalFilePath());
    QCOMPARE(tables.DataSource, store.storePath());
    // With no file in the work folder, the startup writes the default host there.
    QCOMPARE(tables.Host, workFolderHasSettings ? "SERVER:1522" : "LOCALHOST:1521");
    QVERIFY(tables.tEntrate.isActive());
}

// Ł and ź have no Windows-1252 byte, so write uses UTF-8 with a byte order mark, and decode gives
// the three lines back unchanged. The path need not exist, since only the file's text is checked.
void TestSettings::valueOutsideWindows1252IsWrittenAsUtf8()
{
    TestStore store;
    const QString path = store.path("Łódź/dbOstrel.db");
    SettingsFile::write(store.iniPath(), path, "SERVER:1522", "KESTRA000001");
    QFile file(store.iniPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(SettingsFile::decode(bytes), (QStringList{path, "SERVER:1522", "KESTRA000001"}));
}

// Four ways the file comes to exist before its mode is checked: created at start, already present,
// rewritten at start by the prefix rule, or written by SettingsFile::write.
void TestSettings::settingsFileIsOwnerOnly_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("created at start") << "missing";
    QTest::newRow("readable by all, narrowed at start") << "valid";
    QTest::newRow("rewritten by the prefix rule") << "no prefix";
    QTest::newRow("rewritten by the parameters window") << "parameters";
}

void TestSettings::settingsFileIsOwnerOnly()
{
#ifdef Q_OS_WIN
    QSKIP("Unix file modes");
#endif
    QFETCH(QString, how);
    TestStore store;
    // Read and write for owner, group and others, so the check fails unless the code narrows the
    // mode itself.
    const QFileDevice::Permissions everybody = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (how == "missing")
        QFile::remove(store.iniPath());
    if (how == "no prefix")
        Ansi::writeLines(store.iniPath(), {store.storePath(), "H:1", "kestra"});
    // The mode is widened before the code under test runs; a missing file has nothing to widen.
    if (how != "missing")
        QVERIFY(QFile::setPermissions(store.iniPath(), everybody));
    if (how == "parameters")
        SettingsFile::write(store.iniPath(), store.storePath(), "SERVER:1521", "KESTRA000001");
    else
        store.tables();
    QVERIFY(isOwnerOnly(store.iniPath()));
    // Narrowing the mode kept the store path as the first line.
    QCOMPARE(Ansi::readLines(store.iniPath()).value(0), store.storePath());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
