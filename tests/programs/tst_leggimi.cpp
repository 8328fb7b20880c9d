/*
 * Checks that the read-me at LEGGIMI and the program at OSTRELCTL agree. Each indented example
 * line in the read-me becomes a data row and must run with status 0 in a fresh TestStore. Another
 * test checks that the read-me states that the program lists its commands when given no arguments,
 * and runs it with none.
 */
#include "TestStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace ostrel;

// LEGGIMI.txt, the Italian read-me beside the Windows programs, says what
// the programs do: its examples run as written.
class TestLeggimi : public QObject {
    Q_OBJECT
private slots:
    void examplesRun_data();
    void examplesRun();
    void withoutArgumentsListsTheCommands();
};

namespace {

struct Run {
    int status;
    QString output;
};

// Waits up to 120 seconds and joins standard output, then standard error, into one text.
Run ostrelctl(const QStringList& args)
{
    QProcess process;
    process.start(OSTRELCTL, args);
    process.waitForFinished(120000);
    return {process.exitCode(),
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

QString leggimi()
{
    QFile file(LEGGIMI);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", LEGGIMI);
    return QString::fromUtf8(file.readAll());
}

} // namespace

void TestLeggimi::examplesRun_data()
{
    QTest::addColumn<QString>("line");
    // An example is a line of its own, indented, that starts the program.
    static const QRegularExpression example(R"(^    ("C:\\Program Files\\Ostrel\\ostrelctl\.exe"|ostrelctl\.exe) (.*)$)",
                                            QRegularExpression::MultilineOption);
    int count = 0;
    for (auto it = example.globalMatch(leggimi()); it.hasNext();) {
        const QString args = it.next().captured(2);
        QTest::newRow(qPrintable(args)) << args;
        ++count;
    }
    // Fewer than five matches stops the run rather than letting a broken pattern pass with few
    // rows.
    if (count < 5)
        qFatal("LEGGIMI.txt has %d examples of ostrelctl.exe", count);
}

void TestLeggimi::examplesRun()
{
    QFETCH(QString, line);
    TestStore store;
    // c:\btmp\ is the work folder; any other folder a new one.
    QString args = line;
    args.replace(R"(c:\btmp\)", store.path(""));
    static const QRegularExpression folder(R"(c:\\(\w+)\\)");
    for (QRegularExpressionMatch m = folder.match(args); m.hasMatch(); m = folder.match(args))
        args.replace(m.capturedStart(), m.capturedLength(), store.path(m.captured(1)) + u'/');
    QStringList words = args.split(u' ', Qt::SkipEmptyParts);
    // create-store needs the store file to be absent first.
    if (words.first() == u"create-store")
        QVERIFY(QFile::remove(store.storePath()));
    // Words ending in a slash are folders, so they are created before the run.
    for (const QString& word : std::as_const(words))
        if (word.endsWith(u'/'))
            QDir().mkpath(word);
    // The installer puts the report templates into the work folder.
    for (const QFileInfo& t : QDir(OSTREL_TEMPLATES).entryInfoList({"*.html"}, QDir::Files))
        QVERIFY(QFile::copy(t.filePath(), store.path(t.fileName())));
    // Demo input files of 20 lines; every command except these three also needs them imported
    // first.
    QCOMPARE(ostrelctl({"demo-files", store.path(""), "--lines", "20"}).status, 0);
    if (words.first() != u"import" && words.first() != u"create-store" && words.first() != u"demo-files")
        QCOMPARE(ostrelctl({"import"}).status, 0);
    const Run run = ostrelctl(words);
    QVERIFY2(run.status == 0, qPrintable(run.output));
}

void TestLeggimi::withoutArgumentsListsTheCommands()
{
    QVERIFY(leggimi().contains("senza argomenti elenca i suoi\ncomandi"));
    const Run run = ostrelctl({});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.output.startsWith("Uso: ostrelctl"), qPrintable(run.output));
}

QTEST_GUILESS_MAIN(TestLeggimi)
#include "tst_leggimi.moc"
