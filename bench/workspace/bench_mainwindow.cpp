// Start of the main window on a large store, and one record move, beside
// sqlite3 running the same two queries.
//
//   bench_mainwindow [LINES]   (default 100000 residues per table)

#include "BenchStore.h"

#include "core/app/DataModule.h"
#include "gui/workspace/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

using namespace ostrel;
using namespace ostrel::bench;

namespace {

double elapsedMs(const QElapsedTimer& t)
{
    // Nanoseconds to milliseconds: 2500000 ns gives 2.5.
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs in a fresh process on a prepared folder: start, show, move.
int measure(const QString& folder)
{
    // Both are set before TdTabelle is built, so the relative "Ostrel.ini" is read from the
    // prepared folder.
    QDir::setCurrent(folder);
    qputenv("OSTREL_WORKDIR", folder.toUtf8());
    QElapsedTimer timer;
    // The start time covers opening the data module, building the window and the event round that
    // shows it.
    timer.start();
    TdTabelle tables("Ostrel.ini");
    tables.DataModuleCreate();
    TfMain window(tables, false);
    window.show();
    QApplication::processEvents();
    const double startMs = elapsedMs(timer);
    // This process's peak in MB so far, taken right after the start.
    const double startPeak = peakMegabytes();

    // The time per move is an average: 2000 moves in 3000 ms give 1.5 ms.
    const int moves = 2000;
    timer.restart();
    for (int i = 0; i < moves; ++i) {
        window.DBNavigator1->BtnClick(DBNavigator::Next);
        // Paints what the move changed, as the event loop does after a click.
        QApplication::processEvents();
    }
    const double moveMs = elapsedMs(timer) / moves;
    // Three figures separated by spaces, in a fixed order (start ms, peak MB, ms per move); the
    // parent here and bench_store read them by position.
    printf("%.1f %.1f %.4f\n", startMs, startPeak, moveMs);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // The offscreen platform is set before QApplication is built, so the window can be shown
    // without a display.
    if (argc > 2 && QByteArray(argv[1]) == "--measure") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return measure(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    // The store lives in a temporary folder that is removed when dir goes out of scope.
    const QString store = prepareStore(dir.path(), lines, true);

    QProcess ours;
    // Measured in a child process, so the import done here does not raise the peak memory it
    // reports.
    ours.start(QCoreApplication::applicationFilePath(), {"--measure", dir.path()});
    ours.waitForFinished(-1);
    const QStringList figures = QString::fromLatin1(ours.readAllStandardOutput()).split(' ');
    // Any output other than three figures counts as a failure, and the child's standard error is
    // shown.
    if (figures.size() != 3) {
        fprintf(stderr, "measure failed: %s\n", ours.readAllStandardError().constData());
        return 1;
    }

    const QString queries = "SELECT * FROM tEntrate ORDER BY Anno, CAST(Numero AS INTEGER), Numero, Sub; "
                            "SELECT * FROM tUscite ORDER BY Anno, CAST(Numero AS INTEGER), Numero, Sub;";
    // A single sqlite3 process runs both ordered queries; its time includes its own start.
    const double referenceMs = sqliteMs(store, queries);

    const double startMs = figures[0].toDouble();
    const double peak = figures[1].toDouble();
    const double moveMs = figures[2].toDouble();
    printf("operation\tscale\tours_ms\treference_ms\tratio\tpeak_MB\n");
    printf("start to main window shown, both queries open\t%d residues x2\t%.0f\t%.0f\t%.2f\t%.1f\n", lines,
           startMs, referenceMs, startMs / referenceMs, peak);
    printf("navigator Avanti with display refreshed\t%d residues\t%.3f\t\t\t\n", lines, moveMs);
    printf("# targets: start ratio <= 2.00, peak < 400 MB, move < 2 ms\n");
    // Milliseconds are turned into seconds for the RESULT line; sqlite3's peak comes from one more
    // run of the same queries under /usr/bin/time.
    printResult("start to main window shown, both queries open", QStringLiteral("%1 residues x2").arg(lines),
                startMs / 1e3, referenceMs / 1e3, peak, toolPeakMegabytes("sqlite3", {store, queries}),
                "ratio<=2,peak<400");
    printResult("navigator Avanti with the display refreshed", QStringLiteral("%1 residues").arg(lines),
                moveMs / 1e3, NAN, NAN, NAN, "time<0.002");
    return 0;
}
