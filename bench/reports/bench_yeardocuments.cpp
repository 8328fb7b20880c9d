// The documents of a store of year N = 2024 at scale, each written by
// ostrelctl (a process of its own, its peak its own): the fund chain and the
// budget variation as PDF (and JSON), beside sqlite3 adding up the same
// quotas by part and year and by classification; the residues kept, by year
// of origin and chapter, as XLSX, beside LibreOffice Calc making one from
// the same rows as CSV.
//
//   bench_yeardocuments [RESIDUES]   (a table; default 100000)
//
// Every residue has an outcome that adds up: half of them keep half their
// amount (so the list of the kept holds RESIDUES rows of both tables), the
// rest goes to one year re-imputed for the residues of 2024, eliminated
// with a cause and a motivation for the older ones.

#include "Measure.h"
#include "core/app/SettingsFile.h"
#include "core/app/StoreSchema.h"
#include "core/app/ResidueKind.h"
#include "core/platform/LocalStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

using namespace ostrel;
using namespace ostrel::bench;

namespace {

// The year of the store; about four residues in ten are given it as their year of origin, and only
// those are re-imputed instead of eliminated.
const int kYear = 2024;

// The residues of both tables, written through one prepared INSERT each.
void fill(const QString& path, int residues)
{
    LocalStore store(QStringLiteral("bench"));
    store.setDataSource(path);
    StoreTransaction transaction(store);
    // The order of these names fixes the indices used by the setters below: 12 is ImportoBak, 13
    // Importo, 14 ResEliminato, 15 to 18 ResAnno1, ResAnno2, ResAnno3 and ResOltre, 19
    // ResMantenuto, 20 Causa and 21 Motivazione.
    const QStringList columns = {"Id", "Anno", "Numero", "Sub", "Cap", "Art", "Oggetto", "Descrizione", "CodResp",
                                 "Responsabile", "Classificazione", "Soggetto", "ImportoBak", "Importo",
                                 "ResEliminato", "ResAnno1", "ResAnno2", "ResAnno3", "ResOltre", "ResMantenuto",
                                 "Causa", "Motivazione"};
    // A fixed seed makes every run fill the same rows, so timings compare across runs; adding,
    // removing or reordering a call to next changes every row after it.
    quint32 seed = 2024;
    const auto next = [&seed](quint32 range) {
        seed = seed * 1664525u + 1013904223u;
        // A linear congruential step that drops the low 8 bits before taking the remainder; it
        // returns 0 to range - 1.
        return (seed >> 8) % range;
    };
    for (const ResidueKind kind : ResidueKind::both()) {
        StoreInsert insert(store, kind.table(), columns, QStringLiteral("Residuo"));
        for (int i = 1; i <= residues; ++i) {
            // For example, next(10) giving 3 sets 2024; otherwise the year is 2015 plus 0 to 8, so
            // 2015 to 2023.
            const int anno = next(10) < 4 ? kYear : 2015 + int(next(9));
            // Chapters run 1000 to 4990 in steps of ten.
            const int cap = 1000 + int(next(400)) * 10;
            QString classification;
            if (kind.isRevenue()) {
                const int title = 1 + int(next(6));
                // A titolo digit 1 to 6, a four-digit tipologia 0100 to 0103 and a two-digit
                // category 01 to 03; for example 3, 101 and 2 give "3010102". The chain query
                // reads the first digit, and the variation query reads the first five characters,
                // "30101".
                classification = QStringLiteral("%1%2%3").arg(title).arg(100 + int(next(4)), 4, 10, QLatin1Char('0'))
                                     .arg(1 + int(next(3)), 2, 10, QLatin1Char('0'));
            } else {
                // Missione 01 to 12, programma 01 to 05, a titolo digit 1 or 2 at position 5 (the
                // one the chain query splits on), then 02 or 03.
                classification = QStringLiteral("%1%2%3%4")
                                     .arg(1 + int(next(12)), 2, 10, QLatin1Char('0'))
                                     .arg(1 + int(next(5)), 2, 10, QLatin1Char('0'))
                                     .arg(1 + int(next(2)))
                                     .arg(next(2) ? QStringLiteral("03") : QStringLiteral("02"));
            }
            // From 10000 to 5009999 cents, that is 100.00 to 50099.99.
            const qint64 cents = 10000 + qint64(next(5000000));
            // Even rows keep half, rounded down by integer division, so for 10001 cents kept is
            // 5000 and rest is 5001. Odd rows keep nothing, so each table holds residues / 2 kept
            // rows, rounded down.
            const qint64 kept = i % 2 == 0 ? cents / 2 : 0;
            const qint64 rest = cents - kept;
            const QString number = QString::number(i);
            const QString oggetto = QStringLiteral("Capitolo %1").arg(cap);
            const QString description = QStringLiteral("Residuo di prova n. %1 del capitolo %2, esercizio %3")
                                            .arg(i)
                                            .arg(cap)
                                            .arg(anno);
            const QString responsible = QStringLiteral("Responsabile del settore %1").arg(1 + i % 12);
            const QString subject = QStringLiteral("Soggetto %1").arg(next(5000));
            // Id restarts at 1 for each kind, so both tables share Ids.
            insert.setInteger(0, i);
            insert.setInteger(1, anno);
            insert.setText(2, number);
            insert.setInteger(3, 0);
            insert.setInteger(4, cap);
            insert.setInteger(5, 1);
            insert.setText(6, oggetto);
            insert.setText(7, description);
            insert.setInteger(8, 1 + i % 12);
            insert.setText(9, responsible);
            insert.setText(10, classification);
            insert.setText(11, subject);
            insert.setReal(12, double(cents) / 100.0);
            insert.setReal(13, 0.0);
            // Every row starts with all residue columns and the cause null, so only the slots
            // chosen below hold values.
            for (int c = 14; c <= 19; ++c)
                insert.setNull(c);
            insert.setNull(20);
            insert.setNull(21);
            const QString cause = kind.isRevenue() ? QStringLiteral("insussistente") : QStringLiteral("economia");
            const QString motivation = QStringLiteral("Obbligazione non più dovuta");
            // Because cents is at least 10000 and kept is at most half of it, rest is always
            // positive. The year alone chooses between re-imputing and eliminating.
            if (rest > 0 && anno == kYear) {
                // i % 4 picks ResAnno1 to ResOltre in turn; for example i = 6 goes to column 17,
                // ResAnno3.
                insert.setReal(15 + i % 4, double(rest) / 100.0);
            } else if (rest > 0) {
                // Older residues put the rest in ResEliminato and always carry a cause and a
                // motivation.
                insert.setReal(14, double(rest) / 100.0);
                insert.setText(20, cause);
                insert.setText(21, motivation);
            }
            if (kept > 0)
                insert.setReal(19, double(kept) / 100.0);
            insert.insert();
        }
    }
    // All rows of both tables are written in one transaction, committed once at the end.
    transaction.commit();
}

// The sums the fund chain adds up, by part and year, as one statement.
const char kChainSql[] =
    "SELECT Parte, SUM(COALESCE(ResAnno1, 0)), SUM(COALESCE(ResAnno2, 0)), SUM(COALESCE(ResAnno3, 0)), "
    "SUM(COALESCE(ResOltre, 0)) FROM ("
    "SELECT CASE WHEN substr(Classificazione, 1, 1) IN ('1', '2', '3') THEN 'EC' "
    "WHEN substr(Classificazione, 1, 1) IN ('4', '5', '6') THEN 'EK' ELSE 'E' END AS Parte, "
    "ResAnno1, ResAnno2, ResAnno3, ResOltre FROM tEntrate UNION ALL "
    "SELECT CASE WHEN substr(Classificazione, 5, 1) IN ('1', '4') THEN 'UC' "
    "WHEN substr(Classificazione, 5, 1) IN ('2', '3') THEN 'UK' ELSE 'U' END, "
    "ResAnno1, ResAnno2, ResAnno3, ResOltre FROM tUscite) GROUP BY Parte;\n";

// The sums the variation lists, by titolo/tipologia and missione/programma/titolo.
const char kVariationSql[] =
    "SELECT substr(Classificazione, 1, 5), SUM(COALESCE(ResAnno1, 0)), SUM(COALESCE(ResAnno2, 0)), "
    "SUM(COALESCE(ResAnno3, 0)), SUM(COALESCE(ResOltre, 0)) FROM tEntrate GROUP BY 1;\n"
    "SELECT substr(Classificazione, 1, 5), SUM(COALESCE(ResAnno1, 0)), SUM(COALESCE(ResAnno2, 0)), "
    "SUM(COALESCE(ResAnno3, 0)), SUM(COALESCE(ResOltre, 0)) FROM tUscite GROUP BY 1;\n";

void benchFund(const QString& folder, const QString& store, int residues, const char* name, const char* sql)
{
    const QString pdf = folder + QStringLiteral("/%1.pdf").arg(QLatin1String(name));
    // The PDF run is the one compared with sqlite3; a non-zero exit is only reported, and its
    // timings are printed anyway.
    const MeasuredRun ours = runMeasured(QStringLiteral(OSTRELCTL), {"report", name, "--out", pdf});
    if (ours.exitCode != 0)
        fprintf(stderr, "ostrelctl failed: %s\n", ours.errors.constData());
    const MeasuredRun json =
        runMeasured(QStringLiteral(OSTRELCTL), {"report", name, "--out", folder + "/" + name + ".json"});
    // sqlite3 runs the same SQL twice: once for its time and once for its peak.
    const ToolRun reference = runTool("sqlite3", {store}, sql);
    const double referencePeak = toolPeakMegabytes("sqlite3", {store}, sql);
    // One tab-separated row under the header printed in main; the ratio is ostrelctl's seconds
    // over sqlite3's.
    printf("report %s to PDF vs sqlite3 summing the quotas\t%d residues x2\t%.3f\t%.3f\t%.2f\t%.1f\n", name, residues,
           ours.seconds, reference.seconds, ours.seconds / reference.seconds, ours.peakMegabytes);
    printf("# %s: as JSON %.2f s, peak %.0f MB; sqlite3 peak %.0f MB\n", name, json.seconds, json.peakMegabytes,
           referencePeak);
    fflush(stdout);
    printResult(QStringLiteral("report %1 written to PDF by ostrelctl, vs sqlite3 adding up the same quotas")
                    .arg(QLatin1String(name)),
                QStringLiteral("%1 residues x2").arg(residues), ours.seconds, reference.seconds, ours.peakMegabytes,
                referencePeak, "peak<300");
    // The JSON run has no reference, so its reference time and peak are NAN.
    printResult(QStringLiteral("report %1 written to JSON by ostrelctl").arg(QLatin1String(name)),
                QStringLiteral("%1 residues x2").arg(residues), json.seconds, NAN, json.peakMegabytes, NAN,
                "peak<300");
}

void benchKeptXlsx(const QString& folder, const QString& store, int residues)
{
    const QString xlsx = folder + "/per-anno.xlsx";
    const MeasuredRun ours = runMeasured(QStringLiteral(OSTRELCTL), {"report", "by-year", "--out", xlsx});
    if (ours.exitCode != 0)
        fprintf(stderr, "ostrelctl failed: %s\n", ours.errors.constData());
    const QString soffice = QStandardPaths::findExecutable("soffice");
    MeasuredRun reference;
    // Starts as failed, so that without soffice referenceRan stays false and the reference columns
    // print NAN.
    reference.exitCode = -1;
    int rows = 0;
    // A kept residue is one whose ResMantenuto is at least half a cent in absolute value, the same
    // test the CSV uses. With the default 100000 residues this gives 50000 per table, 100000 rows.
    for (const char* table : {"tEntrate", "tUscite"})
        rows += runTool("sqlite3", {store, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ABS(COALESCE(ResMantenuto, "
                                                          "0)) >= 0.005")
                                               .arg(QLatin1String(table))})
                    .output.trimmed()
                    .toInt();
    if (!soffice.isEmpty()) {
        // The list's rows and columns, both tables, as sqlite3 writes CSV.
        const QString csv = folder + "/per-anno.csv";
        // The rows are written in the order type, year, chapter, article, number (ORDER BY 1, 4,
        // 2, 3, 5). Expense rows put 0 where revenue rows take Dubbio.
        runTool("sqlite3",
                {"-csv", "-header", "-cmd", ".output " + csv, store,
                 "SELECT 'E' AS Tipo, Cap, Art, Anno, Numero, Sub, Descrizione, Classificazione, ImportoBak, "
                 "ResMantenuto, Dubbio FROM tEntrate WHERE ABS(COALESCE(ResMantenuto, 0)) >= 0.005 UNION ALL "
                 "SELECT 'U', Cap, Art, Anno, Numero, Sub, Descrizione, Classificazione, ImportoBak, ResMantenuto, "
                 "0 FROM tUscite WHERE ABS(COALESCE(ResMantenuto, 0)) >= 0.005 ORDER BY 1, 4, 2, 3, 5"});
        // A profile of its own under the folder. The converted file takes the CSV's base name in
        // the office subfolder, which is what referenceRan checks.
        reference = runMeasured(soffice, {"-env:UserInstallation=file://" + folder + "/profile", "--headless",
                                          "--convert-to", "xlsx", "--outdir", folder + "/office", csv});
    }
    const bool referenceRan = reference.exitCode == 0 && QFile::exists(folder + "/office/per-anno.xlsx");
    printf("residues kept by year to XLSX vs LibreOffice from CSV\t%d rows\t%.3f\t%.3f\t%.2f\t%.1f\n", rows,
           ours.seconds, referenceRan ? reference.seconds : NAN, referenceRan ? ours.seconds / reference.seconds : NAN,
           ours.peakMegabytes);
    printf("# XLSX %.1f MB, ostrelctl peak %.0f MB; LibreOffice from CSV peak %.0f MB\n",
           QFileInfo(xlsx).size() / 1e6, ours.peakMegabytes, reference.peakMegabytes);
    fflush(stdout);
    printResult("residues kept by year of origin and chapter (report by-year) written to XLSX by ostrelctl, vs "
                "LibreOffice Calc converting the same rows from CSV",
                QStringLiteral("%1 residues x2, %2 rows").arg(residues).arg(rows), ours.seconds,
                referenceRan ? reference.seconds : NAN, ours.peakMegabytes,
                referenceRan ? reference.peakMegabytes : NAN, "peak<300");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Default 100000 residues per table.
    const int residues = argc > 1 ? atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    // ostrelctl is pointed at the temporary directory both by this variable and by the working
    // directory, so it finds the templates, the settings and the store copied or created there.
    qputenv("OSTREL_WORKDIR", dir.path().toUtf8());
    QDir::setCurrent(dir.path());
    // The report templates the three runs use.
    for (const char* name : {"FondoPluriennale.html", "Variazione.html", "ResiduiPerAnno.html"})
        QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/") + name, dir.filePath(name));
    const QString store = dir.filePath("dbOstrel.db");
    StoreSchema::createStore(store, *ReassessmentYear::ordinary(kYear));
    SettingsFile::write(dir.filePath("Ostrel.ini"), store, "LOCALHOST:1521", "KESTRA481307");
    // The store is created and filled before any measured run, so no timing includes the filling.
    fill(store, residues);

    printf("operation\tscale\tours_s\treference_s\tratio\tpeak_MB\n");
    // What every document's run spends before it reads a row: the start.
    const MeasuredRun start = runMeasured(QStringLiteral(OSTRELCTL), {"progress", "--json"});
    printf("# ostrelctl progress (the start, both tables opened, two counts): %.2f s, peak %.0f MB\n", start.seconds,
           start.peakMegabytes);
    // The same store serves all three documents in turn. None of them writes to it.
    benchFund(dir.path(), store, residues, "fpv", kChainSql);
    benchFund(dir.path(), store, residues, "variation", kVariationSql);
    benchKeptXlsx(dir.path(), store, residues);
    printf("# targets: peak < 300 MB\n");
    return 0;
}
