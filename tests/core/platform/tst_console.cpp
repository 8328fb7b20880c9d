/*
 * Runs the program at OSTRELCTL as a child process and checks what it writes. The usage must fit
 * under 80 columns, and redirected output must carry UTF-8 bytes. On Windows, a fresh console set
 * to code page 850 must show the accented characters and the euro sign. The two output tests share
 * their rows through cases(), so each row is checked both through a pipe and on a console.
 */
#include "TestStore.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace ostrel;

// What ostrelctl prints: UTF-8 bytes into a file or a pipe, the characters
// themselves on a Windows console whatever its code page.
class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void usageFitsACommandPrompt();
    void redirectedOutputIsUtf8_data();
    void redirectedOutputIsUtf8();
    void consoleShowsAccentsInCodePage850_data();
    void consoleShowsAccentsInCodePage850();

private:
    void cases();
};

void TestConsole::usageFitsACommandPrompt()
{
    QProcess process;
    process.start(OSTRELCTL, {});
    // Run without arguments, the program prints its usage to standard error and exits with 1.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    // Carriage returns are dropped so that CR LF output splits on the newline alone.
    const QStringList lines = QString::fromUtf8(process.readAllStandardError()).remove(u'\r').split(u'\n');
    // More than ten lines shows the usage was really printed; an empty output would pass the width
    // loop.
    QVERIFY(lines.size() > 10);
    // 80 characters would wrap and leave an empty line after it.
    for (const QString& line : lines)
        QVERIFY2(line.size() < 80, qPrintable(QStringLiteral("%1 characters: %2").arg(line.size()).arg(line)));
}

void TestConsole::cases()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("toStandardError");
    QTest::addColumn<QString>("expected");
    QTest::newRow("usage on standard error") << QStringList() << true << "contiene residui già riaccertati";
    QTest::newRow("amounts on standard output") << QStringList{"progress"} << false << "da assegnare € ,00";
}

void TestConsole::redirectedOutputIsUtf8_data()
{
    cases();
}

void TestConsole::redirectedOutputIsUtf8()
{
    QFETCH(QStringList, args);
    QFETCH(bool, toStandardError);
    QFETCH(QString, expected);
    // The store lives until the test returns, so it lasts for the whole run of the child.
    TestStore store;
    QProcess process;
    process.start(OSTRELCTL, args);
    QVERIFY(process.waitForFinished(60000));
    const QByteArray bytes = toStandardError ? process.readAllStandardError() : process.readAllStandardOutput();
    QVERIFY2(bytes.contains(expected.toUtf8()), bytes.constData());
}

void TestConsole::consoleShowsAccentsInCodePage850_data()
{
    cases();
}

void TestConsole::consoleShowsAccentsInCodePage850()
{
#ifndef Q_OS_WIN
    QSKIP("the Windows console");
#else
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    TestStore store;
    // A console of our own, in the code page of an Italian command prompt,
    // that ostrelctl writes into directly.
    FreeConsole();
    QVERIFY(AllocConsole());
    QVERIFY(SetConsoleOutputCP(850));
    // CONOUT$ opens the console's active screen buffer even when the test's own standard output is
    // redirected.
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(screen != INVALID_HANDLE_VALUE);
    const COORD origin{0, 0};
    DWORD done = 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    QVERIFY(GetConsoleScreenBufferInfo(screen, &info));
    // Every cell is blanked, for instance 80 columns by 300 rows giving 24000, so that earlier
    // text cannot satisfy the check.
    const DWORD cells = DWORD(info.dwSize.X) * DWORD(info.dwSize.Y);
    FillConsoleOutputCharacterW(screen, L' ', cells, origin, &done);
    SetConsoleCursorPosition(screen, origin);

    QString command = QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(OSTRELCTL));
    for (const QString& arg : args)
        command += u' ' + arg;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets a writable copy.
    std::wstring line = command.toStdWString();
    // With no creation flags the child, a console program, attaches to this process's console and
    // writes into the buffer read below.
    QVERIFY(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    std::wstring shown(cells, L' ');
    // The buffer is read back as UTF-16 characters, so the comparison does not depend on the code
    // page.
    QVERIFY(ReadConsoleOutputCharacterW(screen, shown.data(), cells, origin, &done));
    CloseHandle(screen);
    FreeConsole();
    // The screen's rows joined: a text may run over the end of one.
    const QString text = QString::fromStdWString(shown).simplified();
    QVERIFY2(text.contains(expected), qPrintable(text.left(600)));
#endif
}

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
