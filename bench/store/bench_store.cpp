// The same residues in a local store and in a store on a PostgreSQL server:
// the start to the main window shown and the detail listing written by
// `ostrelctl report detail` on each, the server's time beside the file's.
//
//   bench_store --store URI [RESIDUES]   (default 100000 per table)
//
// URI names an empty database the benchmark may fill (its owner's login):
// the store is created in it, the residues imported, and its tables
// dropped at the end.

#include "BenchStore.h"

#include "core/app/DataModule.h"
#include "core/app/SettingsFile.h"
#include "core/app/StoreSchema.h"
#include "core/demo/DemoResidues.h"
#include "core/import/ResidueImport.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/platform/OperationFeedback.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace ostrel;
using namespace ostrel::bench;

namespace {

// The residue files, the settings naming `store`, the residues imported.
void prepare(const QString& folder, int residues, const QString& store)
{
    qputenv("OSTREL_WORKDIR", folder.toUtf8());
    QDir::setCurrent(folder);
    DemoResidues::write(folder, residues);
    if (!LocalStore::isServer(store))
        StoreSchema::createStore(store);
    SettingsFile::write(QDir(folder).filePath("Ostrel.ini"), store, "LOCALHOST:1521", "KESTRA481307");
    for (const char* name : {"dettaglioE.html", "dettaglioU.html"})
        QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/") + name, QDir(folder).filePath(name));
    TdTabelle tables(QDir(folder).filePath("Ostrel.ini"));
    tables.DataModuleCreate();
    OperationFeedback feedback;
    ResidueImport import(tables, feedback);
    for (const ResidueKind kind : ResidueKind::both())
        import.Importa(kind);
}

// The best of three runs, each in a fresh process: the first one's file
// cache and the server's warm-up would weigh on one side only.
double bestOf(const QString& program, const QStringList& arguments, const QString& folder, int column)
{
    double best = INFINITY;
    for (int i = 0; i < 3; ++i) {
        QDir::setCurrent(folder);
        const QStringList environment{"OSTREL_WORKDIR=" + folder};
        const ToolRun run = column < 0 ? runMeasured(program, arguments, environment)
                                       : runTool(program, arguments, {}, environment, true);
        if (run.exitCode != 0) {
            fprintf(stderr, "%s failed: %s\n", qPrintable(program), run.errors.constData());
            return NAN;
        }
        const double value =
            column < 0 ? run.seconds : QString::fromLatin1(run.output).split(' ').value(column).toDouble() / 1e3;
        best = std::min(best, value);
    }
    return best;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString uri;
    int residues = 100000;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--store" && i + 1 < argc)
            uri = QString::fromLocal8Bit(argv[++i]);
        else
            residues = atoi(argv[i]);
    }
    if (!LocalStore::isServer(uri)) {
        fprintf(stderr, "usage: bench_store --store postgresql://... [RESIDUES]\n");
        return 2;
    }
    try {
        LocalStore server("bench");
        server.setDataSource(uri);
        StoreSchema::initServer(server);
    } catch (const Error& e) {
        fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    QTemporaryDir fileDir, serverDir;
    prepare(fileDir.path(), residues, QDir(fileDir.path()).filePath("dbOstrel.db"));
    prepare(serverDir.path(), residues, uri);

    const QString scale = QStringLiteral("%1 residues x2").arg(residues);
    printf("operation\tscale\tserver_s\tfile_s\tratio\n");
    // bench_mainwindow --measure prints the start in ms first.
    const double startServer = bestOf(OSTREL_BENCH_MAINWINDOW, {"--measure", serverDir.path()}, serverDir.path(), 0);
    const double startFile = bestOf(OSTREL_BENCH_MAINWINDOW, {"--measure", fileDir.path()}, fileDir.path(), 0);
    printf("start to main window shown\t%s\t%.3f\t%.3f\t%.2f\n", qPrintable(scale), startServer, startFile,
           startServer / startFile);
    printResult("start to main window shown, store on PostgreSQL vs the local file", scale, startServer, startFile,
                NAN, NAN, "ratio<=1.5");
    const QStringList listing = {"report", "detail", "--out", "listing.pdf"};
    const double listingServer = bestOf(OSTRELCTL, listing, serverDir.path(), -1);
    const double listingFile = bestOf(OSTRELCTL, listing, fileDir.path(), -1);
    printf("detail listing to PDF (ostrelctl)\t%d residues\t%.3f\t%.3f\t%.2f\n", residues, listingServer,
           listingFile, listingServer / listingFile);
    printResult("detail listing written by ostrelctl, store on PostgreSQL vs the local file",
                QStringLiteral("%1 residues").arg(residues), listingServer, listingFile, NAN, NAN, "ratio<=1.3");
    printf("# targets: start ratio <= 1.5, listing ratio <= 1.3\n");

    try {
        LocalStore server("bench");
        server.setDataSource(uri);
        server.exec("DROP SCHEMA public CASCADE");
        server.exec("CREATE SCHEMA public");
    } catch (const Error& e) {
        fprintf(stderr, "%s\n", qPrintable(e.message()));
    }
    return 0;
}
