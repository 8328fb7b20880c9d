/*
 * Checks that PDFs written by Report use only the fonts in ReportFonts::folder(). A page with
 * regular and bold text must embed exactly the two shipped faces. A template that names a family
 * that is not installed must make rendering throw EReportError. Before QGuiApplication exists,
 * main points the platform's font folder at an empty temporary directory, and pdfOf renders each
 * test body through a Report into memory.
 */
#include "reportengine/Report.h"
#include "reportengine/ReportFonts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrel;

// The documents' fonts come from the program's own folder, never from what
// the system happens to have: the test starts with an empty system fonts
// folder (on Windows the offscreen platform reads only that folder; on Linux
// fontconfig's fonts stay in sight).
class TestReportFonts : public QObject {
    Q_OBJECT
private slots:
    void pdfEmbedsTheShippedFonts();
    void familyNotInstalledIsRefused_data();
    void familyNotInstalledIsRefused();
};

namespace {

// Wraps body in a template with a title and a 9pt body, prepares the report and writes its PDF
// into an in-memory buffer; an EReportError from preparing or writing reaches the caller.
QByteArray pdfOf(const QString& body)
{
    Report report;
    report.setTemplateText("<title>Prova</title><body style=\"font-size: 9pt\">" + body + "</body>");
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    report.prepare()->writePdf(pdf);
    return pdf.data();
}

} // namespace

void TestReportFonts::pdfEmbedsTheShippedFonts()
{
    // The font files and their licence are checked before rendering, so a missing file fails with
    // its own name rather than as a font mismatch.
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "LICENSE-DejaVu.txt"})
        QVERIFY2(QFile::exists(QDir(ReportFonts::folder()).filePath(file)), file);
    const QByteArray pdf = pdfOf("<p>Residuo € 1.213,64 <b>Totale</b></p>");
    QStringList names;
    // Embedded subset fonts carry a tag of capitals and a plus sign before the face name; the
    // capture keeps only the face name.
    static const QRegularExpression fontName("/FontName /[A-Z]+\\+([^ ]+)");
    for (auto it = fontName.globalMatch(QString::fromLatin1(pdf)); it.hasNext();)
        names.append(it.next().captured(1));
    names.sort();
    // Exactly two faces: the euro sign and the bold run must come from them, with no fallback face
    // added.
    QCOMPARE(names, (QStringList{"DejaVuSans-Bold", "DejaVuSans-Book"}));
    QCOMPARE(pdf.count("/FontFile2"), 2);
}

void TestReportFonts::familyNotInstalledIsRefused_data()
{
    QTest::addColumn<QString>("body");
    QTest::newRow("font-family") << "<p style=\"font-family: 'Nessun Carattere'\">testo</p>";
    // The missing family comes first in the list, before an installed one, and must still be
    // refused rather than skipped.
    QTest::newRow("font face") << "<p><font face=\"Nessun Carattere, DejaVu Sans\">testo</font></p>";
}

void TestReportFonts::familyNotInstalledIsRefused()
{
    QFETCH(QString, body);
    try {
        pdfOf(body);
        QFAIL("a family nobody has was drawn in another");
    } catch (const EReportError& e) {
        QVERIFY2(e.message().contains("Il carattere \"Nessun Carattere\" che il modello chiede non è installato"),
                 qPrintable(e.message()));
        // The message must also name the fonts folder, written with the platform's separators.
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(ReportFonts::folder())), qPrintable(e.message()));
    }
}

int main(int argc, char* argv[])
{
    QTemporaryDir noFonts;
    // Set before QGuiApplication is created; noFonts is declared first, so the folder outlives the
    // application.
    qputenv("QT_QPA_FONTDIR", QFile::encodeName(noFonts.path()));
    QGuiApplication app(argc, argv);
    TestReportFonts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportfonts.moc"
