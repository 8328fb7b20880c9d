/*
 * Tests the report engine. It covers rendering templates with mustache tags for groups, subtotals,
 * calc and variables, JSON export, and the prepared report's page layout, text search and PDF and
 * RTF writers. Most tests build a Report from one ReportDataSet and a template text. They then
 * call prepare() for a laid-out result and inspect pageText, findPage, findOnPage or the bytes a
 * writer produced. PDF checks read the file back through the external pdftotext program and skip
 * when it cannot start; one test also converts RTF to PDF through LibreOffice. Helpers in the
 * anonymous namespaces build a wrapping listing, a three-row table, a cancelling progress object
 * and a lookup of drawn positions.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "reportengine/Report.h"
#include "reportengine/TextLines.h"
#include "reports/Attachments.h"
#include "reports/DetailListing.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace ostrel;

namespace {

// Null when pdftotext cannot be started (under Wine: a Linux program).
QString pdfText(const QString& file)
{
    // Waits with no timeout. A process that never starts makes waitForFinished return false, and a
    // crash gives a non-normal exit; both give the null string that callers test with isNull() to
    // decide on QSKIP.
    QProcess p;
    p.start("pdftotext", {"-layout", file, "-"});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// pdftotext counts pages from 1, so callers pass the zero-based page plus one. Failure is not
// checked here; it is only called after pdfText has shown the tool runs.
QString pdfPageText(const QString& file, int page)
{
    QProcess p;
    p.start("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), file, "-"});
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Rows of a listing: a code to find each by, a description of `lines`
// words that wraps in its column, a detail line and an amount.
Report listing(int rows, int descriptionWords, const QString& extraRow = QString())
{
    // Each row holds three values in the data set's column order: code, text, amount.
    QList<QVariantList> values;
    for (int i = 0; i < rows; ++i) {
        QStringList words;
        for (int w = 0; w < descriptionWords; ++w)
            words.append(QStringLiteral("parola%1").arg(w));
        // Codes are padded to four digits, so row 7 is "R0007" and every code starts with "R0" up
        // to 999 rows. Row 3's amount is 1000.5 * 3 = 3001.5.
        values.append({QStringLiteral("R%1").arg(i, 4, 10, QChar('0')), words.join(' '), 1000.5 * i});
    }
    Report report;
    report.addDataSet(ReportDataSet("Righe", {{"Codice", ReportKind::Text}, {"Testo", ReportKind::Text},
                                              {"Importo", ReportKind::Amount}},
                                    values));
    // Only the header row holds the text "TITOLO", so each page's count of that line tells whether
    // the titles were repeated. Each data row is followed by a spanning "dettaglio" row. extraRow
    // goes after the section and before </table>, so callers use it as a totals row or an
    // oversized row.
    report.setTemplateText("<title>Elenco</title><body style=\"font-size: 9pt\">"
                           "<table border=\"1\" cellpadding=\"2\" width=\"100%\"><thead><tr>"
                           "<th width=\"20%\">TITOLO</th><th width=\"50%\">Testo</th><th width=\"30%\">Importo</th>"
                           "</tr></thead>{{#Righe}}<tr><td>{{Codice}}</td><td>{{Testo}}</td>"
                           "<td align=\"right\">{{Importo}}</td></tr><tr><td colspan=\"3\">dettaglio {{Codice}}</td></tr>"
                           "{{/Righe}}" + extraRow + "</table></body>");
    return report;
}

// Tells after `after` rows were laid out that the run is to stop.
class CancelAfter : public ReportProgress {
public:
    explicit CancelAfter(qint64 after) : m_after(after) {}
    // Reading progress is ignored. Any other stage keeps the largest `done` seen, so cancellation
    // turns on once that stage reports `after` or more and then stays on.
    void advance(Stage stage, qint64 done, qint64) override
    {
        if (stage != Stage::Reading)
            m_seen = std::max(m_seen, done);
        // Counts every call, Reading included, so a test can check that progress was reported at
        // all.
        ++calls;
    }
    bool cancelled() override { return m_seen >= m_after; }
    int calls = 0;

private:
    qint64 m_after;
    qint64 m_seen = 0;
};

// Two rows share Cap 10 and one has Cap 20, giving two groups. The middle row's amount is null, to
// test empty values.
ReportDataSet smallTable()
{
    using K = ReportKind;
    return ReportDataSet("Righe", {{"Cap", K::Integer}, {"Nome", K::Text}, {"Importo", K::Amount}},
                         {{10, "uno", 1234.5}, {10, "due", QVariant()}, {20, "tre", -0.25}});
}

} // namespace

// QTest runs each private slot as a test; a slot ending in _data supplies the rows for the slot of
// the same name.
class TestReport : public QObject {
    Q_OBJECT
private slots:
    void amountFormat_data();
    void amountFormat();
    void missingTemplateGivesAnEmptyReport();
    void sectionsTotalsAndGroups();
    void calcAndVariables();
    void bandRendersAsMustache_data();
    void bandRendersAsMustache();
    void badTemplateIsAnError();
    void jsonKeepsTheExposedOrder();
    void rtfIsWellFormed();
    void attachmentPdfsHoldTheirFigures();
    void detailPdfHoldsTitleAndFigures();
    void findGivesThePageOfATableRow();
    void rowsMoveWholeToTheNextPage();
    void rowTallerThanAPageContinuesUnderTheTitles();
    void figuresNeverWrap();
    void rtfRepeatsTheColumnTitles();
    void cancelLeavesNoFile();
    void fileNameHoldsNoFolder();
    void countsSubtotalsAndEmptyAmounts();
    void totalsDoNotWidenTheColumns();
    void totalsAreNeverAloneOnAPage();
    void rtfHasATableAPage();
    void rtfOpensInLibreOffice();
    void findCrossesWrappedLines();
    void numberIsKeptWithItsN_data();
    void numberIsKeptWithItsN();
};

void TestReport::amountFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Amounts use '.' for thousands and ',' for decimals, always with two decimals.
    QTest::newRow("thousands and decimals") << 1234.5 << "1.234,50";
    QTest::newRow("millions") << 1234567.891 << "1.234.567,89";
    QTest::newRow("zero") << 0.0 << "0,00";
    QTest::newRow("negative") << -12.5 << "-12,50";
    // A value that rounds to zero is written without a minus sign.
    QTest::newRow("rounds to zero, no sign") << -0.004 << "0,00";
}

void TestReport::amountFormat()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatReportAmount(value), text);
}

void TestReport::missingTemplateGivesAnEmptyReport()
{
    Report report;
    report.setTemplateText("old");
    // A failed load clears the template set before it rather than keeping "old".
    QVERIFY(!report.loadFromFile("/nonexistent/dettaglioE.html"));
    QVERIFY(report.templateText().isEmpty());
    const auto prepared = report.prepare();
    // Even an empty template prepares into one page.
    QCOMPARE(prepared->pageCount(), 1);
}

void TestReport::sectionsTotalsAndGroups()
{
    Report report;
    ReportDataSet table = smallTable();
    // Grouping by Cap with a label function; the function gets the grouping values, here v[0] is
    // the Cap.
    table.setGroupBy({"Cap"}, [](const QVariantList& v) { return "Cap " + v[0].toString(); });
    report.addDataSet(table);
    report.setTemplateText("{{#Righe}}{{#group_start}}[{{label}}]{{/group_start}}{{Nome}}={{Importo}}"
                           "({{raw.Importo}});{{#group_end}}<{{totals.Importo}}/{{count}}>"
                           "{{/group_end}}{{/Righe}}T={{Righe_totals.Importo}} N={{Righe_count}}"
                           "{{#Righe_grouped}} G{{/Righe_grouped}}");
    // Traced: raw.Importo is the unformatted value with two decimals and empty for the null row.
    // Group Cap 10 totals 1234.5 plus nothing, giving 1.234,50 over 2 rows. The overall total is
    // 1234.5 - 0.25 = 1234.25, and Righe_grouped is true once grouping is set, so " G" appears.
    QCOMPARE(report.renderHtml(), QString("[Cap 10]uno=1.234,50(1234.50);due=();<1.234,50/2>"
                                          "[Cap 20]tre=-0,25(-0.25);<-0,25/1>T=1.234,25 N=3 G"));
}

void TestReport::calcAndVariables()
{
    Report report;
    report.addDataSet(smallTable());
    report.declareVariable("titolo");
    // getValue fills variables by name; a name it leaves alone stays empty.
    report.getValue = [](const QString& name, QVariant& value) {
        if (name == "titolo")
            value = "TITOLO";
    };
    report.setTemplateText("{{var.titolo}}|{{var.vuota}}|{{#var.vuota}}no{{/var.vuota}}|"
                           "{{#Righe}}{{#calc}}Importo + Importo - Cap{{/calc}};{{/Righe}}");
    // calc evaluates per row, with the null amount counting as zero. Row 1 gives 1234.5 * 2 - 10 =
    // 2459, row 2 gives 0 + 0 - 10 = -10, and row 3 gives -0.25 * 2 - 20 = -20.5, all formatted as
    // amounts. The undeclared var.vuota renders empty and as a false section.
    QCOMPARE(report.renderHtml(), QString("TITOLO|||2.459,00;-10,00;-20,50;"));
    // Variable names hold the declared one, then those met in the template, in that order.
    QCOMPARE(report.variableNames(), (QStringList{"titolo", "vuota"}));
}

void TestReport::bandRendersAsMustache_data()
{
    QTest::addColumn<QString>("body");
    // Each row exercises one tag form against the same three rows: escaping, sections on fields,
    // the raw object, root names, variables, calc, comments, missing names, stray dots and group
    // sections.
    QTest::newRow("fields and raw") << "{{Nome}}|{{raw.Importo}}|{{Importo}}|{{Cap}};";
    QTest::newRow("escaped and not") << "{{Nome}}/{{{Nome}}}/{{& Nome}};";
    QTest::newRow("sections on fields") << "{{#Importo}}[{{.}}]{{/Importo}}{{^Importo}}vuoto{{/Importo}};";
    QTest::newRow("raw object") << "{{#raw}}{{Importo}}{{/raw}};";
    QTest::newRow("root names") << "{{var.titolo}} {{Righe_count}} {{Righe_totals.Importo}} {{date}};";
    QTest::newRow("variables in sections") << "{{#var.titolo}}{{Nome}}{{/var.titolo}}{{^var.assente}}x{{/var.assente}};";
    QTest::newRow("calc") << "{{#calc}}Importo - Cap + Righe_totals.raw.Importo{{/calc}};";
    QTest::newRow("comment and missing") << "{{! nota }}{{assente}}{{raw.assente}}{{Nome.x}};";
    QTest::newRow("odd dots") << "{{Nome.}}|{{raw.Importo.}}|{{.Nome}}|{{raw..Importo}};";
    QTest::newRow("groups") << "{{#group_start}}[{{label}} {{count}}]{{/group_start}}{{Nome}}"
                               "{{#group_end}}<{{totals.Importo}} {{#calc}}totals.raw.Importo + Cap{{/calc}}>{{/group_end}};";
}

void TestReport::bandRendersAsMustache()
{
    // The band's own renderer against kainjow, which renders the same data
    // set when it is inside another section.
    QFETCH(QString, body);
    Report report;
    // The first row's name holds every HTML-special character, to test escaping; the second row is
    // all nulls.
    ReportDataSet rows("Righe", {{"Cap", ReportKind::Integer}, {"Nome", ReportKind::Text}, {"Importo", ReportKind::Amount}},
                       {{10, "a<b & \"c\" d'e", 1234.5}, {10, QVariant(), QVariant()}, {30, "x", -0.25}});
    rows.setGroupBy({"Cap"});
    report.addDataSet(rows);
    report.getValue = [](const QString& name, QVariant& value) {
        if (name == "titolo")
            value = "T";
    };
    report.setTemplateText("{{#Righe}}" + body + "{{/Righe}}");
    const QString band = report.renderHtml();
    // "nessuno" is never defined, so the inverted section renders its body once and the output
    // should equal the bare band.
    report.setTemplateText("{{^nessuno}}{{#Righe}}" + body + "{{/Righe}}{{/nessuno}}");
    QCOMPARE(band, report.renderHtml());
    // Guards against both renderings being empty, which would make the comparison pass trivially.
    QVERIFY(!band.isEmpty());
}

void TestReport::badTemplateIsAnError()
{
    Report report;
    report.setTemplateText("{{#Righe}}no end");
    // An unclosed section makes prepare() throw instead of laying out.
    QVERIFY_THROWS_EXCEPTION(EReportError, report.prepare());
}

void TestReport::jsonKeepsTheExposedOrder()
{
    Report report;
    report.addDataSet(smallTable());
    report.declareVariable("titolo");
    // The JSON holds "datasets" keyed by data set name, each an array of row objects, and
    // "variables" keyed by name.
    const QByteArray json = report.toJson();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject row = doc["datasets"]["Righe"][1].toObject();
    // The null amount stays JSON null rather than becoming 0 or an empty string.
    QCOMPARE(row["Importo"].type(), QJsonValue::Null);
    // Raw numbers, not formatted amounts, are exported.
    QCOMPARE(doc["datasets"]["Righe"][0]["Importo"].toDouble(), 1234.5);
    // A declared variable that getValue never sets is exported as an empty string.
    QCOMPARE(doc["variables"]["titolo"].toString(), QString());
    // Byte positions of the first occurrences show the keys follow the declared column order.
    QVERIFY(json.indexOf("\"Cap\"") < json.indexOf("\"Nome\""));
    QVERIFY(json.indexOf("\"Nome\"") < json.indexOf("\"Importo\""));
}

void TestReport::rtfIsWellFormed()
{
    Report report;
    report.addDataSet(smallTable());
    // The template covers what the writer must translate: a title with a non-ASCII letter and
    // braces, centred bold text, a table with a right-aligned cell, and a forced page break.
    report.setTemplateText("<title>Prova {è}</title><p align=\"center\"><b>Intestazione</b></p>"
                           "<table border=\"1\">{{#Righe}}<tr><td>{{Nome}}</td>"
                           "<td align=\"right\">{{Importo}}</td></tr>{{/Righe}}</table>"
                           "<p style=\"page-break-before: always\">Dopo</p>");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    report.prepare()->writeRtf(buffer);
    const QByteArray rtf = buffer.data();
    QVERIFY(rtf.startsWith("{\\rtf1"));
    int depth = 0;
    for (int i = 0; i < rtf.size(); ++i) {
        // A backslash escapes the next byte, so \{ and \} are skipped and do not change the depth.
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
        // Depth never falls below zero and must end at zero, so every group opened is closed.
        QVERIFY(depth >= 0);
    }
    QCOMPARE(depth, 0);
    // Tokens for centring, bold, table rows and cells, right alignment, page break, the
    // page-number field after "Pagina", the è as an RTF Unicode escape and a formatted amount.
    for (const char* needed : {"\\qc", "\\b Intestazione}", "\\trowd", "\\cell", "\\row",
                               "\\qr", "\\pagebb", "Pagina {\\field", "\\u232?", "1.234,50"})
        QVERIFY2(rtf.contains(needed), needed);
}

void TestReport::attachmentPdfsHoldTheirFigures()
{
    TestStore store;
    TdTabelle& t = store.tables();
    // The attachment reports read their templates from the store's folder, so the shipped
    // templates are copied there first.
    QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/All-51.html"), store.path("All-51.html"));
    QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/All-52.html"), store.path("All-52.html"));
    t.cnOstrel.exec("INSERT INTO tUscite (Id, UEB, Gara, ResAnno1, ResAnno2) VALUES "
                    "(1, '1010100', 0, 1500.25, 700.0)");
    t.cnOstrel.exec("INSERT INTO tEntrate (Id, UEB, ResEliminato, ResAnno1) VALUES "
                    "(1, '1010100', 80.0, 300.0)");
    // Funds rows are given as name/value text pairs.
    storeFunds(t.tFondiVincoli, {{"Punto_a", "10000"}, {"FondoAl", "20000"}});
    Attachments a(&t.cnOstrel);
    a.FormShow();

    Report report;
    // Each button handler fills the Report passed to it; the same Report is filled again for 5/2
    // further down.
    a.bAll51Click(report);
    const auto prepared51 = report.prepare();
    prepared51->writePdf(store.path("a51.pdf"));
    const QString text51 = pdfText(store.path("a51.pdf"));
    // Without pdftotext the whole test is skipped, since every later check reads PDF text.
    if (text51.isNull())
        QSKIP("pdftotext (poppler-utils) cannot be started to read the PDF back");
    for (const char* needed : {"Allegato 5/1", "Parte corrente", "Conto capitale", "2.200,25",
                               "1.900,25", // (3) = (1) - (2)
                               "Fondo pluriennale vincolato al 31 dicembre 2017", "Pagina 1 di 1"})
        QVERIFY2(text51.contains(QString::fromUtf8(needed)), needed);

    // 5/2's figures build on 5/1's, as the comment below traces.
    a.bAll52Click(report);
    report.prepare()->writePdf(store.path("a52.pdf"));
    const QString text52 = pdfText(store.path("a52.pdf"));
    // (h) = 10000 - 80 - 300 + 2200,25 - 1900,25 = 9920; (n) = 9920 - 20000 < 0.
    for (const char* needed : {"Allegato 5/2", "10.000,00", "9.920,00", "-10.080,00",
                               "Se (n) è negativo, tale importo è iscritto tra le spese del"})
        QVERIFY2(text52.contains(QString::fromUtf8(needed)), needed);
    // pdfinfo prints the PDF metadata, so the creator and title written by writePdf can be
    // checked.
    QProcess info;
    info.start("pdfinfo", {store.path("a52.pdf")});
    info.waitForFinished(-1);
    const QString meta = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY(meta.contains("Creator:         Ostrel"));
    QVERIFY(meta.contains("Title:           Allegato 5/2"));
}

void TestReport::detailPdfHoldsTitleAndFigures()
{
    TestStore store;
    TdTabelle& t = store.tables();
    QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/dettaglioU2.html"), store.path("dettaglioU2.html"));
    t.cnOstrel.exec("INSERT INTO tUscite (Id, Anno, Numero, Sub, Cap, Art, UEB, Responsabile, "
                    "Descrizione, ImportoBak, AvLibero, ResAnno1, Causale1) VALUES "
                    "(1, 2014, '77', 0, 120, 1, '1010100', 'D''ANGELO', 'Fornitura', 5000.0, "
                    "1000.0, 4000.0, 'Economia')");
    DetailListing listing(&t.cnOstrel);
    listing.choices.kind = ResidueKind::Expenditure;
    listing.choices.type = 1;
    listing.choices.details = true;
    // Only part of the stored responsible name; the row is still expected in the output.
    listing.choices.responsible = "D'ANG";
    listing.choices.order = DetailChoices::Order::CapArt;
    Report report;
    listing.bbStampaClick(report);
    report.prepare()->writePdf(store.path("d.pdf"));
    const QString text = pdfText(store.path("d.pdf"));
    if (text.isNull())
        QSKIP("pdftotext (poppler-utils) cannot be started to read the PDF back");
    for (const char* needed : {"STAMPA DETTAGLIO USCITE - TUTTI GLI IMPORTI", "5.000,00",
                               "1.000,00", "4.000,00", "Cap/Art. 120/1",
                               "Causale eliminazione: Economia", "Pagina 1 di 1"})
        QVERIFY2(text.contains(QString::fromUtf8(needed)), needed);
}

void TestReport::findGivesThePageOfATableRow()
{
    QList<QVariantList> rows;
    // 300 one-cell rows so the table runs over at least three pages.
    for (int i = 0; i < 300; ++i)
        rows.append({QStringLiteral("RIGA%1").arg(i, 4, 10, QChar('0'))});
    Report report;
    report.addDataSet(ReportDataSet("Righe", {{"Nome", ReportKind::Text}}, rows));
    report.setTemplateText("<p>INIZIO</p><table border=\"1\">{{#Righe}}<tr><td>{{Nome}}</td></tr>{{/Righe}}"
                           "</table><p>FINE</p>");
    const auto prepared = report.prepare();
    const int last = prepared->pageCount() - 1;
    QVERIFY(last >= 2);
    // findPage returns a zero-based page index.
    QCOMPARE(prepared->findPage("INIZIO"), 0);
    QCOMPARE(prepared->findPage("RIGA0000"), 0);
    QCOMPARE(prepared->findPage("RIGA0299"), last);
    QCOMPARE(prepared->findPage("FINE"), last);
    // The second argument is the page to start from; the first row is only on page 0, so the
    // search from page 1 gives -1.
    QCOMPARE(prepared->findPage("RIGA0000", 1), -1);
}

void TestReport::rowsMoveWholeToTheNextPage()
{
    TestStore store;
    // Three lines of description and a detail line a row: pages end
    // between rows, never inside one.
    const Report report = listing(120, 24);
    const auto prepared = report.prepare();
    QVERIFY(prepared->pageCount() >= 3);
    const QString file = store.path("elenco.pdf");
    prepared->writePdf(file);
    // The layout checks run even without pdftotext; only the PDF comparison is skipped, and the
    // QSKIP comes at the end so they are not lost.
    const bool pdfReadable = !pdfText(file).isNull();
    QSet<QString> seen;
    for (int page = 0; page < prepared->pageCount(); ++page) {
        const QStringList lines = prepared->pageText(page);
        // The header is repeated on every page exactly once.
        QCOMPARE(lines.count("TITOLO"), 1);
        QStringList codes;
        for (const QString& line : lines)
            if (line.startsWith("R0"))
                codes.append(line);
        QStringList words = lines.join(' ').split(' ');
        for (const char* word : {"parola0", "parola23"})
            QCOMPARE(words.count(word), codes.size()); // each description whole
        for (const QString& code : codes) {
            QVERIFY2(lines.contains("dettaglio " + code), qPrintable(code));
            // A row on two pages would be seen twice; together with the count of 120 at the end,
            // every row appears on exactly one page.
            QVERIFY(!seen.contains(code));
            seen.insert(code);
        }
        if (!pdfReadable)
            continue;
        // The PDF page holds what was laid out on it, nothing more.
        const QString text = pdfPageText(file, page + 1);
        for (int i = 0; i < 120; ++i) {
            const QString code = QStringLiteral("R%1").arg(i, 4, 10, QChar('0'));
            // A row's detail line is in the PDF page exactly when the layout put the row there.
            QCOMPARE(text.contains("dettaglio " + code), codes.contains(code));
        }
        QVERIFY(text.contains(prepared->footerText(page)));
    }
    QCOMPARE(seen.size(), 120);
    if (!pdfReadable)
        QSKIP("pdftotext (poppler-utils) cannot be started to read the PDF back");
}

void TestReport::rowTallerThanAPageContinuesUnderTheTitles()
{
    QString lines;
    for (int i = 0; i < 150; ++i)
        lines += QStringLiteral("linea%1<br>").arg(i);
    // One extra row of 150 <br>-separated lines, taller than a page, so it must be split.
    Report report = listing(2, 2, "<tr><td>LUNGA</td><td>" + lines + "</td><td>1,00</td></tr>");
    const auto prepared = report.prepare();
    QVERIFY(prepared->pageCount() >= 2);
    QStringList all;
    for (int page = 0; page < prepared->pageCount(); ++page) {
        const QStringList text = prepared->pageText(page);
        // Each page still carries the titles once, even the pages the tall row continues on.
        QCOMPARE(text.count("TITOLO"), 1);
        all += text;
    }
    for (int i = 0; i < 150; ++i)
        QCOMPARE(all.count(QStringLiteral("linea%1").arg(i)), 1);
}

void TestReport::figuresNeverWrap()
{
    TestStore store;
    Report report;
    // The total is -123456789012.34 + 987654321.98 = -122469134690.36.
    report.addDataSet(ReportDataSet("Righe", {{"Nome", ReportKind::Text}, {"Importo", ReportKind::Amount}},
                                    {{"uno", -123456789012.34}, {"due", 987654321.98}}));
    // Columns far too narrow for the figures: they widen, taking the text's room.
    report.setTemplateText("<body style=\"font-size: 8pt\"><table border=\"1\" width=\"40%\"><thead><tr>"
                           "<th width=\"80%\">Nome</th><th width=\"10%\">Importo</th><th nowrap width=\"10%\">Codice</th>"
                           "</tr></thead>{{#Righe}}<tr><td>{{Nome}}</td><td align=\"right\">{{Importo}}</td>"
                           "<td>senza a capo</td></tr>{{/Righe}}<tr><td>Totale</td><td align=\"right\"><b>"
                           "{{Righe_totals.Importo}}</b></td><td></td></tr></table></body>");
    const auto prepared = report.prepare();
    const QStringList text = prepared->pageText(0);
    // Each figure and the nowrap text must come out as one line each, which they would not if
    // wrapped.
    for (const char* figure : {"-123.456.789.012,34", "987.654.321,98", "-122.469.134.690,36", "senza a capo"})
        QVERIFY2(text.contains(figure), figure);
    prepared->writePdf(store.path("cifre.pdf"));
    const QString pdf = pdfText(store.path("cifre.pdf"));
    if (pdf.isNull())
        QSKIP("pdftotext (poppler-utils) cannot be started to read the PDF back");
    // The grand total also reaches the PDF in one piece.
    QVERIFY(pdf.contains("-122.469.134.690,36"));
}

void TestReport::rtfRepeatsTheColumnTitles()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    listing(3, 2).prepare()->writeRtf(buffer);
    const QByteArray rtf = buffer.data();
    // The title row is a header row, repeated by the reader on every page;
    // a row and its detail line are kept together.
    const qsizetype title = rtf.indexOf("TITOLO");
    const qsizetype rowStart = rtf.lastIndexOf("\\trowd", title);
    QVERIFY(rowStart >= 0);
    QVERIFY(rtf.mid(rowStart, title - rowStart).contains("\\trhdr"));
    // Only the title row is a header row.
    QCOMPARE(rtf.count("\\trhdr"), 1);
    const qsizetype row = rtf.lastIndexOf("\\trowd", rtf.indexOf("R0001"));
    // The data row's definition carries keep-with-next within its first bytes, tying it to its
    // detail row.
    QVERIFY(rtf.mid(row, 60).contains("\\trkeepfollow"));
}

void TestReport::cancelLeavesNoFile()
{
    TestStore store;
    const Report report = listing(300, 2);
    // Cancels once a non-reading stage reports 50, well before 300 rows are done.
    CancelAfter early(50);
    QVERIFY_THROWS_EXCEPTION(EAbort, report.prepare(&early));
    // The callback was consulted before the abort.
    QVERIFY(early.calls > 0);

    const auto prepared = report.prepare();
    for (const QString name : {"elenco.pdf", "elenco.rtf"}) {
        // A fresh object each pass, because cancelled() stays true once reached.
        CancelAfter late(2);
        const QString file = store.path(name);
        if (name.endsWith(".pdf"))
            QVERIFY_THROWS_EXCEPTION(EAbort, prepared->writePdf(file, &late));
        else
            QVERIFY_THROWS_EXCEPTION(EAbort, prepared->writeRtf(file, &late));
        // An aborted write leaves no file behind, not even a partial one.
        QVERIFY(!QFile::exists(file));
    }
    // No other file starting with "elenco" is left in the folder either.
    QCOMPARE(QDir(store.path("")).entryList({"elenco*"}, QDir::Files), QStringList());
}

void TestReport::fileNameHoldsNoFolder()
{
    Report report;
    report.setTemplateText("<title>Allegato 5/2 - Risultato: a*b?</title>");
    // '/', ':', '*' and '?' each become '-': "5/2" turns into "5-2", ": " into "- " and "a*b?"
    // into "a-b-", and the extension is appended.
    QCOMPARE(report.prepare()->fileName("pdf"), QString("Allegato 5-2 - Risultato- a-b-.pdf"));
}

void TestReport::countsSubtotalsAndEmptyAmounts()
{
    QList<QVariantList> rows;
    for (int i = 0; i < 1500; ++i)
        rows.append({i < 1200 ? "1010100" : i < 1499 ? "2010100" : "", i < 1499 ? QVariant(1.0) : QVariant(),
                     QStringLiteral("Oggetto %1").arg(i / 1000)});
    ReportDataSet table("Righe", {{"UEB", ReportKind::Text}, {"Importo", ReportKind::Amount},
                                  {"Oggetto", ReportKind::Text}},
                        rows);
    // The third argument names the column whose value describes a group.
    table.setGroupBy({"UEB"}, [](const QVariantList& v) { return "UEB " + v[0].toString(); }, {"Oggetto"});
    // Subtotals group by the UEB's first character, with their own label for an empty UEB.
    table.setSubtotalsBy("UEB", [](const QVariant& v) {
        const QString ueb = v.toString();
        return ueb.isEmpty() ? QStringLiteral("Titolo non indicato") : "Titolo " + ueb.left(1);
    });
    // An empty amount renders as zero, so the inverted Importo section is never taken and that
    // part is empty.
    table.setZeroIfEmpty(true);
    Report report;
    report.addDataSet(table);
    // Counts are read with thousands separators; an amount is always written.
    report.setTemplateText("{{Righe_count}}|{{#Righe_subtotals}}{{label}}={{count}}/{{totals.Importo}};"
                           "{{/Righe_subtotals}}|{{#Righe}}{{#group_start}}[{{label}}: {{description}}]{{/group_start}}"
                           "{{#group_end}}<{{count}}>{{/group_end}}{{/Righe}}|{{#Righe}}{{^Importo}}vuoto{{/Importo}}"
                           "{{/Righe}}|{{#Righe}}{{Importo}},{{/Righe}}");
    const QString html = report.renderHtml();
    const QStringList parts = html.split('|');
    QCOMPARE(parts.size(), 5);
    // Counts use thousands separators: 1500 becomes "1.500".
    QCOMPARE(parts[0], QString("1.500"));
    // The empty-UEB row counts toward its subtotal but adds 0,00.
    QCOMPARE(parts[1], QString("Titolo 1=1.200/1.200,00;Titolo 2=299/299,00;Titolo non indicato=1/0,00;"));
    // The description is the group's first row's Oggetto.
    QCOMPARE(parts[2], QString("[UEB 1010100: Oggetto 0]<1.200>[UEB 2010100: Oggetto 1]<299>[UEB : Oggetto 1]<1>"));
    QCOMPARE(parts[3], QString());
    // The last rows' amounts: 1,00 for row 1498, then 0,00 for the empty row 1499.
    QVERIFY(parts[4].endsWith("1,00,0,00,"));
    // The JSON keeps the empty value empty.
    const QJsonDocument json = QJsonDocument::fromJson(report.toJson());
    QCOMPARE(json["datasets"]["Righe"][1499]["Importo"].type(), QJsonValue::Null);
}

namespace {

// Where each text is drawn on the first page: the texts of data rows stay
// where they are whatever totals follow them.
QList<QRectF> placesOf(const Report& report, const QStringList& texts)
{
    const auto prepared = report.prepare();
    QList<QRectF> out;
    for (const QString& text : texts)
        out += prepared->findOnPage(0, text).value(0);
    return out;
}

} // namespace

void TestReport::totalsDoNotWidenTheColumns()
{
    QList<QVariantList> rows;
    for (int i = 0; i < 40; ++i)
        rows.append({i / 20, 99999.99, QStringLiteral("R%1 testo").arg(i, 2, 10, QChar('0'))});
    // The amounts' column first: where it ends shows how wide it is.
    const auto make = [&](const QString& totals, const QString& groupTotals) {
        Report report;
        ReportDataSet table("Righe", {{"Gruppo", ReportKind::Integer}, {"Importo", ReportKind::Amount},
                                      {"Testo", ReportKind::Text}},
                            rows);
        table.setGroupBy({"Gruppo"});
        report.addDataSet(table);
        report.setTemplateText("<body style=\"font-size: 8pt\"><table border=\"1\" width=\"50%\"><thead><tr>"
                               "<th width=\"18%\">Importo</th><th width=\"82%\">Testo</th></tr></thead>"
                               "{{#Righe}}<tr><td align=\"right\">{{Importo}}</td><td>{{Testo}}</td></tr>"
                               + groupTotals + "{{/Righe}}" + totals + "</table></body>");
        return report;
    };
    const QStringList places = {"R00", "R19", "99.999,99"};
    const QList<QRectF> alone = placesOf(make(QString(), QString()), places);
    const Report withTotals = make("<tr><td align=\"right\"><b>{{Righe_totals.Importo}}</b></td>"
                                   "<td><b>Totale</b></td></tr>",
                                   "{{#group_end}}<tr><td align=\"right\"><b>{{totals.Importo}}</b></td>"
                                   "<td>Totale</td></tr>{{/group_end}}");
    // Adding group and grand totals leaves the data rows' texts exactly where they were, so the
    // columns kept their widths.
    QCOMPARE(placesOf(withTotals, places), alone);
    // The totals are there whole, set smaller within the column.
    const auto prepared = withTotals.prepare();
    QStringList all;
    for (int page = 0; page < prepared->pageCount(); ++page)
        all += prepared->pageText(page);
    // Each group totals 20 * 99999.99 = 1999999.80; the grand total is twice that, 3999999.60.
    QCOMPARE(all.count("1.999.999,80"), 2);
    QVERIFY(all.contains("3.999.999,60"));
    const QRectF figure = prepared->findOnPage(prepared->pageCount() - 1, "3.999.999,60").value(0);
    // The grand total ends no further right than a row's amount and is at most 15% wider, since it
    // is set smaller to fit.
    QVERIFY(figure.right() <= alone[2].right() + 0.01);
    QVERIFY(figure.width() <= alone[2].width() * 1.15);
    // Without data rows the totals widen their column as any figure.
    rows.clear();
    const QRectF wide = placesOf(make("<tr><td align=\"right\">123.456.789.012,00</td><td>Totale</td></tr>",
                                      QString()),
                                 {"123.456.789.012,00"})
                            .value(0);
    // A right edge more than 10 units past the row amounts' shows the column grew.
    QVERIFY(wide.right() > alone[2].right() + 10);
}

void TestReport::totalsAreNeverAloneOnAPage()
{
    // Whatever the number of rows, the last page holds a data row with the
    // totals after it.
    const QString totals = "<tr><td>TOTALE</td><td></td><td align=\"right\">{{Righe_totals.Importo}}</td></tr>"
                           "<tr><td>TOTALE2</td><td></td><td></td></tr>";
    int alone = 0;
    // Row counts from 20 to 60 cover page breaks falling at every point near the end of the table.
    for (int rows = 20; rows <= 60; ++rows) {
        const Report report = listing(rows, 3, totals);
        const auto prepared = report.prepare();
        const QStringList last = prepared->pageText(prepared->pageCount() - 1);
        QVERIFY2(last.contains("TOTALE") && last.contains("TOTALE2"), qPrintable(QString::number(rows)));
        const QString lastRow = QStringLiteral("R%1").arg(rows - 1, 4, 10, QChar('0'));
        QVERIFY2(last.contains(lastRow), qPrintable(lastRow));
        // Where the rows fill their page the totals would start the next.
        const Report bare = listing(rows, 3);
        // With the totals the report needs one more page, yet the last row is not on the page
        // before last: the row moved along with the totals instead of leaving them alone.
        if (bare.prepare()->pageCount() < prepared->pageCount()
            && !prepared->pageText(prepared->pageCount() - 2).contains(lastRow))
            ++alone;
    }
    // At least one count hit that case, so the rule was actually exercised.
    QVERIFY(alone > 0);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    listing(3, 2, totals).prepare()->writeRtf(buffer);
    const QByteArray rtf = buffer.data();
    // In the RTF the last row and the first total are kept with what follows.
    for (const char* kept : {"dettaglio R0002", "TOTALE}"}) {
        const qsizetype row = rtf.lastIndexOf("\\trowd", rtf.indexOf(kept));
        QVERIFY2(rtf.mid(row, 60).contains("\\trkeepfollow"), kept);
    }
    const qsizetype lastTotal = rtf.lastIndexOf("\\trowd", rtf.indexOf("TOTALE2"));
    // The last total has nothing to follow, so it carries no keep flag.
    QVERIFY(!rtf.mid(lastTotal, 60).contains("\\trkeepfollow"));
}

void TestReport::rtfHasATableAPage()
{
    // An extra row with two empty cells, used for the empty-cell checks at the end.
    const Report report = listing(120, 24, "<tr><td></td><td>vuote</td><td></td></tr>");
    const auto prepared = report.prepare();
    const int pages = prepared->pageCount();
    QVERIFY(pages >= 3);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    prepared->writeRtf(buffer);
    const QByteArray rtf = buffer.data();
    // Every page starts a table of its own with the column titles, where the
    // report's own page starts.
    QCOMPARE(rtf.count("TITOLO"), pages);
    // One page break before each page after the first.
    QCOMPARE(rtf.count("\\pagebb"), pages - 1);
    for (int page = 1; page < pages; ++page) {
        QString first;
        // The page's first row code locates where that page's table starts in the RTF.
        for (const QString& line : prepared->pageText(page))
            if (first.isEmpty() && line.startsWith("R0"))
                first = line;
        const qsizetype at = rtf.indexOf(first.toUtf8());
        const qsizetype titles = rtf.lastIndexOf("TITOLO", at);
        // The page break falls after the last row of the previous page, so it separates two
        // tables.
        QVERIFY(rtf.lastIndexOf("\\pagebb", at) > rtf.lastIndexOf("R0", titles));
        // Between the titles and the first row only that row's definition appears: the title row
        // leads the new table.
        QVERIFY(rtf.mid(titles, at - titles).count("\\trowd") == 1);
    }
    // A cell without text is as high as the row's text (9 pt).
    QVERIFY(!rtf.contains("\\pard\\intbl \\cell"));
    // \fs counts half points, so fs18 is the 9 pt of the template's body.
    QVERIFY(rtf.contains("\\pard\\plain\\intbl\\fs18\\ql \\cell"));
}

void TestReport::rtfOpensInLibreOffice()
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed: scripts/install-deps installs it");
    TestStore store;
    const Report report = listing(150, 12);
    const auto prepared = report.prepare();
    prepared->writeRtf(store.path("elenco.rtf"));
    QProcess convert;
    convert.setWorkingDirectory(store.path(""));
    // A profile of its own: another LibreOffice running does not take the job.
    convert.start(soffice, {"-env:UserInstallation=file://" + store.path("profilo"), "--headless",
                            "--convert-to", "pdf", "--outdir", store.path(""), store.path("elenco.rtf")});
    // Allows the conversion up to two minutes.
    QVERIFY(convert.waitForFinished(120000));
    const QString text = pdfText(store.path("elenco.pdf"));
    if (text.isNull())
        QSKIP("pdftotext (poppler-utils) cannot be started to read the PDF back");
    // pdftotext separates pages with a form feed.
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    // LibreOffice must break pages where the report did: the same count, titles on each, and the
    // last row on the last page.
    QCOMPARE(pages.size(), prepared->pageCount());
    for (const QString& page : pages)
        QVERIFY2(page.contains("TITOLO"), qPrintable(page.left(200)));
    QVERIFY(pages.constLast().contains("R0149"));
}

void TestReport::findCrossesWrappedLines()
{
    const Report report = listing(3, 24);
    const auto prepared = report.prepare();
    int across = 0;
    for (int w = 0; w + 1 < 24; ++w) {
        // The capitalised word must still be found, so the search ignores case.
        const QString pair = QStringLiteral("PAROLA%1 parola%2").arg(w).arg(w + 1);
        const QList<QRectF> found = prepared->findOnPage(0, pair);
        QCOMPARE(found.isEmpty(), false);
        QCOMPARE(prepared->findPage(pair), 0);
        // Otherwise each of the three rows has the pair on one line.
        if (found.size() == 6) // one rectangle a line, for each of the three rows
            ++across;
        else
            QCOMPARE(found.size(), 3);
    }
    // At least one pair fell across a line wrap, so the cross-line search was exercised.
    QVERIFY(across > 0);
    // The last description word and the detail line sit in different cells, so the search does not
    // join them.
    QCOMPARE(prepared->findPage("parola23 dettaglio"), -1);
}

void TestReport::numberIsKeptWithItsN_data()
{
    QTest::addColumn<QString>("text");
    // Each row places an abbreviation for "number" before its figure.
    QTest::newRow("n.") << "Stato d'avanzamento lavori n. 198 del 2005";
    QTest::newRow("N.") << "Fattura N. 45 e N. 46";
    QTest::newRow("nr.") << "Determina nr. 1234 del servizio";
    QTest::newRow("n°") << "Impegno n\u00b0 77 per lavori";
}

void TestReport::numberIsKeptWithItsN()
{
    QFETCH(QString, text);
    // Fonts interns a style into an id that the paragraph's spans refer to; here one 7 pt span
    // covers the whole text.
    layout::Fonts fonts;
    layout::Paragraph p;
    p.text = text;
    layout::TextStyle style;
    style.size = 7;
    p.spans = {{fonts.intern(style), 0, text.size()}};
    int broken = 0;
    // At every width the number stays on the line of its "n.".
    for (qreal width = 20; width < 200; width += 1) {
        const QList<layout::Line> lines = layout::breakLines(p, width, fonts);
        for (const layout::Line& line : lines) {
            const layout::Piece& last = line.pieces.constLast();
            // The text up to the end of the line's last piece.
            const QString end = text.left(last.start + last.length);
            // A line may not end with the abbreviation standing alone after a space or at the
            // start.
            QVERIFY2(!QRegularExpression("(^|\\s)(n\\.|N\\.|nr\\.|n\u00b0)$").match(end).hasMatch(),
                     qPrintable(QStringLiteral("%1 at %2").arg(end).arg(width)));
        }
        broken += lines.size() > 1;
    }
    // Some widths did wrap, so the check above saw real breaks.
    QVERIFY(broken > 0);
    // The space after the first abbreviation is no break point: in "Fattura N. 45" the match is at
    // index 8 and the space found after it is at index 10.
    QVERIFY(!layout::mayBreakAt(text, text.indexOf(' ', text.indexOf(QRegularExpression("(n|N|nr)[.\u00b0]")))));
}

// Creates the application and runs every slot of TestReport; the moc include is needed because the
// Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
