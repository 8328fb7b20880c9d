// Text export of generated residues beside sqlite3 writing the same rows in
// the same layout with printf, measured in the same run.
//
//   bench_textexport [LINES]      (default 100000 residues per table)

#include "Measure.h"
#include "core/app/DataModule.h"
#include "core/app/SettingsFile.h"
#include "core/app/StoreSchema.h"
#include "core/demo/DemoResidues.h"
#include "core/export/TextExport.h"
#include "core/import/ResidueImport.h"
#include "core/platform/OperationFeedback.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace ostrel;
using namespace ostrel::bench;

namespace {

// %1 is replaced by a column. A NULL counts as 0, and the value is right-aligned in 13 characters
// with two decimals and a comma: 1234.5 becomes six spaces then "1234,50".
const char kAmount[] = "replace(printf('%13.2f', IFNULL(%1, 0)), '.', ',')";

// One SELECT per table builds each row as a single string, concatenating fixed-width fields with
// ||. eliminated may be a column or an expression. flag adds the copy mark column.
QString reference(const QString& table, const QString& tipo, const QString& eliminated, bool flag)
{
    // Numero is padded or cut to 8 characters, Sub is zero-filled to 2 digits and Anno to 4, so
    // Sub 3 becomes "03".
    QStringList parts = {"'" + tipo + "'", "printf('%-8.8s', IFNULL(Numero, ''))", "printf('%02d', IFNULL(Sub, 0))",
                         "printf('%04d', IFNULL(Anno, 0))"};
    // The seven amounts in their written order, the second being the table's eliminated amount.
    for (const QString& column : {QStringLiteral("ImportoBak"), eliminated, QStringLiteral("ResAnno1"),
                                  QStringLiteral("ResAnno2"), QStringLiteral("ResAnno3"),
                                  QStringLiteral("ResOltre"), QStringLiteral("ResMantenuto")})
        parts << QString::fromLatin1(kAmount).arg(column);
    // Descrizione falls back to Oggetto when NULL and is padded or cut to 255 characters.
    parts << "printf('%05d', IFNULL(Cap, 0))" << "printf('%02d', IFNULL(Art, 0))"
          << "printf('%-255.255s', IFNULL(IIF(Descrizione IS NULL, Oggetto, Descrizione), ''))";
    // The mark is 'C' only where ResAnno1 > 0 and FlCop1 = 1. Any other row gets a space, so every
    // line keeps the same width.
    if (flag)
        parts << "IIF(ResAnno1 > 0 AND FlCop1 = 1, 'C', ' ')";
    // Ordering by Anno, Numero, Sub fixes the row order of the output.
    return "SELECT " + parts.join(" || ") + " FROM " + table + " ORDER BY Anno, Numero, Sub;\n";
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    qputenv("OSTREL_WORKDIR", dir.path().toUtf8());
    QDir::setCurrent(dir.path());
    // The count is written for each table, so the default gives 100000 revenue and 100000
    // expenditure lines.
    DemoResidues::write(dir.path(), lines);
    const QString store = dir.filePath("dbOstrel.db");
    StoreSchema::createStore(store);
    SettingsFile::write("Ostrel.ini", store, "LOCALHOST:1521", "KESTRA481307");
    TdTabelle tables("Ostrel.ini");
    tables.DataModuleCreate();
    OperationFeedback feedback;
    ResidueImport import(tables, feedback);
    for (const ResidueKind kind : ResidueKind::both())
        import.Importa(kind);
    // A complete split on every residue, so that every amount column is written.
    tables.cnOstrel.exec("UPDATE tEntrate SET ResEliminato = ROUND(ImportoBak * 0.1, 2), ResAnno1 = "
                         "ROUND(ImportoBak * 0.2, 2), ResAnno2 = ROUND(ImportoBak * 0.3, 2), ResMantenuto = "
                         "ROUND(ImportoBak * 0.4, 2)");
    // The 10% goes to AvLibero, one of the four amounts summed as the expenditures' eliminated
    // amount. Id % 2 sets FlCop1 on odd ids, so half the rows carry the C mark.
    tables.cnOstrel.exec("UPDATE tUscite SET AvLibero = ROUND(ImportoBak * 0.1, 2), ResAnno1 = "
                         "ROUND(ImportoBak * 0.2, 2), FlCop1 = Id % 2, ResAnno3 = ROUND(ImportoBak * 0.3, 2), "
                         "ResOltre = ROUND(ImportoBak * 0.4, 2)");
    tables.cnOstrel.close();

    TextExport exporter(tables.cnOstrel);
    QElapsedTimer timer;
    timer.start();
    // Only the two exports are timed, not the import and updates before them.
    for (const ResidueKind kind : ResidueKind::both())
        exporter.Esporta(kind);
    const double ours = timer.nsecsElapsed() / 1e9;

    // An empty separator leaves the concatenated fields as they are, and rows end in "\r\n", which
    // is what the line count looks for. .output switches files between the two SELECTs.
    const QString script =
        ".mode list\n.separator \"\" \"\\r\\n\"\n.output " + dir.filePath("ref-entrate.txt") + "\n"
        + reference("tEntrate", "E", "ResEliminato", false) + ".output " + dir.filePath("ref-uscite.txt") + "\n"
        + reference("tUscite", "U",
                    "(IFNULL(AvLibero, 0) + IFNULL(AvAccantonato, 0) + IFNULL(AvVincolato, 0) + "
                    "IFNULL(AvDestinato, 0))",
                    true);
    const ToolRun sqlite = runTool("sqlite3", {store}, script.toUtf8());
    const double theirs = sqlite.seconds;
    // Any text on standard error is treated as a failure, as is a non-zero exit.
    if (sqlite.exitCode != 0 || !sqlite.errors.isEmpty())
        fprintf(stderr, "sqlite3: %s\n", sqlite.errors.constData());
    // A file that cannot be opened reads as empty and counts as 0 lines.
    auto count = [&](const QString& name) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll().count("\r\n");
    };
    // Only line counts are compared, not the lines' content.
    if (count("entrate.txt") != count("ref-entrate.txt") || count("uscite.txt") != count("ref-uscite.txt"))
        fprintf(stderr, "the two exports wrote different numbers of lines\n");

    printf("operation\tscale\tours_s\treference_s\tratio\n");
    printf("text export vs sqlite3 printf into a file\t%d residues x2\t%.3f\t%.3f\t%.2f\n", lines, ours,
           theirs, ours / theirs);
    printf("# target: ratio <= 1.50\n");
    // sqlite3 runs the script again, this time to measure its peak memory.
    printResult("text export, vs sqlite3 printf into a file", QStringLiteral("%1 residues x2").arg(lines), ours,
                theirs, peakMegabytes(), toolPeakMegabytes("sqlite3", {store}, script.toUtf8()), "ratio<=1.5");
    return 0;
}
