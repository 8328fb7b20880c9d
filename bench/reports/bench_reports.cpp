// The attachment queries beside sqlite3 running the same statements, the
// attachments prepared and written to PDF, the checks before signing of a
// store just imported (every residue still to reassess) written to PDF by
// `ostrelctl report checks`, and the detail listing written to PDF by
// `ostrelctl report detail` beside wkhtmltopdf turning the same listing,
// written out as an HTML table, into PDF; up to 10,000 residues its RTF is
// also converted to PDF by LibreOffice, which must take it in under a
// minute with the column titles on every page. The listing is also written
// as XLSX, beside LibreOffice Calc making one from the same rows as CSV.
//
//   bench_reports [RESIDUES] [LISTING...]   (default 100000; 10000 100000)
//
// OSTREL_BENCH_PDF_DIR=FOLDER keeps each listing there as listing-N.pdf and
// wkhtmltopdf's as wkhtmltopdf-N.pdf. A scale of 0 leaves that part out.

#include "Measure.h"
#include "core/app/DataModule.h"
#include "core/app/SettingsFile.h"
#include "core/app/StoreSchema.h"
#include "core/demo/DemoResidues.h"
#include "core/import/ResidueImport.h"
#include "core/platform/OperationFeedback.h"
#include "reportengine/Report.h"
#include "reports/Attachments.h"
#include "reports/DetailListing.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

using namespace ostrel;
using namespace ostrel::bench;

namespace {

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

QString makeStore(const QString& folder, int residues, bool split = true)
{
    DemoResidues::write(folder, residues);
    const QString store = folder + "/dbOstrel.db";
    StoreSchema::createStore(store);
    SettingsFile::write(folder + "/Ostrel.ini", store, "LOCALHOST:1521", "KESTRA481307");
    {
        TdTabelle tables(folder + "/Ostrel.ini");
        tables.DataModuleCreate();
        OperationFeedback feedback;
        ResidueImport import(tables, feedback);
        for (const ResidueKind kind : ResidueKind::both())
            import.Importa(kind);
    }
    if (!split)
        return store;
    QProcess sqlite;
    sqlite.setStandardInputFile(QStringLiteral(OSTREL_SPLITS_SQL));
    sqlite.start("sqlite3", {store});
    sqlite.waitForFinished(-1);
    return store;
}

QByteArray statements(const QStringList& lines)
{
    return (lines.join('\n') + ";\n").toUtf8();
}

// The pages of a PDF holding a text, and all of them.
std::pair<int, int> pagesHolding(const QString& pdf, const QString& text)
{
    const ToolRun run = runTool("pdftotext", {pdf, "-"});
    const QStringList pages = QString::fromUtf8(run.output).split(QChar('\f'), Qt::SkipEmptyParts);
    int holding = 0;
    for (const QString& page : pages)
        holding += page.contains(text);
    return {holding, int(pages.size())};
}

int pagesOf(const QString& pdf)
{
    const ToolRun info = runTool("pdfinfo", {pdf});
    for (const QByteArray& line : info.output.split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The listing as the template renders it, with what a browser needs to lay
// it out as the engine does: hairline borders, the column titles on every
// page, rows kept whole, figures on one line.
void writeListingHtml(const QString& folder, const QString& file)
{
    TdTabelle tables(folder + "/Ostrel.ini");
    tables.DataModuleCreate();
    DetailListing listing(&tables.cnOstrel);
    listing.choices.kind = ResidueKind::Expenditure;
    Report report;
    listing.bbStampaClick(report);
    QString html = report.renderHtml();
    html.replace(QStringLiteral("</head>"),
                 QStringLiteral("<style>table { border-collapse: collapse; } td, th { border: 0.5pt solid #000; }"
                                " thead { display: table-header-group; } tr { page-break-inside: avoid; }</style></head>"));
    // Figures on one line by an attribute: WebKit matches a selector on align ten times slower.
    html.replace(QStringLiteral("align=\"right\">"), QStringLiteral("align=\"right\" nowrap>"));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(html.toUtf8());
}

// The listing as XLSX, written by ostrelctl, beside LibreOffice Calc making
// an XLSX of the same rows from a CSV (what an office would otherwise do);
// then LibreOffice opening ours, which must take it without a question.
void benchListingXlsx(const QString& folder, int n, const QString& soffice)
{
    const QString xlsx = folder + "/listing.xlsx";
    const MeasuredRun ours = runMeasured(QStringLiteral(OSTRELCTL), {"report", "detail", "--kind", "U", "--out", xlsx});
    if (ours.exitCode != 0)
        fprintf(stderr, "ostrelctl failed: %s\n", ours.errors.constData());
    MeasuredRun reference;
    reference.exitCode = -1;
    MeasuredRun opened;
    opened.exitCode = -1;
    const QString profile = "-env:UserInstallation=file://" + folder + "/profile-xlsx";
    if (!soffice.isEmpty()) {
        // The listing's columns (Tipo 1, Uscite) in its order, as sqlite3 writes CSV.
        const QString csv = folder + "/listing.csv";
        runTool("sqlite3", {"-csv", "-header", "-cmd", ".output " + csv, folder + "/dbOstrel.db",
                            "SELECT Anno, Numero, Sub, Cap, Art, Descrizione, ImportoBak, "
                            "IFNULL(AvLibero,0)+IFNULL(AvAccantonato,0)+IFNULL(AvVincolato,0)+IFNULL(AvDestinato,0) "
                            "AS Eliminato, IFNULL(ResAnno1,0)+IFNULL(ResAnno2,0)+IFNULL(ResAnno3,0)+IFNULL(ResOltre,0) "
                            "AS Reimputato, ResMantenuto, Importo, UEB FROM tUscite ORDER BY Anno, Numero, Sub"});
        reference = runMeasured(soffice, {profile, "--headless", "--convert-to", "xlsx", "--outdir",
                                          folder + "/office-xlsx", csv});
        opened = runMeasured(soffice, {profile, "--headless", "--convert-to", "csv", "--outdir",
                                       folder + "/office-csv", xlsx});
    }
    const bool referenceRan = reference.exitCode == 0 && QFile::exists(folder + "/office-xlsx/listing.xlsx");
    const bool openedRan = opened.exitCode == 0 && QFile::exists(folder + "/office-csv/listing.csv");
    printf("detail listing (Tipo 1, Uscite) to XLSX vs LibreOffice from CSV\t%d residues\t%.3f\t%.3f\t%.2f\t%.1f\n", n,
           ours.seconds, referenceRan ? reference.seconds : NAN, referenceRan ? ours.seconds / reference.seconds : NAN,
           ours.peakMegabytes);
    printf("# XLSX %.1f MB, ostrelctl peak %.0f MB; LibreOffice from CSV %.1f s, %.0f MB; LibreOffice opening ours "
           "%.1f s, %.0f MB\n",
           QFileInfo(xlsx).size() / 1e6, ours.peakMegabytes, reference.seconds, reference.peakMegabytes,
           opened.seconds, opened.peakMegabytes);
    fflush(stdout);
    printResult("detail listing (Tipo 1, Uscite) written to XLSX by ostrelctl, vs LibreOffice Calc converting "
                "the same rows from CSV",
                QStringLiteral("%1 residues").arg(n), ours.seconds, referenceRan ? reference.seconds : NAN,
                ours.peakMegabytes, referenceRan ? reference.peakMegabytes : NAN, "peak<300");
    if (openedRan)
        printResult("detail listing XLSX opened by LibreOffice Calc (soffice --headless, to CSV)",
                    QStringLiteral("%1 residues").arg(n), opened.seconds, NAN, opened.peakMegabytes, NAN, "");
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int residues = argc > 1 ? atoi(argv[1]) : 100000;
    QList<int> listings;
    for (int i = 2; i < argc; ++i)
        listings.append(atoi(argv[i]));
    if (listings.isEmpty())
        listings = {10000, 100000};
    QTemporaryDir dir;
    qputenv("OSTREL_WORKDIR", dir.path().toUtf8());
    QDir::setCurrent(dir.path());
    for (const char* name : {"dettaglioU.html", "All-51.html", "All-52.html"})
        QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/") + name, dir.filePath(name));

    printf("operation\tscale\tours_s\treference_s\tratio\tpeak_MB\n");
    if (residues > 0) {
        const QString store = makeStore(dir.path(), residues);
        TdTabelle tables(dir.filePath("Ostrel.ini"));
        tables.DataModuleCreate();
        Attachments attachments(&tables.cnOstrel);
        for (DataSet* q : {&attachments.qAll51, &attachments.qAll52}) {
            q->open(); // the statement prepared once, as at every later showing
            q->close();
            QElapsedTimer timer;
            timer.start();
            q->open();
            const double ours = seconds(timer);
            const double reference = runTool("sqlite3", {store}, statements(q->sql())).seconds;
            printf("%s vs sqlite3\t%d residues x2\t%.3f\t%.3f\t%.2f\t%.1f\n",
                   qPrintable(q->name()), residues, ours, reference, ours / reference,
                   peakMegabytes());
            printResult(QStringLiteral("attachment query %1, vs sqlite3").arg(q->name()),
                        QStringLiteral("%1 residues x2").arg(residues), ours, reference, peakMegabytes(),
                        toolPeakMegabytes("sqlite3", {store}, statements(q->sql())), "ratio<=2");
        }
        // The attachments from their open queries, as the window prints them.
        for (const QString which : {"5/1", "5/2"}) {
            Report report;
            if (which == u"5/1")
                attachments.bAll51Click(report);
            else
                attachments.bAll52Click(report);
            QElapsedTimer timer;
            timer.start();
            report.prepare()->writePdf(dir.filePath("attachment.pdf"));
            const double ours = seconds(timer);
            printf("attachment %s prepared + PDF\t%d residues x2\t%.3f\t-\t-\t%.1f\n", qPrintable(which), residues,
                   ours, peakMegabytes());
            printResult(QStringLiteral("attachment %1 prepared and written to PDF").arg(which),
                        QStringLiteral("%1 residues x2").arg(residues), ours, NAN, NAN, NAN, "");
        }
    }
    if (residues > 0) {
        // The checks of a store just imported: every residue is listed.
        QTemporaryDir sub;
        qputenv("OSTREL_WORKDIR", sub.path().toUtf8());
        QDir::setCurrent(sub.path());
        QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/Verifiche.html"), sub.filePath("Verifiche.html"));
        makeStore(sub.path(), residues, false);
        const MeasuredRun checks =
            runMeasured(QStringLiteral(OSTRELCTL), {"report", "checks", "--out", sub.filePath("checks.pdf")});
        if (checks.exitCode != 0)
            fprintf(stderr, "ostrelctl failed: %s\n", checks.errors.constData());
        const int pages = pagesOf(sub.filePath("checks.pdf"));
        printf("checks to PDF, nothing reassessed\t%d residues x2\t%.3f\t-\t-\t%.1f\n", residues, checks.seconds,
               checks.peakMegabytes);
        printf("# %d pages, ostrelctl peak %.0f MB\n", pages, checks.peakMegabytes);
        printResult("checks before signing written to PDF by ostrelctl, nothing reassessed",
                    QStringLiteral("%1 residues x2, %2 pages").arg(residues).arg(pages), checks.seconds, NAN,
                    checks.peakMegabytes, NAN, "peak<300");
        QDir::setCurrent(dir.path());
    }
    for (int n : listings) {
        if (n <= 0)
            continue;
        QTemporaryDir sub;
        qputenv("OSTREL_WORKDIR", sub.path().toUtf8());
        QDir::setCurrent(sub.path());
        QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/dettaglioU.html"), sub.filePath("dettaglioU.html"));
        makeStore(sub.path(), n);
        const QString html = sub.filePath("listing.html");
        writeListingHtml(sub.path(), html);

        // ostrelctl reads the settings of the current directory, the
        // template of the work folder.
        const MeasuredRun ours = runMeasured(QStringLiteral(OSTRELCTL),
                                             {"report", "detail", "--kind", "U", "--out", sub.filePath("listing.pdf")});
        if (ours.exitCode != 0)
            fprintf(stderr, "ostrelctl failed: %s\n", ours.errors.constData());
        // Title and date above, the page number below, as the engine prints them.
        const MeasuredRun reference = runMeasured(
            "wkhtmltopdf", {"-q", "-s", "A4", "-T", "22mm", "-B", "19mm", "-L", "15mm", "-R", "15mm",
                            "--header-left", "STAMPA DETTAGLIO USCITE - TUTTI GLI IMPORTI", "--header-right",
                            "[date]", "--header-line", "--header-font-size", "8", "--footer-center",
                            "Pagina [page] di [topage]", "--footer-font-size", "8", html,
                            sub.filePath("wkhtmltopdf.pdf")});
        const bool referenceRan = reference.exitCode == 0 && QFile::exists(sub.filePath("wkhtmltopdf.pdf"));
        printf("detail listing (Tipo 1, Uscite) to PDF vs wkhtmltopdf\t%d residues\t%.3f\t%.3f\t%.2f\t%.1f\n", n,
               ours.seconds, referenceRan ? reference.seconds : NAN,
               referenceRan ? ours.seconds / reference.seconds : NAN, ours.peakMegabytes);
        printf("# %d pages (wkhtmltopdf: %d), ostrelctl peak %.0f MB, wkhtmltopdf peak %.0f MB\n",
               pagesOf(sub.filePath("listing.pdf")), referenceRan ? pagesOf(sub.filePath("wkhtmltopdf.pdf")) : -1,
               ours.peakMegabytes, reference.peakMegabytes);
        fflush(stdout);
        const QString keep = qEnvironmentVariable("OSTREL_BENCH_PDF_DIR");
        if (!keep.isEmpty()) {
            QFile::copy(sub.filePath("listing.pdf"), QStringLiteral("%1/listing-%2.pdf").arg(keep).arg(n));
            QFile::copy(sub.filePath("wkhtmltopdf.pdf"), QStringLiteral("%1/wkhtmltopdf-%2.pdf").arg(keep).arg(n));
        }
        const int pages = pagesOf(sub.filePath("listing.pdf"));
        printResult("detail listing (Tipo 1, Uscite) written to PDF by ostrelctl, vs wkhtmltopdf on it as HTML",
                    QStringLiteral("%1 residues, %2 pages").arg(n).arg(pages), ours.seconds,
                    referenceRan ? reference.seconds : NAN, ours.peakMegabytes,
                    referenceRan ? reference.peakMegabytes : NAN,
                    n >= 100000 ? "ratio<=0.5,peak<300" : "ratio<=0.5");
        const QString soffice = QStandardPaths::findExecutable("soffice");
        benchListingXlsx(sub.path(), n, soffice);
        if (n <= 10000 && !soffice.isEmpty()) {
            // The same listing as RTF, opened by LibreOffice: converted to
            // PDF, with a profile of its own so that no other LibreOffice
            // running takes the job.
            const MeasuredRun rtf = runMeasured(QStringLiteral(OSTRELCTL), {"report", "detail", "--kind", "U", "--out",
                                                                            sub.filePath("listing.rtf")});
            const MeasuredRun office =
                runMeasured(soffice, {"-env:UserInstallation=file://" + sub.filePath("profile"), "--headless",
                                      "--convert-to", "pdf", "--outdir", sub.filePath("office"),
                                      sub.filePath("listing.rtf")});
            const QString converted = sub.filePath("office/listing.pdf");
            const auto [titled, officePages] = QFile::exists(converted) ? pagesHolding(converted, "Descrizione")
                                                                       : std::pair<int, int>{0, 0};
            printf("# RTF written in %.2f s (%.1f MB); LibreOffice: %.1f s, %d pages (ours %d), column titles on %d\n",
                   rtf.seconds, QFileInfo(sub.filePath("listing.rtf")).size() / 1e6, office.seconds, officePages,
                   pages, titled);
            fflush(stdout);
            const QString missing = titled == officePages && officePages > 0
                ? QString()
                : QStringLiteral(": column titles on %1 of %2 pages").arg(titled).arg(officePages);
            printResult("detail listing as RTF, converted to PDF by LibreOffice (soffice --headless)" + missing,
                        QStringLiteral("%1 residues, %2 pages").arg(n).arg(officePages), office.seconds, NAN,
                        office.peakMegabytes, NAN, "time<60");
        }
        QDir::setCurrent(dir.path());
    }
    printf("# targets: queries ratio <= 2.00; listing ratio <= 0.50, peak < 300 MB at 100000; checks peak < 300 MB;"
           " LibreOffice < 60 s on the RTF; listing XLSX peak < 300 MB\n");
    return 0;
}
