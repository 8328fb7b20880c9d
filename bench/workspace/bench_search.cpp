// One filter keystroke in the search window on a large store (re-query and
// grid refresh) beside sqlite3 running the same statement.
//
//   bench_search [LINES]   (default 100000 residues per table)

#include "BenchStore.h"

#include "core/app/DataModule.h"
#include "gui/workspace/MainWindow.h"
#include "gui/workspace/SearchWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>

using namespace ostrel;

using namespace ostrel::bench;

int main(int argc, char* argv[])
{
    // Set before QApplication is built, so the windows open without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString store = prepareStore(dir.path(), lines, true);
    TdTabelle tables("Ostrel.ini");
    tables.DataModuleCreate();

    TfMain window(tables, false);
    TfCerca search(tables, &window);
    window.show();
    // The search is set up for the revenue kind over the main window's qEntrate.
    search.prepare(ResidueKind::Revenue, window.qEntrate);
    search.show();
    // Pending show events are handled before any timing starts.
    QApplication::processEvents();

    printf("operation\tscale\tours_ms\treference_ms\tratio\n");
    struct Case {
        const char* name;
        int edit;
        QStringList keystrokes;
    };
    // edit is a 1-based index (4 picks edits[3]); each text differs from the one before it, so
    // every setText changes the filter, and the last text differs from the first, so the next
    // round's first keystroke changes it too.
    const Case cases[] = {
        {"filter keystroke, begins with (Numero)", 4, {"1", "12", "1", "12"}},
        {"filter keystroke, contains (Descrizione)", 6, {"P", "PE", "PER", "PE"}},
    };
    for (const Case& c : cases) {
        QLineEdit* edit = search.edits[c.edit - 1];
        // The focus change is handled here, so it is not counted in the first keystroke's time.
        edit->setFocus();
        QApplication::processEvents();
        double ours = 0;
        double reference = 0;
        const int rounds = 5;
        for (int round = 0; round < rounds; ++round) {
            for (const QString& text : c.keystrokes) {
                QElapsedTimer timer;
                timer.start();
                // The timed span covers the text change and the event round it sets off: the
                // re-query and the grid refresh.
                edit->setText(text);
                QApplication::processEvents();
                ours += double(timer.nsecsElapsed()) / 1e6;
                // sqlite3 runs the exact SQL that the search has just built; its time includes
                // starting sqlite3.
                reference += sqliteMs(store, search.qCerca.sqlText());
            }
        }
        // Five rounds of four texts give 20 timings per case; the ratio of the totals equals the
        // ratio of the averages.
        const int n = rounds * int(c.keystrokes.size());
        printf("%s\t%d residues\t%.1f\t%.1f\t%.2f\n", c.name, lines, ours / n, reference / n, ours / reference);
        // The averages are turned into seconds; the peak is this process's peak so far, in MB.
        printResult(QStringLiteral("search %1").arg(QLatin1String(c.name)), QStringLiteral("%1 residues").arg(lines),
                    ours / n / 1e3, reference / n / 1e3, peakMegabytes(),
                    toolPeakMegabytes("sqlite3", {store, search.qCerca.sqlText()}), "ratio<=2,time<0.05");
    }
    printf("# targets: ratio <= 2.00 and < 50 ms a keystroke\n");
    return 0;
}
