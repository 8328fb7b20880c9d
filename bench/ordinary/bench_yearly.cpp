// The yearly reassessment's two bulk writes beside sqlite3's .import of the
// same CSV into a table with the same columns, measured in the same run:
//
//   bench_yearly import [RESIDUES]   the residue CSV into a store of year N
//                                    (default 200000 residues)
//   bench_yearly outcomes [LINES]    a filled worklist of LINES lines into a
//                                    store holding twice as many residues
//                                    (default 100000)
//   bench_yearly outcomes LINES --without-history
//                                    the same with the history's triggers
//                                    made idle: what keeping it costs
//   bench_yearly prepare DIR N       DIR with a store of N residues imported,
//                                    for a profiler run on ostrelctl
//   bench_yearly sheet DIR LINES     DIR/esiti.csv filled for the first LINES
//                                    residues of DIR's CSV
//
// Each runs in a process of its own, so that its peak memory is its own; the
// store the outcomes go into is prepared by another run of this program.

#include "BenchStore.h"

#include "core/app/DataModule.h"
#include "core/app/SettingsFile.h"
#include "core/app/StoreSchema.h"
#include "core/demo/DemoYearResidues.h"
#include "core/ordinary/OutcomesImport.h"
#include "core/ordinary/ResidueCsv.h"
#include "core/ordinary/ResidueCsvImport.h"
#include "core/ordinary/Worklist.h"
#include "core/platform/LocalStore.h"
#include "core/platform/OperationFeedback.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace ostrel;
using namespace ostrel::bench;

namespace {

const ReassessmentYear kYear = *ReassessmentYear::ordinary(2024);

double seconds(QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// A store of year N, the settings file and the demo's CSV in folder, which
// becomes the work folder and the current directory.
void prepare(const QString& folder, int residues)
{
    qputenv("OSTREL_WORKDIR", folder.toUtf8());
    QDir::setCurrent(folder);
    DemoYearResidues::write(folder, kYear, residues);
    const QString store = QDir(folder).filePath("dbOstrel.db");
    StoreSchema::createStore(store, kYear);
    SettingsFile::write("Ostrel.ini", store, "LOCALHOST:1521", "KESTRA481307");
}

void importCsv()
{
    TdTabelle tables("Ostrel.ini");
    tables.DataModuleCreate();
    OperationFeedback feedback;
    ResidueCsvImport(tables, feedback).run();
}

// sqlite3's .import of a CSV file of `columns` into a table with those
// columns, the header skipped, as a sqlite3 user would load it.
QByteArray referenceScript(const QString& csv, const QStringList& columns)
{
    return QStringLiteral(".mode csv\n.separator ;\nCREATE TABLE r(%1);\n.import --skip 1 %2 r\n"
                          "SELECT COUNT(*) FROM r;\n")
        .arg(columns.join(QStringLiteral(" TEXT, ")) + QStringLiteral(" TEXT"), csv)
        .toUtf8();
}

struct Reference {
    double seconds = 0;
    double peak = 0;
};

Reference reference(const QString& csv, const QStringList& columns, int expected)
{
    const QString db = QFileInfo(csv).dir().filePath("reference.db");
    QFile::remove(db);
    const ToolRun run = runTool("sqlite3", {db}, referenceScript(csv, columns));
    if (run.exitCode != 0 || !run.errors.isEmpty() || run.output.trimmed().toInt() != expected)
        fprintf(stderr, "sqlite3: %s %s\n", run.errors.constData(), run.output.constData());
    QFile::remove(db);
    Reference r{run.seconds, toolPeakMegabytes("sqlite3", {db}, referenceScript(csv, columns))};
    QFile::remove(db);
    return r;
}

int benchImport(int residues)
{
    QTemporaryDir dir;
    prepare(dir.path(), residues);
    QElapsedTimer timer;
    timer.start();
    importCsv();
    const double ours = seconds(timer);
    const double peak = peakMegabytes();
    const Reference ref = reference(dir.filePath(DemoYearResidues::fileName()), ResidueCsv::columns(), residues);
    printf("import-csv of %d residues: %.3f s, sqlite3 .import %.3f s, ratio %.2f, peak %.0f MB\n", residues, ours,
           ref.seconds, ours / ref.seconds, peak);
    printResult("import-csv into a store of year N, vs sqlite3 .import of the same CSV",
                QStringLiteral("%1 residues").arg(residues), ours, ref.seconds, peak, ref.peak, "ratio<=1.5");
    return 0;
}

// The filled worklist: every residue of the first `lines` of the CSV with
// an outcome by the rules, as the sectors send them back in one sheet.
void writeOutcomes(const QString& path, int lines)
{
    const ResidueCsv::Result read = ResidueCsv::read(DemoYearResidues::fileName(), kYear);
    QList<Worklist::Entry> entries;
    for (const ResidueRecord& r : read.records.mid(0, lines)) {
        Outcome o;
        const bool reimputable = r.anno == kYear.residuesYear() && !r.classificazione->neverReimputed();
        if (reimputable && entries.size() % 3 == 0) {
            o.reimputed[0] = r.importo;
        } else if (entries.size() % 3 == 1) {
            o.eliminated = r.importo;
            o.cause = EliminationCause::Prescritto;
            o.motivation = QStringLiteral("Prescritto: nessun atto interruttivo");
        } else {
            o.kept = r.importo;
            o.motivation = QStringLiteral("Ancora dovuto");
        }
        entries.append({r, o});
    }
    Worklist::write(path, kYear, {0, QString()}, entries);
}

// The history's triggers kept by name (the program puts back missing ones
// at start) but never firing.
void idleHistory(const QString& folder)
{
    LocalStore store(QStringLiteral("idle-history"));
    store.setDataSource(QDir(folder).filePath(QStringLiteral("dbOstrel.db")));
    for (const QString& table : {QStringLiteral("tEntrate"), QStringLiteral("tUscite")}) {
        store.exec(QStringLiteral("DROP TRIGGER %1_storia").arg(table));
        store.exec(QStringLiteral("CREATE TRIGGER %1_storia AFTER UPDATE ON %1 WHEN 0 BEGIN SELECT 1; END").arg(table));
    }
}

int benchOutcomes(int lines, bool withoutHistory)
{
    QTemporaryDir dir;
    // The store of twice as many residues, imported by another process.
    QProcess prepareRun;
    prepareRun.start(QCoreApplication::applicationFilePath(), {"prepare", dir.path(), QString::number(2 * lines)});
    prepareRun.waitForFinished(-1);
    if (prepareRun.exitCode() != 0) {
        fprintf(stderr, "the store was not prepared: %s\n", prepareRun.readAllStandardError().constData());
        return 1;
    }
    qputenv("OSTREL_WORKDIR", dir.path().toUtf8());
    QDir::setCurrent(dir.path());
    if (withoutHistory)
        idleHistory(dir.path());
    const QString sheet = dir.filePath("esiti.csv");
    writeOutcomes(sheet, lines);
    // Measured from here: what ostrelctl outcomes does.
    QElapsedTimer timer;
    timer.start();
    {
        TdTabelle tables("Ostrel.ini");
        tables.DataModuleCreate();
        OperationFeedback feedback;
        OutcomesImport outcomes(tables, feedback);
        outcomes.run(sheet);
        if (outcomes.rows() != lines)
            fprintf(stderr, "%d outcomes written of %d\n", outcomes.rows(), lines);
    }
    const double ours = seconds(timer);
    const double peak = peakMegabytes();
    const Reference ref = reference(sheet, Worklist::columns(), lines);
    printf("outcomes of %d lines%s: %.3f s, sqlite3 .import %.3f s, ratio %.2f, peak %.0f MB\n", lines,
           withoutHistory ? " (history idle)" : "", ours, ref.seconds, ours / ref.seconds, peak);
    if (withoutHistory)
        return 0;
    printResult("outcomes of a filled worklist into the store, vs sqlite3 .import of the same CSV",
                QStringLiteral("%1 lines, %2 residues").arg(lines).arg(2 * lines), ours, ref.seconds, peak, ref.peak,
                "ratio<=1.5");
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    try {
        if (mode == u"prepare") {
            qputenv("OSTREL_WORKDIR", args.value(1).toUtf8());
            prepare(args.value(1), args.value(2).toInt());
            importCsv();
            return 0;
        }
        if (mode == u"sheet") {
            QDir::setCurrent(args.value(1));
            writeOutcomes(QDir(args.value(1)).filePath("esiti.csv"), args.value(2).toInt());
            return 0;
        }
        if (mode == u"import")
            return benchImport(args.size() > 1 ? args[1].toInt() : 200000);
        if (mode == u"outcomes")
            return benchOutcomes(args.size() > 1 ? args[1].toInt() : 100000,
                                 args.contains(QStringLiteral("--without-history")));
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    fprintf(stderr, "uso: bench_yearly import|outcomes [N] | prepare|sheet CARTELLA N\n");
    return 2;
}
