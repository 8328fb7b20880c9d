/*
 * Tests the xlsx reader and writer. Workbooks are built part by part with storedZip from
 * hand-written XML and read back as strings through dump, which covers cell types, sparse rows,
 * prefixed names and sheet choice. Broken files must raise EInOutError with a known message and
 * the file's path. Files made by XlsxWriter, through addTable and addDocument, are read back to
 * check values, formulas, styles and raw sheet XML. The writers live in inner blocks so they are
 * gone before reading, and one test checks that only close() replaces the target file.
 */
#include "core/platform/AmountText.h"
#include "core/platform/Errors.h"
#include "core/xlsx/XlsxDocument.h"
#include "core/xlsx/XlsxReader.h"
#include "core/xlsx/XlsxWriter.h"

#include "StoredZip.h"

#include <QTemporaryDir>
#include <QTest>

using namespace ostrel;

namespace {

// Every row of a sheet as "row: A=text B=text", numbers marked with "#".
QStringList dump(XlsxReader& reader)
{
    QStringList out;
    XlsxReader::Row row;
    while (reader.nextRow(row)) {
        QStringList cells;
        for (const XlsxReader::Cell& c : std::as_const(row.cells)) {
            QString column;
            // Column letters are made in base 26 with no zero digit, from the zero-based column.
            // Index 27 gives n = 28: (28 - 1) % 26 = 1 is 'B', then n = 27 / 26 = 1 is 'A', so the
            // result is "AB".
            for (int n = c.column + 1; n > 0; n = (n - 1) / 26)
                column.prepend(QChar(u'A' + (n - 1) % 26));
            // Numbers are marked "#", booleans "?" and errors "!". Shared, inline and formula
            // strings carry no mark.
            const char* mark = c.type == XlsxReader::Cell::Type::Number    ? "#"
                               : c.type == XlsxReader::Cell::Type::Boolean ? "?"
                               : c.type == XlsxReader::Cell::Type::Error   ? "!"
                                                                           : "";
            cells.append(column + u'=' + QLatin1String(mark) + c.text);
        }
        // row.number is the row's number in the sheet, so gaps show, for example row 4 right after
        // row 1.
        out.append(QString::number(row.number) + QStringLiteral(": ") + cells.join(u' '));
    }
    return out;
}

// rId1's target is relative to the xl folder, while rId2's begins with "/" and is taken from the
// package root. The reader has to resolve both, since readsWhatOthersWrite reads each sheet.
const QByteArray kWorkbookRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"/xl/worksheets/other.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/></Relationships>";
// The two sheets, Primo and Residui, reach their parts through the r:id keys in kWorkbookRels.
const QByteArray kWorkbook =
    "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"Primo\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Residui\" sheetId=\"2\" r:id=\"rId2\"/>"
    "</sheets></workbook>";
// Index 0 is plain text and index 1 is rich text in three runs with a phonetic run after them.
// Index 1 reads back as "Conto 1", so the phonetic text is left out. Index 2 is an amount held as
// text.
const QByteArray kShared =
    "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\">"
    "<si><t>tipo</t></si>"
    "<si><r><t>Con</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">to </t></r><r><t>1</t></r>"
    "<rPh sb=\"0\" eb=\"1\"><t>FURIGANA</t></rPh></si>"
    "<si><t>1.234,56</t></si></sst>";
// Sparse rows and cells, some without their reference, every cell type.
const QByteArray kSheet1 =
    "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
    "<row r=\"4\"><c r=\"B4\"><v>1.5E2</v></c><c t=\"s\"><v>2</v></c><c t=\"inlineStr\"><is><t>in linea</t></is></c>"
    "<c r=\"F4\" t=\"str\"><f>A1&amp;\"x\"</f><v>tipox</v></c><c r=\"G4\" t=\"b\"><v>1</v></c>"
    "<c r=\"H4\" t=\"e\"><v>#N/A</v></c><c r=\"I4\"><f>SUM(B4:B4)</f><v>150</v></c></row>"
    "<row><c><v>7</v></c></row>"
    "<row r=\"6\"><c r=\"A6\" s=\"1\"/><c r=\"B6\" t=\"s\"><v>0</v></c></row>"
    "<row r=\"7\"><c r=\"A7\" s=\"1\"/></row>"
    "</sheetData></worksheet>";
// Prefixed names, as some programs write them.
const QByteArray kOther =
    "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<x:sheetData><x:row r=\"2\"><x:c r=\"AB2\" t=\"inlineStr\"><x:is><x:t>colonna AB</x:t></x:is></x:c></x:row>"
    "</x:sheetData></x:worksheet>";

} // namespace

// Tests run in declaration order and share one temporary folder.
class TestXlsx : public QObject {
    Q_OBJECT
private slots:
    void readsWhatOthersWrite();
    void chooseSheet();
    void refusals_data();
    void refusals();
    void writtenTable();
    void writtenDocument();
    void replacedOnlyWhenClosed();

private:
    QString file(const QByteArray& bytes);
    // One temporary folder holds every file this object writes; QTemporaryDir removes it when the
    // object is destroyed.
    QTemporaryDir m_dir;
    // A counter that gives each written file its own name.
    int m_files = 0;
};

QString TestXlsx::file(const QByteArray& bytes)
{
    // The counter is raised before use, so the first file is x1.xlsx.
    const QString path = m_dir.filePath(QStringLiteral("x%1.xlsx").arg(++m_files));
    QFile f(path);
    // qFatal ends the whole run, since no later check would mean anything without the file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestXlsx::readsWhatOthersWrite()
{
    XlsxReader reader(file(storedZip({{"xl/workbook.xml", kWorkbook},
                                      {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                      {"xl/sharedStrings.xml", kShared},
                                      {"xl/worksheets/sheet1.xml", kSheet1},
                                      {"xl/worksheets/other.xml", kOther}})));
    QCOMPARE(reader.sheetNames(), QStringList({"Primo", "Residui"}));
    // The cells after B4 that have no reference take the next columns, C and D. F4 shows the
    // cached value of its formula, and the number 1.5E2 is kept as written. The row with no r
    // attribute becomes row 5. The empty styled cells A6 and A7 are left out, so row 7 does not
    // appear at all.
    QCOMPARE(dump(reader), QStringList({"1: A=tipo C=Conto 1",
                                        "4: B=#1.5E2 C=1.234,56 D=in linea F=tipox G=?1 H=!#N/A I=#150",
                                        "5: A=#7", "6: B=tipo"}));
    // columnIndex is zero-based, so AB gives 27 and XFD, the format's last column, gives 16383. A
    // name with a digit gives -1.
    QCOMPARE(XlsxReader::columnIndex(u"AB"), 27);
    QCOMPARE(XlsxReader::columnIndex(u"XFD"), 16383);
    QCOMPARE(XlsxReader::columnIndex(u"A1"), -1);
}

void TestXlsx::chooseSheet()
{
    const QString path = file(storedZip({{"xl/workbook.xml", kWorkbook},
                                         {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                         {"xl/sharedStrings.xml", kShared},
                                         {"xl/worksheets/sheet1.xml", kSheet1},
                                         {"xl/worksheets/other.xml", kOther}}));
    XlsxReader byName(path);
    // "residui" finds the sheet named "Residui", so names are matched regardless of case.
    byName.openSheet(QStringLiteral("residui"));
    QCOMPARE(dump(byName), QStringList({"2: AB=colonna AB"}));
    XlsxReader fallBack(path);
    // With true as the second argument, an unknown name falls back to the first sheet, which shows
    // as Primo's first row.
    fallBack.openSheet(QStringLiteral("Altro"), true);
    QCOMPARE(dump(fallBack).first(), QStringLiteral("1: A=tipo C=Conto 1"));
    XlsxReader missing(path);
    try {
        // Without the fallback, an unknown name raises EInOutError listing the sheets there are.
        missing.openSheet(QStringLiteral("Altro"));
        QFAIL("not refused");
    } catch (const EInOutError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("non ha il foglio 'Altro' (ha: Primo, Residui)")),
                 qPrintable(e.message()));
    }
}

void TestXlsx::refusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // Builds a workbook whose sheet1 part and shared strings vary by row. The workbook parts
    // themselves stay the same.
    const auto book = [](const QByteArray& sheet, const QByteArray& shared = kShared) {
        return storedZip({{"xl/workbook.xml", kWorkbook},
                          {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                          {"xl/sharedStrings.xml", shared},
                          {"xl/worksheets/sheet1.xml", sheet}});
    };
    // Plain text with semicolons is not a zip at all.
    QTest::newRow("not a zip") << QByteArray("tipo;anno\nE;2024\n") << "non è un archivio zip";
    // A valid zip with none of the workbook's parts.
    QTest::newRow("no workbook") << storedZip({{"a.txt", "x"}}) << "manca la parte xl/_rels/workbook.xml.rels";
    // The cell is never closed before </row>. The next row also leaves tags open, but the break is
    // found only at the end of the data.
    QTest::newRow("broken sheet") << book("<worksheet><sheetData><row r=\"1\"><c><v>1</v></row>")
                                  << "la parte xl/worksheets/sheet1.xml non è XML ben formato";
    QTest::newRow("sheet cut short") << book("<worksheet><sheetData><row r=\"1\"><c><v>1</v></c>")
                                     << "non è XML ben formato";
    // Index 9 lies past the three strings of kShared.
    QTest::newRow("shared string that is not there")
        << book("<worksheet><sheetData><row r=\"1\"><c t=\"s\"><v>9</v></c></row></sheetData></worksheet>")
        << "rimanda a un testo condiviso che non c'è";
    // Row numbers have to rise: row 2 after row 3 is refused.
    QTest::newRow("rows out of order")
        << book("<worksheet><sheetData><row r=\"3\"><c><v>1</v></c></row><row r=\"2\"><c><v>1</v></c></row>"
                "</sheetData></worksheet>")
        << "la riga 2 fuori posto";
    // A cell's reference has to name the row that holds it.
    QTest::newRow("cell of another row")
        << book("<worksheet><sheetData><row r=\"3\"><c r=\"A4\"><v>1</v></c></row></sheetData></worksheet>")
        << "la cella 'A4' non è della riga 3";
}

void TestXlsx::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString path = file(bytes);
    // The error may come from the constructor, from openSheet or while reading rows, so all three
    // are inside the try.
    try {
        XlsxReader reader(path);
        reader.openSheet();
        XlsxReader::Row row;
        while (reader.nextRow(row)) {
        }
        QFAIL("not refused");
    } catch (const EInOutError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        // Every refusal must name the file's path along with the reason.
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
}

void TestXlsx::writtenTable()
{
    const QString path = m_dir.filePath(QStringLiteral("scritto.xlsx"));
    {
        using Type = XlsxWriter::Type;
        XlsxWriter book(path);
        // sheetRow(0) below shows the layout: the title on row 1, the headings on row 2 and the
        // data from row 3.
        XlsxWriter::Sheet& sheet =
            book.addTable(QStringLiteral("Elenco"), QStringLiteral("Elenco di prova"),
                          {{QStringLiteral("descrizione"), Type::Text, false, false, 20},
                           {QStringLiteral("anno"), Type::Integer, false, true},
                           {QStringLiteral("importo"), Type::Amount, false, true},
                           {QStringLiteral("data"), Type::Date},
                           {QStringLiteral("nota"), Type::Text, true}},
                          2, true, true);
        // std::monostate leaves a cell empty, and so does the invalid QDate in the next row:
        // neither row shows it in dump.
        sheet.addRow({QStringLiteral("Una descrizione più lunga di venti caratteri"), qint64(2023),
                      *AmountText::parse(QStringLiteral("1.234,56")), QDate(2024, 12, 31), std::monostate()});
        sheet.addRow({QStringLiteral("Seconda"), qint64(2024), *AmountText::parse(QStringLiteral("0,44")), QDate(),
                      QStringLiteral("già scritta")});
        sheet.addChoices(4, 0, 1, {QStringLiteral("sì"), QStringLiteral("no")}, QStringLiteral("sì o no"));
        sheet.requireNonNegative(2, 0, 1, QStringLiteral("non negativo"));
        // The first data row comes after the title and heading rows.
        QCOMPARE(sheet.sheetRow(0), 3);
        book.addText(QStringLiteral("Istruzioni"), {QStringLiteral("# Titolo"), QStringLiteral("testo")});
        book.close();
    }
    XlsxReader reader(path);
    QCOMPARE(reader.sheetNames(), QStringList({"Elenco", "Istruzioni"}));
    // Numbers stored as numbers, the date as its serial (31/12/2024 is day
    // 45657), the totals as formulas carrying their values.
    QCOMPARE(dump(reader), QStringList({"1: A=Elenco di prova", "2: A=descrizione B=anno C=importo D=data E=nota",
                                        "3: A=Una descrizione più lunga di venti caratteri B=#2023 C=#1234.56 D=#45657",
                                        "4: A=Seconda B=#2024 C=#0.44 E=già scritta", "5: A=Totale B=#4047 C=#1235"}));
    // part returns the raw bytes of one part of the package, for checks on the XML itself.
    const QByteArray sheet = reader.part(QStringLiteral("xl/worksheets/sheet1.xml"));
    // Among these are the frozen panes with A3 at the top left, the filter over the headings and
    // data, the sum formulas with their values, sheet protection, the choice list and the
    // non-negative rule, and landscape A4 fitted to the page width.
    for (const char* expected :
         {"state=\"frozen\"", "topLeftCell=\"A3\"", "<autoFilter ref=\"A2:E4\"/>", "<f>SUM(C3:C4)</f><v>1235</v>",
          "<f>SUM(B3:B4)</f>", "<sheetProtection", "autoFilter=\"0\"", "<dataValidation type=\"list\"",
          "<formula1>\"sì,no\"</formula1>", "type=\"decimal\" operator=\"greaterThanOrEqual\"",
          "orientation=\"landscape\"", "fitToHeight=\"0\"", "<pageSetUpPr fitToPage=\"1\"/>", "paperSize=\"9\""})
        QVERIFY2(sheet.contains(expected), expected);
    // The description's column stops at its widest (20 + 1), the others fit.
    QVERIFY2(sheet.contains("<col min=\"1\" max=\"1\" width=\"21.7"), sheet.left(1500).constData());
    const QByteArray styles = reader.part(QStringLiteral("xl/styles.xml"));
    // Besides the amount and date formats, the styles include unlocked cells, which the sheet
    // protection leaves editable.
    QVERIFY(styles.contains("formatCode=\"#,##0.00\""));
    QVERIFY(styles.contains("formatCode=\"dd/mm/yyyy\""));
    QVERIFY(styles.contains("<protection locked=\"0\"/>"));
    const QByteArray workbook = reader.part(QStringLiteral("xl/workbook.xml"));
    // These are defined names for the heading row that repeats on each printed page and for the
    // filter range.
    QVERIFY(workbook.contains("_xlnm.Print_Titles"));
    QVERIFY(workbook.contains("Elenco!$2:$2"));
    QVERIFY(workbook.contains("_xlnm._FilterDatabase"));
}

void TestXlsx::writtenDocument()
{
    const QString path = m_dir.filePath(QStringLiteral("documento.xlsx"));
    {
        using Cell = XlsxDocument::Cell;
        using Style = XlsxDocument::Style;
        XlsxWriter book(path);
        XlsxDocument& sheet = book.addDocument(QStringLiteral("Documento"));
        // A "&" in the header text has to be doubled, because "&" starts the header codes.
        sheet.setPageHeader(QStringLiteral("Titolo & sottotitolo"), QDate(2015, 4, 30));
        sheet.setColumn(1, 12, true);
        sheet.addLine(QStringLiteral("Ente"), Style::Heading);
        // The control character comes back as a space; dump shows two spaces where it was.
        sheet.addLine(QStringLiteral("Un titolo\x01 con un carattere di controllo"), Style::Title);
        // A list of two rows and its total after it, out of the filter.
        QCOMPARE(sheet.addColumnTitles({QStringLiteral("Anno"), QStringLiteral("Descrizione"),
                                        QStringLiteral("Residuo originario")},
                                       XlsxDocument::Table::List, 2),
                 2);
        sheet.addRow({Cell(XlsxWriter::Value(qint64(2014))), Cell(QStringLiteral("Una descrizione da andare a capo")),
                      Cell(XlsxWriter::Value(*AmountText::parse(QStringLiteral("1.234,56"))))},
                     Style::Data);
        sheet.addRow({Cell(XlsxWriter::Value(qint64(2015))), Cell(QStringLiteral("Breve")),
                      Cell(XlsxWriter::Value(*AmountText::parse(QStringLiteral("-0,50"))))},
                     Style::Data);
        // rangeName(2, 3, 4) gives "C4:C5", as the formula check below shows. The computed cell
        // also carries the value 1234.56 - 0.50 = 1234.06.
        sheet.addRow({Cell::label(QStringLiteral("Totale generale (2)")), Cell(),
                      Cell::computed("SUM(" + XlsxDocument::rangeName(2, 3, 4) + ')',
                                     *AmountText::parse(QStringLiteral("1.234,06")))},
                     Style::Total);
        // The date is read back as serial 42124.
        sheet.addRow({Cell(XlsxWriter::Value(QDate(2015, 4, 30)))}, Style::Line);
        book.close();
    }
    XlsxReader reader(path);
    QCOMPARE(dump(reader), QStringList({"1: A=Ente", "2: A=Un titolo  con un carattere di controllo",
                                        "3: A=Anno B=Descrizione C=Residuo originario",
                                        "4: A=#2014 B=Una descrizione da andare a capo C=#1234.56",
                                        "5: A=#2015 B=Breve C=#-0.5", "6: A=Totale generale (2) C=#1234.06",
                                        "7: A=#42124"}));
    // The sheet is opened again so that its rows can be walked a second time, now with styles and
    // formulas.
    reader.openSheet();
    XlsxReader::Row row;
    QStringList formats;
    QString formula;
    while (reader.nextRow(row))
        for (const XlsxReader::Cell& c : std::as_const(row.cells)) {
            // There are 14 formats, one per written cell: Cell() writes nothing, so row 6 has only
            // two. In the data rows the year gets "0" and the amount "#,##0.00".
            formats.append(reader.numberFormat(c.style));
            // Only the total has a formula, so the last one found is the one to check.
            if (!c.formula.isEmpty())
                formula = c.formula;
        }
    QCOMPARE(formula, QStringLiteral("SUM(C4:C5)"));
    QCOMPARE(formats, QStringList({"General", "General", "General", "General", "General", "0", "General",
                                   "#,##0.00", "0", "General", "#,##0.00", "General", "#,##0.00", "dd/mm/yyyy"}));
    const QByteArray sheet = reader.part(QStringLiteral("xl/worksheets/sheet1.xml"));
    // The long description wraps, its row made tall enough; the titles'
    // row frozen, repeated and filtered down to the list's last row.
    for (const char* expected :
         {"<autoFilter ref=\"A3:C5\"/>", "ySplit=\"3\"", "state=\"frozen\"", "orientation=\"landscape\"",
          "fitToHeight=\"0\"", "<row r=\"4\" ht=\"45\" customHeight=\"1\"",
          "<oddHeader>&amp;L&amp;8 Titolo &amp;&amp; sottotitolo&amp;R&amp;8 30/04/2015</oddHeader>",
          "<oddFooter>&amp;C&amp;8Pagina &amp;P di &amp;N</oddFooter>", "<ignoredError sqref=\"A1:C7\" numberStoredAsText=\"1\"/>"})
        QVERIFY2(sheet.contains(expected), expected);
    // The titles' row 3 repeats on each printed page.
    QVERIFY(reader.part(QStringLiteral("xl/workbook.xml")).contains("Documento!$3:$3"));
}

void TestXlsx::replacedOnlyWhenClosed()
{
    const QString path = m_dir.filePath(QStringLiteral("vecchio.xlsx"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("vecchio contenuto");
    old.close();
    {
        XlsxWriter book(path);
        // This builds a table of one column and one row.
        book.addTable(QStringLiteral("A"), QString(), {{QStringLiteral("x")}}, 1, false).addRow({QStringLiteral("1")});
        // Dropped without close(), as when an error stops the work.
    }
    QVERIFY(old.open(QIODevice::ReadOnly));
    // A writer dropped without close() leaves the old file untouched.
    QCOMPARE(old.readAll(), QByteArray("vecchio contenuto"));
    old.close();
    // A folder that is not there: refused naming the file, nothing left.
    const QString nowhere = m_dir.filePath(QStringLiteral("manca/elenco.xlsx"));
    XlsxWriter book(nowhere);
    // The folder "manca" is never created, so closing cannot write the file.
    book.addTable(QStringLiteral("A"), QString(), {{QStringLiteral("x")}}, 1, false);
    try {
        book.close();
        QFAIL("not refused");
    } catch (const EInOutError& e) {
        // The message names the file that could not be written.
        QVERIFY2(e.message().contains(nowhere), qPrintable(e.message()));
    }
    // The failed close leaves no file behind.
    QVERIFY(!QFile::exists(nowhere));
}

// No GUI application is needed, since the tests only read and write files.
QTEST_GUILESS_MAIN(TestXlsx)
#include "tst_xlsx.moc"
