/*
 * Writes each report spreadsheet (the detail listing, attachments 5/1 and 5/2, and the checks)
 * from a seeded test store. It reads the .xlsx back through Sheet and compares cells, number
 * formats, formulas and sheet XML with the figures the same objects give for the printed report.
 * init builds a fresh TestStore before every test, with five expenditures and three revenues
 * chosen to reach edge cases, and cleanup drops it, so no test sees another's rows or files. The
 * listing test walks the report's JSON rows in order alongside the sheet's rows, adding amounts
 * per title and overall to check the total rows. When soffice is on the path,
 * recalculatedByLibreOffice converts each sheet to CSV and compares every formula cell's stored
 * value with LibreOffice's result, in cents.
 */
#include "SheetReadBack.h"
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/platform/Errors.h"
#include "core/xlsx/XlsxReader.h"
#include "reportengine/Report.h"
#include "reports/Attachments.h"
#include "reports/Checks.h"
#include "reports/DetailListing.h"
#include "reports/ReportSheets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <cmath>

using namespace ostrel;

namespace {

const QDate kDate(2015, 4, 30);
// 30/04/2015 as a spreadsheet counts days.
const qint64 kDateSerial = 42124;

// The rows of a CSV file as LibreOffice writes it: "," between fields,
// quotes around those that need them, doubled inside.
QList<QStringList> csvRows(const QString& text)
{
    // Starts with one row holding one empty field, so text without a newline gives one row, and a
    // trailing newline leaves a last row with one empty field. For example, a,"b""c" followed by a
    // newline gives [["a", "b\"c"], [""]].
    QList<QStringList> rows{{QString()}};
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote adds one quote and skips the second; a single quote
            // ends the quoting. Commas and newlines inside quotes stay in the field.
            if (ch == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                rows.last().last() += text[++i];
            else if (ch == u'"')
                quoted = false;
            else
                rows.last().last() += ch;
        } else if (ch == u'"') {
            // A quote outside quotes starts quoting wherever it falls, not only at the start of a
            // field.
            quoted = true;
        } else if (ch == u',') {
            rows.last().append(QString());
        } else if (ch == u'\n') {
            // Only a newline outside quotes starts a new row.
            rows.append({QString()});
        } else if (ch != u'\r') {
            // A carriage return outside quotes is dropped, so CRLF line ends split rows the same
            // way a bare newline does.
            rows.last().last() += ch;
        }
    }
    return rows;
}

// Takes datasets[dataset] from the report's JSON. A missing key at any level yields an empty
// array, which the listing test then treats as a listing with no rows.
QJsonArray jsonRows(const QByteArray& json, const QString& dataset)
{
    return QJsonDocument::fromJson(json).object()[QStringLiteral("datasets")].toObject()[dataset].toArray();
}

// The sum of fields of a JSON row in cents; an empty field counts 0.
qint64 sumOf(const QJsonObject& row, const QStringList& fields)
{
    qint64 sum = 0;
    for (const QString& f : fields)
        sum += cents(row[f].toDouble());
    return sum;
}

} // namespace

// Each private slot is a Qt Test case; init and cleanup run around every one of them.
class TestReportSheets : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listing_data();
    void listing();
    void attachment51();
    void attachment52();
    void checks();
    void cancelledLeavesTheFile();
    void recalculatedByLibreOffice_data();
    void recalculatedByLibreOffice();

private:
    // Writes one of four sheets to "<which>.xlsx" and returns its path. Any name other than
    // listing, all51 or all52 writes the checks.
    QString write(const QString& which);
    // Rebuilt by init and reset by cleanup, so each test starts from the same rows.
    std::unique_ptr<TestStore> m_store;
};

void TestReportSheets::init()
{
    m_store = std::make_unique<TestStore>();
    // All rows go into cnOstrel, the store every writer and report below reads.
    LocalStore& db = m_store->tables().cnOstrel;
    // Expenditures: two chapters of title 1, one of title 2 with a gara, an
    // empty UEB (no title), a remainder still to assign, a null amount.
    const QString u = "INSERT INTO tUscite (Id, Anno, Numero, Sub, Cap, Art, Oggetto, UEB, Responsabile, "
                      "Descrizione, ImportoBak, AvLibero, AvVincolato, ResAnno1, FlCop1, ResAnno2, FlCop2, "
                      "ResAnno3, FlCop3, ResOltre, FlCopOltre, ResMantenuto, Causale1, Causale2, Causale3, Gara) "
                      "VALUES ";
    // Fully assigned: 1000 = 100 free + 200 + 50 reimputed + 650 kept. The NULL AvVincolato must
    // print as a blank cell.
    db.exec(u + "(1, 2013, '7', 0, 1002, 1, 'Stipendi', '1010101', 'ROSSI', 'Acconto', 1000.0, 100.0, "
                "NULL, "
                "200.0, 1, 50.0, 0, NULL, 0, NULL, 0, 650.0, 'Economia', 'Esigibile 2015', 'Dovuto', 0)");
    // Leaves 100 to assign: 500.5 - 0.5 - 100 - 300 = 100.5 - 0.5 = 100.
    db.exec(u + "(2, 2014, '12A', 1, 1002, 1, 'Stipendi', '1010101', 'BIANCHI', 'Fattura', 500.5, "
                "NULL, 0.5, "
                "NULL, 0, NULL, 0, NULL, 0, 100.0, 1, 300.0, '', '', '', 0)");
    // The description holds double quotes, and the seven-digit amount, all reimputed to the third
    // year, tests thousands grouping.
    db.exec(u + "(3, 2012, '101', 0, 2050, 2, 'Mutui', '2010101', 'ROSSI', 'Mutuo \"B\"', "
                "1234567.89, NULL, "
                "NULL, NULL, 0, NULL, 0, 1234567.89, 1, NULL, 0, NULL, 'x', 'y', 'z', 0)");
    // The empty UEB must end up under "Titolo non indicato". Every amount but the original one is
    // NULL.
    db.exec(u + "(4, 2011, '5', 0, 3000, 1, 'Varie', '', 'VERDI', 'Senza UEB', 10.0, NULL, NULL, "
                "NULL, 0, NULL, "
                "0, NULL, 0, NULL, 0, NULL, '', '', '', 0)");
    // This is the only row with Gara = 1. It shares Cap 2050 with row 3, so a Cap/Art. group holds
    // two rows.
    db.exec(u + "(5, 2014, '8', 0, 2050, 2, 'Mutui', '2020202', 'VERDI', 'Gara', 300.0, NULL, "
                "NULL, 300.0, 0, "
                "NULL, 0, NULL, 0, NULL, 0, NULL, '', 'Gara indetta', '', 1)");
    const QString e = "INSERT INTO tEntrate (Id, Anno, Numero, Sub, Cap, Art, Oggetto, UEB, Responsabile, "
                      "Descrizione, ImportoBak, ResEliminato, ResAnno1, ResAnno2, ResMantenuto, Causale1, "
                      "Causale2, "
                      "Causale3) VALUES ";
    // 800 = 100 eliminated + 50 reimputed + 650 kept.
    db.exec(e + "(1, 2013, '3', 0, 101, 1, 'Tributi', '1010100', 'ROSSI', 'Tributi', 800.0, 100.0, "
                "50.0, NULL, "
                "650.0, 'Insussistente', 'Esigibile', 'Dovuto')");
    // The whole 250.25 is reimputed to the second year.
    db.exec(e + "(2, 2014, '9', 0, 201, 1, 'Trasferimenti', '2010100', 'NERI', 'Trasferimenti', "
                "250.25, NULL, "
                "NULL, 250.25, NULL, '', 'Esigibile', '')");
    // Only the original amount is set, so every split column is blank for this revenue.
    db.exec(e + "(3, 2010, '4', 0, 401, 1, 'Alienazioni', '4010100', 'NERI', 'Alienazione', 99.99, "
                "NULL, NULL, "
                "NULL, NULL, '', '', '')");
    Attachments attachments(&db);
    // Supplies the authority name checked in A1 of every listing and attachment, and the
    // deliberation reference shown on attachment 5/1.
    storeAuthority(attachments.tEnte, QStringLiteral("Comune di Prova"), QStringLiteral("n. 12 del 30/04/2015"));
    // The amounts are stored as strings with a decimal comma. attachment52 reads FondoCredito and
    // VincoloLeggi back through figures().
    storeFunds(m_store->tables().tFondiVincoli,
               {{"Punto_a", "5000,00"}, {"FondoCredito", "120,50"}, {"VincoloLeggi", "2000000,00"}});
}

void TestReportSheets::cleanup()
{
    m_store.reset();
}

void TestReportSheets::listing_data()
{
    // The kind code U or E, the type 0 or 1, then the order, details, amounts filter, reimputed
    // filter and year filter, each taken by DetailChoices.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("details");
    QTest::addColumn<int>("amounts");
    QTest::addColumn<int>("reimputed");
    QTest::addColumn<QString>("year");
    using O = DetailChoices::Order;
    using A = DetailChoices::Amounts;
    using R = DetailChoices::Reimputed;
    // Together the rows cover every order, both kinds and both types, each amounts and reimputed
    // filter, and details on and off.
    QTest::newRow("uscite tipo 1 per anno")
        << "U" << 0 << int(O::AnnoNumero) << false << int(A::Tutti) << int(R::Tutti) << "";
    QTest::newRow("uscite tipo 2 per Cap/Art., con dettagli")
        << "U" << 1 << int(O::CapArt) << true << int(A::Tutti) << int(R::Tutti) << "";
    QTest::newRow("uscite tipo 1 per UEB, solo eliminati")
        << "U" << 0 << int(O::Ueb) << false << int(A::SoloEliminati) << int(R::Tutti) << "";
    QTest::newRow("uscite tipo 2 per responsabile, coperti da fondo")
        << "U" << 1 << int(O::Responsabile) << false << int(A::Tutti) << int(R::Coperti) << "";
    QTest::newRow("entrate tipo 1 per Cap/Art.")
        << "E" << 0 << int(O::CapArt) << false << int(A::Tutti) << int(R::Tutti) << "";
    QTest::newRow("entrate tipo 2 per anno, senza eliminati")
        << "E" << 1 << int(O::AnnoNumero) << true << int(A::SenzaEliminati) << int(R::Tutti) << "";
    // No residue is from 1999, so the listing is empty. The row loops then do nothing and only the
    // frame and grand total are checked.
    QTest::newRow("nessun residuo") << "U" << 0 << int(O::CapArt) << false << int(A::Tutti) << int(R::Tutti) << "1999";
}

void TestReportSheets::listing()
{
    QFETCH(QString, kind);
    QFETCH(int, type);
    QFETCH(int, order);
    QFETCH(bool, details);
    QFETCH(int, amounts);
    QFETCH(int, reimputed);
    QFETCH(QString, year);
    DetailListing listing(&m_store->tables().cnOstrel);
    DetailChoices& c = listing.choices;
    c.kind = *ResidueKind::fromCode(kind);
    c.type = type;
    c.order = DetailChoices::Order(order);
    c.details = details;
    c.amounts = DetailChoices::Amounts(amounts);
    c.reimputed = DetailChoices::Reimputed(reimputed);
    c.year = year;
    const QString path = m_store->path(QStringLiteral("dettaglio.xlsx"));
    // No progress object; kDate is the print date that appears under the signature.
    ReportSheets::writeListing(listing, path, nullptr, kDate);
    // The JSON of the same listing: what the PDF prints.
    Report report;
    // bbStampaClick fills the Report the PDF prints from, so the sheet is held to the same rows in
    // the same order.
    listing.bbStampaClick(report);
    const QJsonArray expected = jsonRows(report.toJson(), c.kind.detailDataSet());

    const Sheet sheet(path);
    // Assumed layout: authority on row 0, title on row 1, criteria on row 3, and the column header
    // on row 4.
    QCOMPARE(sheet.text(0, 0), QStringLiteral("Comune di Prova"));
    QVERIFY(
        sheet.text(1, 0).startsWith(c.kind.isRevenue() ? "Elenco dei residui attivi" : "Elenco dei residui passivi"));
    QVERIFY2(sheet.text(3, 0).contains(DetailListing::criteria(c)), qPrintable(sheet.text(3, 0)));
    const int header = sheet.find(0, QStringLiteral("Anno"));
    // Row index 4 is spreadsheet row 5, which the freeze, the autoFilter A5 and the $5:$5 print
    // titles checked at the end rely on.
    QCOMPARE(header, 4);
    const QStringList titles = sheet.header(header);
    // The last column holds the title part, which is checked on each data row.
    QCOMPARE(titles.last(), QStringLiteral("Titolo"));
    // A UEB column appears only with type 1, and a reason column only with details.
    QCOMPARE(titles.contains(QStringLiteral("UEB")), type == 1);
    QCOMPARE(titles.contains(QStringLiteral("Causale reimputazione")), details);

    // What each amount column adds up, as the templates print it.
    const bool revenues = c.kind.isRevenue();
    // For revenues, "Eliminato" is ResEliminato alone; for expenditures, it is the sum of the four
    // Av fields.
    const QStringList eliminated =
        revenues ? QStringList{"ResEliminato"} : QStringList{"AvLibero", "AvAccantonato", "AvVincolato", "AvDestinato"};
    // Maps each amount column title to the JSON fields it adds up. Titles not listed, such as Anno
    // or Descrizione, are not amount columns.
    const QHash<QString, QStringList> fields = {
        {"Residuo originario", {"ImportoBak"}},
        {"Eliminato", eliminated},
        {"Reimputato", {"ResAnno1", "ResAnno2", "ResAnno3", "ResOltre"}},
        {"Libero", {"AvLibero"}},
        {"Accanton.", {"AvAccantonato"}},
        {"Vincolato", {"AvVincolato"}},
        {"Destinato", {"AvDestinato"}},
        {"Reimp. 2015", {"ResAnno1"}},
        {"Reimp. 2016", {"ResAnno2"}},
        {"Reimp. 2017", {"ResAnno3"}},
        {"Reimp. Oltre", {"ResOltre"}},
        {"Mantenuto", {"ResMantenuto"}},
        {"Da assegnare", {"DaAssegnare"}},
    };
    QList<int> amountColumns;
    for (qsizetype col = 0; col < titles.size(); ++col)
        if (fields.contains(titles[col]))
            amountColumns.append(int(col));
    // Type 0 has five amount columns. Type 1 adds the split columns, giving eight for revenues and
    // eleven for expenditures.
    QCOMPARE(amountColumns.size(), type == 0 ? 5 : revenues ? 8 : 11);

    // Data rows (a year in the first cell) in the listing's order, each as
    // its JSON row; group headings and totals between them.
    int row = header + 1;
    QList<int> dataRows;
    QStringList groupLabels;
    QMap<QString, QList<qint64>> byTitle;
    // Sized to every column so a column index can address it directly; only the amount columns are
    // ever added to.
    QList<qint64> grand(titles.size(), 0);
    for (const QJsonValue& value : expected) {
        const QJsonObject json = value.toObject();
        // Rows without a number in the first cell are group headings or totals. Headings are
        // collected and "Totale" rows are not. The check fails if the sheet runs out of rows
        // before this JSON row is found.
        while (!sheet.isNumber(row, 0)) {
            QVERIFY2(sheet.rows.contains(row),
                     qPrintable(QStringLiteral("no data row for %1").arg(json["Id"].toInt())));
            if (!sheet.text(row, 0).startsWith(u"Totale"))
                groupLabels.append(sheet.text(row, 0));
            ++row;
        }
        QCOMPARE(sheet.text(row, 0).toInt(), json["Anno"].toInt());
        // The sheet carries the number trimmed, so the JSON value is trimmed before comparing.
        QCOMPARE(sheet.text(row, 1), json["Numero"].toString().trimmed());
        QCOMPARE(sheet.text(row, 2).toInt(), json["Sub"].toInt());
        QCOMPARE(sheet.text(row, 3).toInt(), json["Cap"].toInt());
        QCOMPARE(sheet.text(row, 4).toInt(), json["Art"].toInt());
        QCOMPARE(sheet.text(row, titles.indexOf("Descrizione")), json["Descrizione"].toString());
        // The title is the first character of the UEB, so '1010101' gives "Titolo 1", and row 4's
        // empty UEB gives "Titolo non indicato".
        const QString title = json["UEB"].toString().trimmed().left(1);
        const QString part = title.isEmpty() ? QStringLiteral("Titolo non indicato") : "Titolo " + title;
        QCOMPARE(sheet.text(row, int(titles.size()) - 1), part);
        QList<qint64>& partSums = byTitle[part];
        // A new map entry starts empty; resizing zero-fills one slot per column.
        partSums.resize(titles.size());
        for (int col : amountColumns) {
            const QStringList names = fields[titles[col]];
            // One field printed blank when empty; several added up, as {{#calc}} does.
            const bool blank = names.size() == 1 && json[names.first()].isNull();
            QCOMPARE(sheet.amount(row, col), blank ? -1 : sumOf(json, names));
            if (!blank)
                QCOMPARE(sheet.format(row, col), QStringLiteral("#,##0.00"));
            // The totals add the sum even for blank cells, with nulls counting 0.
            partSums[col] += sumOf(json, names);
            grand[col] += sumOf(json, names);
        }
        // Records the row so the end of the autoFilter range can be worked out.
        dataRows.append(row++);
    }

    // The groups of the order chosen, as the report labels them.
    QStringList expectedGroups;
    QString previous;
    for (const QJsonValue& value : expected) {
        const QJsonObject json = value.toObject();
        QString label;
        // Ordering by year and number gives no label, so no group heading is expected.
        switch (c.order) {
        case DetailChoices::Order::AnnoNumero:
            break;
        case DetailChoices::Order::CapArt:
            // Row 1, for example, gives "Cap/Art. 1002/1 — Stipendi".
            label = QStringLiteral("Cap/Art. %1/%2 \u2014 %3")
                        .arg(json["Cap"].toInt())
                        .arg(json["Art"].toInt())
                        .arg(json["Oggetto"].toString());
            break;
        case DetailChoices::Order::Ueb:
            label = "UEB " + json["UEB"].toString();
            break;
        case DetailChoices::Order::Responsabile:
            label = "Responsabile: " + json["Responsabile"].toString();
            break;
        }
        // A heading is expected only where the label changes from the previous row, once per run
        // of equal labels.
        if (!label.isEmpty() && label != previous)
            expectedGroups.append(label);
        previous = label;
    }
    QCOMPARE(groupLabels, expectedGroups);

    // The totals by title and the grand total carry what the rows add up to.
    for (auto it = byTitle.cbegin(); it != byTitle.cend(); ++it) {
        // Searches after the last data row for a total of each title met, such as "Totale Titolo 1
        // (", and checks it against the rows' sums.
        const int at = sheet.findStarting(0, "Totale " + it.key() + " (", row);
        QVERIFY2(at > 0, qPrintable(it.key()));
        for (int col : amountColumns)
            QCOMPARE(sheet.amount(at, col), it.value()[col]);
    }
    const int total = sheet.findStarting(0, QStringLiteral("Totale generale ("), row);
    QVERIFY(total > 0);
    // The grand total label counts every JSON row, such as "(3 residui)" for the three revenues.
    QVERIFY(sheet.text(total, 0).contains(QStringLiteral("(%1 residui)").arg(expected.size())));
    for (int col : amountColumns) {
        QCOMPARE(sheet.amount(total, col), grand[col]);
        QCOMPARE(sheet.format(total, col), QStringLiteral("#,##0.00"));
        QCOMPARE(sheet.isNumber(total, col), true);
    }
    // The count must not be negative, and must be at least one whenever the listing has rows.
    const int formulas = checkFormulas(sheet);
    QVERIFY(formulas >= 0);
    if (!expected.isEmpty())
        QVERIFY(formulas > 0);

    // The date of the print is a date.
    const int signature = sheet.findStarting(titles.indexOf("Descrizione"), QStringLiteral("Luogo e data"));
    QVERIFY(signature > total);
    const int dateColumn = titles.indexOf("Descrizione") + 1;
    QCOMPARE(sheet.text(signature, dateColumn).toLongLong(), kDateSerial);
    QCOMPARE(sheet.format(signature, dateColumn), QStringLiteral("dd/mm/yyyy"));

    // Header frozen and repeated, the filter over the list's rows (groups
    // included, the totals after it not), landscape, fit to the width.
    const QByteArray lastColumn(1, char('A' + titles.size() - 1));
    // This is the 0-based last row of the list, one past the last data row when the listing is
    // grouped. With no rows it is header + 1, so the range ends at spreadsheet row 6.
    const int listEnd =
        dataRows.isEmpty() ? header + 1 : dataRows.last() + (c.order == DetailChoices::Order::AnnoNumero ? 0 : 1);
    // The range rows are 1-based, which is why one is added to listEnd.
    QVERIFY2(sheet.xml.contains("<autoFilter ref=\"A5:" + lastColumn + QByteArray::number(listEnd + 1) + "\"/>"),
             sheet.xml.left(1500).constData());
    // Freezes the five top rows, the header row included.
    QVERIFY(sheet.xml.contains("ySplit=\"5\""));
    QVERIFY(sheet.xml.contains("state=\"frozen\""));
    QVERIFY(sheet.xml.contains("orientation=\"landscape\""));
    QVERIFY(sheet.xml.contains("fitToHeight=\"0\""));
    // The defined name with $5:$5 repeats the header row on every printed page.
    QVERIFY(sheet.workbook.contains("_xlnm.Print_Titles"));
    QVERIFY(sheet.workbook.contains("!$5:$5"));
}

void TestReportSheets::attachment51()
{
    Attachments attachments(&m_store->tables().cnOstrel);
    // FormShow runs before writing and before figures() are read, in every attachment test here.
    attachments.FormShow();
    const QString path = m_store->path(QStringLiteral("5-1.xlsx"));
    ReportSheets::writeAttachment51(attachments, path, kDate);
    const AttachmentFigures figures = attachments.figures();
    const Sheet sheet(path);
    QCOMPARE(sheet.text(0, 0), QStringLiteral("Comune di Prova"));
    QCOMPARE(sheet.text(0, 3), QStringLiteral("Allegato 5/1"));
    QCOMPARE(sheet.text(1, 3), QStringLiteral("alla deliberazione n. 12 del 30/04/2015"));
    // Every row of the attachment, in its order, with both columns' figures.
    const QStringList marks = {"(1)",  "(a)",  "(2)",  "(3)",  "(4)",  "(b)",  "(5)",  "(6)",  "(7)",
                               "(8)",  "(9)",  "(c)",  "(10)", "(11)", "(12)", "(13)", "(14)", "(d)",
                               "(15)", "(16)", "(17)", "(18)", "(e)",  "(19)", "(20)"};
    // Two marks have field names not derived from the mark. The others drop the parentheses, so
    // "(a)" reads PC_a and CC_a.
    const QHash<QString, QString> names = {{"(18)", "UU_Oltre"}, {"(19)", "EE_Oltre"}};
    // The 25 marks must fill consecutive rows starting at "(1)".
    int row = sheet.find(0, QStringLiteral("(1)"));
    QVERIFY(row > 0);
    for (const QString& mark : marks) {
        QCOMPARE(sheet.text(row, 0), mark);
        const QString name = names.value(mark, mark.mid(1).chopped(1));
        // Column 2 carries the PC_ figure and column 3 the CC_ figure, both compared in cents.
        QCOMPARE(sheet.amount(row, 2), cents(figures.value("PC_" + name)));
        QCOMPARE(sheet.amount(row, 3), cents(figures.value("CC_" + name)));
        QCOMPARE(sheet.format(row, 2), QStringLiteral("#,##0.00"));
        ++row;
    }
    // The derived rows are formulas of the rows above.
    QCOMPARE(sheet.cell(sheet.find(0, "(3)"), 2)->formula.left(4), QStringLiteral("MAX("));
    // The sheet must hold exactly 22 formula cells, each checked by checkFormulas.
    QCOMPARE(checkFormulas(sheet), 22);
}

void TestReportSheets::attachment52()
{
    Attachments attachments(&m_store->tables().cnOstrel);
    attachments.FormShow();
    const QString path = m_store->path(QStringLiteral("5-2.xlsx"));
    ReportSheets::writeAttachment52(attachments, path, kDate);
    const AttachmentFigures figures = attachments.figures();
    const Sheet sheet(path);
    // Twelve points, marked in column 0, each with its amount in column 3.
    const QList<std::pair<QString, QString>> rows = {{"(a)", "Punto_a"}, {"(b)", "Punto_b"}, {"(c)", "Punto_c"},
                                                     {"(d)", "Punto_d"}, {"(e)", "Punto_e"}, {"(f)", "Punto_f"},
                                                     {"(g)", "Punto_g"}, {"(h)", "Punto_h"}, {"(i)", "Punto_i"},
                                                     {"(l)", "Punto_l"}, {"(m)", "Punto_m"}, {"(n)", "Punto_n"}};
    for (const auto& [mark, name] : rows) {
        const int at = sheet.find(0, mark);
        QVERIFY2(at > 0, qPrintable(mark));
        QCOMPARE(sheet.amount(at, 3), cents(figures.value(name)));
    }
    // The three fund rows are found by their label in column 1, again with the amount in column 3.
    for (const auto& [label, name] :
         QList<std::pair<QString, QString>>{{"Fondo crediti di dubbia e difficile esazione", "FondoCredito"},
                                            {"Fondo al 31/12/2014", "FondoAl"},
                                            {"Vincoli derivanti da leggi e dai principi contabili", "VincoloLeggi"}}) {
        const int at = sheet.find(1, label);
        QVERIFY2(at > 0, qPrintable(label));
        QCOMPARE(sheet.amount(at, 3), cents(figures.value(name)));
    }
    // The (b) row carries a minus sign written as U+2212 in column 2.
    QCOMPARE(sheet.text(sheet.find(0, "(b)"), 2), QStringLiteral("(\u2212)"));
    QVERIFY(sheet.cell(sheet.find(0, "(i)"), 3)->formula.startsWith(QStringLiteral("SUM(")));
    QVERIFY(sheet.cell(sheet.find(0, "(l)"), 3)->formula.startsWith(QStringLiteral("SUM(")));
    QCOMPARE(checkFormulas(sheet), 4);
    // (n) is negative here: the sentence on the deficit is there.
    QVERIFY(figures.value(QStringLiteral("Punto_n")) < 0);
    QVERIFY(sheet.findStarting(1, QStringLiteral("Se (n) è negativo")) > 0);
}

void TestReportSheets::checks()
{
    // The checks run on the seeded store; their order fixes both the summary rows and the list
    // numbers.
    const QList<Checks::Check> checks = Checks::run(m_store->tables().cnOstrel);
    const QString path = m_store->path(QStringLiteral("verifiche.xlsx"));
    ReportSheets::writeChecks(checks, path, nullptr, kDate);
    const Sheet sheet(path);
    QCOMPARE(sheet.text(0, 0), QStringLiteral("Verifiche prima della firma degli allegati 5/1 e 5/2"));
    // The summary: findings and amount of each check.
    int row = sheet.find(0, QStringLiteral("Verifica")) + 1;
    for (const Checks::Check& check : checks) {
        QCOMPARE(sheet.text(row, 4).toInt(), check.count);
        QCOMPARE(sheet.amount(row, 5), cents(check.total));
        ++row;
    }
    // Each list: its rows as the check gives them, under its column titles.
    for (qsizetype i = 0; i < checks.size(); ++i) {
        const Checks::Check& check = checks[i];
        if (check.rows.isEmpty())
            continue;
        // A check whose first column is named "table" lists residues, which sit under an "Anno"
        // header. For other checks, the text two rows below the list title serves as the header to
        // find.
        const bool residues = check.columns.first().name == u"table";
        // List titles are numbered from 1 in run order and are looked for only after the summary.
        int at = sheet.findStarting(0, QStringLiteral("%1. ").arg(i + 1), row);
        QVERIFY2(at > 0, qPrintable(check.code));
        at = sheet.find(0, residues ? QStringLiteral("Anno") : sheet.text(at + 2, 0), at) + 1;
        for (const QVariantList& values : check.rows) {
            // For residues, skips to the next row with a number in column 0. For other lists,
            // skips to a row where column 1 is non-empty or numeric.
            while (residues ? !sheet.isNumber(at, 0) : sheet.text(at, 1).isEmpty() && !sheet.isNumber(at, 1))
                ++at;
            if (residues) {
                // Values 2, 3 and 5 of a residue row are the year, the number and the text in
                // column 3.
                QCOMPARE(sheet.text(at, 0).toInt(), values[2].toInt());
                QCOMPARE(sheet.text(at, 1), values[3].toString());
                QCOMPARE(sheet.text(at, 3), values[5].toString());
            } else {
                // Other lists show their first value in column 0, or their second when the first
                // column is named "Colonna".
                QCOMPARE(sheet.text(at, 0), values[check.columns.first().name == u"Colonna" ? 1 : 0].toString());
            }
            ++at;
        }
    }
    QVERIFY(checkFormulas(sheet) > 0);
    // The filter is on the first list of residues with rows.
    QVERIFY(sheet.xml.contains("<autoFilter ref=\"A"));
}

void TestReportSheets::cancelledLeavesTheFile()
{
    // Reports cancellation at its first poll and ignores progress, so writeListing must stop with
    // EAbort.
    struct Cancelling : ReportProgress {
        void advance(Stage, qint64, qint64) override {}
        bool cancelled() override { return true; }
    } progress;
    const QString path = m_store->path(QStringLiteral("dettaglio.xlsx"));
    // The target already holds known bytes. After the abort they must be unchanged, so the writer
    // may not touch the path before it completes.
    m_store->writeFile(QStringLiteral("dettaglio.xlsx"), "earlier");
    DetailListing listing(&m_store->tables().cnOstrel);
    listing.choices.kind = ResidueKind::Expenditure;
    QVERIFY_THROWS_EXCEPTION(EAbort, ReportSheets::writeListing(listing, path, &progress, kDate));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("earlier"));
}

QString TestReportSheets::write(const QString& which)
{
    const QString path = m_store->path(which + QStringLiteral(".xlsx"));
    Attachments attachments(&m_store->tables().cnOstrel);
    attachments.FormShow();
    if (which == u"listing") {
        DetailListing listing(&m_store->tables().cnOstrel);
        listing.choices.kind = ResidueKind::Expenditure;
        listing.choices.order = DetailChoices::Order::CapArt;
        listing.choices.type = 1;
        // The same choices as one listing row of the listing data: expenditures of type 1, grouped
        // by Cap/Art.
        ReportSheets::writeListing(listing, path, nullptr, kDate);
    } else if (which == u"all51") {
        ReportSheets::writeAttachment51(attachments, path, kDate);
    } else if (which == u"all52") {
        ReportSheets::writeAttachment52(attachments, path, kDate);
    } else {
        ReportSheets::writeChecks(Checks::run(m_store->tables().cnOstrel), path, nullptr, kDate);
    }
    return path;
}

void TestReportSheets::recalculatedByLibreOffice_data()
{
    QTest::addColumn<QString>("which");
    for (const char* which : {"listing", "all51", "all52", "checks"})
        QTest::newRow(which) << which;
}

// LibreOffice, made to recalculate every formula as it opens the file,
// finds the values the file carries.
void TestReportSheets::recalculatedByLibreOffice()
{
    QFETCH(QString, which);
    // Without soffice on the path the test is skipped.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed: the formulas are checked by checkFormulas "
              "only");
    const QString path = write(which);
    // A private profile under the store confines the setting below to this run, through
    // -env:UserInstallation.
    const QString profile = m_store->path(QStringLiteral("profile"));
    QVERIFY(QDir().mkpath(profile + QStringLiteral("/user")));
    // Writes the Calc setting for recalculating OOXML files as they load, so the CSV carries
    // LibreOffice's own results.
    m_store->writeFile(QStringLiteral("profile/user/registrymodifications.xcu"),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                       "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                       "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop "
                       "oor:name=\"OOXMLRecalcMode\" "
                       "oor:op=\"fuse\"><value>0</value></prop></item>\n</oor:items>\n");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Raw values, not as shown: the 9th option.
    process.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                            QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false"),
                            QStringLiteral("--outdir"), m_store->path(QStringLiteral("csv")), path});
    // Waits up to four minutes for the conversion.
    QVERIFY(process.waitForFinished(240000));
    QFile csv(m_store->path(QStringLiteral("csv/") + which + QStringLiteral(".csv")));
    // On failure the message is LibreOffice's merged output.
    QVERIFY2(csv.open(QIODevice::ReadOnly), process.readAll().constData());
    // The CSV takes the input's base name and is written to the csv directory.
    const QList<QStringList> values = csvRows(QString::fromUtf8(csv.readAll()));
    const Sheet sheet(path);
    int formulas = 0;
    for (auto r = sheet.rows.cbegin(); r != sheet.rows.cend(); ++r) {
        // value() gives an empty list for a row the CSV lacks, so the column check fails instead
        // of reading out of range.
        const QStringList fields = values.value(r.key());
        for (const XlsxReader::Cell& c : *r) {
            if (c.formula.isEmpty())
                continue;
            ++formulas;
            QVERIFY2(c.column < fields.size(), qPrintable(fields.join(u',')));
            // The formula cell's text is the value stored in the file. Comparing in cents allows
            // for rounding in the CSV's decimals.
            QCOMPARE(cents(fields[c.column].toDouble()), cents(c.text.toDouble()));
        }
    }
    QVERIFY(formulas > 0);
}

QTEST_GUILESS_MAIN(TestReportSheets)
#include "tst_reportsheets.moc"
