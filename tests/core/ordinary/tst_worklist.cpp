/*
 * Checks Worklist's sector sheet in both its CSV and XLSX forms. entries() supplies five residues,
 * four with outcomes; write puts them to a file, read parses it back into keyed rows that carry
 * their file line numbers, and check tests those rows against a store lookup. rows() flattens each
 * read row to one text line, so a whole result compares with expectedRows() at once. Other tests
 * give read hand-made files: a sheet saved again by LibreOffice, a sheet built cell by cell with
 * its columns reordered, and CSV text with faulty lines, where only each message's leading text is
 * compared.
 */
#include "core/ordinary/Worklist.h"
#include "core/platform/AmountText.h"
#include "core/platform/Errors.h"
#include "core/xlsx/XlsxReader.h"

#include "StoredZip.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrel;

namespace {

// Ordinary reassessment of 2024: every read and check here runs against it, so an origin year
// after 2024 is refused.
const ReassessmentYear kYear = *ReassessmentYear::ordinary(2024);

// Parses Italian-style text such as "98765,40" and dereferences the result without checking it, so
// callers pass only valid amounts.
Amount euro(const char* text)
{
    return *AmountText::parse(QLatin1String(text));
}

// Builds a residue from the fields that identify it plus its amount. Chapter, article, sector and
// officer are the same for every residue, and the description is derived: kind "E", 2019, "7"
// gives "Residuo E 2019/7", as the CSV line in csvHeaderIsExactlyTheColumns expects.
ResidueRecord residue(const char* kind, int anno, const char* numero, int sub, const char* importo,
                      const char* classification)
{
    ResidueRecord r;
    r.tipo = *ResidueKind::fromCode(QLatin1String(kind));
    r.anno = anno;
    r.numero = QLatin1String(numero);
    r.sub = sub;
    r.capitolo = 1200;
    r.articolo = 1;
    r.descrizione = QStringLiteral("Residuo %1 %2/%3").arg(QLatin1String(kind)).arg(anno).arg(QLatin1String(numero));
    r.importo = euro(importo);
    r.settore = 3;
    r.responsabile = QStringLiteral("Rossi Mario");
    // The classification is parsed according to the residue's kind, so tipo must already be set.
    r.classificazione = Classification::parse(r.tipo, QLatin1String(classification));
    return r;
}

// Builds an outcome from text amounts. The four re-imputed parts fill reimputed[0] to [3], which
// the CSV calls n1, n2, n3 and oltre. An empty cause string leaves cause unset.
Outcome outcome(const char* eliminated, const char* cause, std::array<const char*, 4> reimputed, const char* kept,
                bool doubtful, const QString& motivation)
{
    Outcome o;
    o.eliminated = euro(eliminated);
    // The cause is looked up among revenue causes first and, failing that, among expenditure ones,
    // so a caller need not say which kind a cause belongs to.
    if (*cause)
        o.cause = EliminationCauses::fromText(ResidueKind::Revenue, QLatin1String(cause));
    if (*cause && !o.cause)
        o.cause = EliminationCauses::fromText(ResidueKind::Expenditure, QLatin1String(cause));
    for (int i = 0; i < 4; ++i)
        o.reimputed[i] = euro(reimputed[i]);
    o.kept = euro(kept);
    o.doubtful = doubtful;
    o.motivation = motivation;
    return o;
}

// Sector 3's residues, four of them filled in, in an order the writer sorts.
QList<Worklist::Entry> entries()
{
    // Each filled outcome's parts add up to its residue's amount, which check requires: 765,40 +
    // 50000 + 28000 + 0 + 20000 = 98765,40, and 234,56 + 1000 = 1234,56. U 2024/12-2 has no
    // outcome, so nothing comes back for it and expectedRows has four lines.
    return {
        {residue("U", 2024, "45", 0, "98765,40", "04.02.202"),
         outcome("765,40", "economia", {"50000", "28000", "0", "20000"}, "0", false, QStringLiteral("Ribasso d'asta"))},
        {residue("E", 2024, "45", 0, "1234,56", "3.0100.02"),
         outcome("0", "", {"234,56", "0", "0", "0"}, "1000", false, QString())},
        {residue("U", 2024, "12", 2, "300", "99.01.701"), std::nullopt},
        {residue("E", 2019, "7", 1, "500", "1.0101.01"),
         outcome("0", "", {"0", "0", "0", "0"}, "500", true, QStringLiteral("Contenzioso in corso; udienza fissata"))},
        {residue("U", 2022, "3", 0, "1000", "01.03.103"),
         outcome("1000", "prescritto", {"0", "0", "0", "0"}, "0", false,
                 QStringLiteral("Termine decorso:\n\"nessun atto interruttivo\""))},
    };
}

// The filled rows expected back, in the written order: revenues, then
// expenditures, each by year, number and sub.
QStringList expectedRows()
{
    // Amounts are shown with two decimals and a dot, a cause by its code in brackets, "dubbio" or
    // "-" for the flag, and the motivation in quotes. The apostrophe in the last line and the line
    // break and quotes in the third must survive the round trip.
    return {"E 2019/7-1: 0.00 [] 0.00 0.00 0.00 0.00 500.00 dubbio 'Contenzioso in corso; udienza fissata'",
            "E 2024/45-0: 0.00 [] 234.56 0.00 0.00 0.00 1000.00 - ''",
            "U 2022/3-0: 1000.00 [prescritto] 0.00 0.00 0.00 0.00 0.00 - 'Termine decorso:\n\"nessun atto interruttivo\"'",
            "U 2024/45-0: 765.40 [economia] 50000.00 28000.00 0.00 20000.00 0.00 - 'Ribasso d'asta'"};
}

// Italian amount text with its comma turned into a dot, so 765,40 prints as 765.40 in the compared
// lines.
QString amount(Amount a)
{
    return AmountText::italian(a).replace(u',', u'.');
}

// Flattens each read row to the line format of expectedRows. The four single-argument arg calls
// fill %1 to %4; then the nine-argument arg fills %5 to %13 in one pass.
QStringList rows(const Worklist::ReadResult& r)
{
    QStringList out;
    for (const Worklist::Row& row : r.rows) {
        const Outcome& o = row.outcome;
        out.append(QStringLiteral("%1 %2/%3-%4: %5 [%6] %7 %8 %9 %10 %11 %12 '%13'")
                       .arg(row.key.kind.code())
                       .arg(row.key.anno)
                       .arg(row.key.numero)
                       .arg(row.key.sub)
                       .arg(amount(o.eliminated), o.cause ? EliminationCauses::code(*o.cause) : QString(),
                            amount(o.reimputed[0]), amount(o.reimputed[1]), amount(o.reimputed[2]),
                            amount(o.reimputed[3]), amount(o.kept), o.doubtful ? QStringLiteral("dubbio") : QStringLiteral("-"),
                            o.motivation));
    }
    return out;
}

// The message text of each line error, in order, used in comparisons and in failure output.
QStringList texts(const QList<LineError>& errors)
{
    QStringList out;
    for (const LineError& e : errors)
        out.append(e.text());
    return out;
}

// The store's residues, as `check` asks for them.
std::optional<OrdinaryResidue> storeResidue(const ResidueKey& key)
{
    // Builds entries() afresh and returns the first residue whose key matches, cut down to kind,
    // year, classification and amount. Any other key gives nullopt, which check reports as not in
    // the archive (U 2024/999 in rulesAgainstTheStore).
    for (const Worklist::Entry& e : entries()) {
        const ResidueRecord& r = e.residue;
        if (r.key() == key)
            return OrdinaryResidue{r.tipo, r.anno, r.classificazione, r.importo};
    }
    return std::nullopt;
}

} // namespace

// Qt Test runs each private slot as a test, and each _data slot supplies rows so that its test
// runs once per row. m_dir is created once for the object and shared by every test, so the tests
// write under distinct file names.
class TestWorklist : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void csvHeaderIsExactlyTheColumns();
    void resavedByLibreOffice();
    void resavedFixture();
    void sheetOfAnotherShape();
    void wrongLines_data();
    void wrongLines();
    void rulesAgainstTheStore();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QTemporaryDir m_dir;
};

// Writes the bytes to a file of that name in the temporary directory, overwriting any earlier one,
// and returns its path. A failed open or a short write ends the whole run through qFatal.
QString TestWorklist::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestWorklist::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("CSV") << "settore3.csv";
    QTest::newRow("XLSX") << "settore3.xlsx";
}

void TestWorklist::roundTrip()
{
    QFETCH(QString, name);
    const QString path = m_dir.filePath(name);
    // The braced value carries 3 and "Rossi Mario", the sector and officer that every residue()
    // has. The entries go in unsorted and come back in the order expectedRows lists.
    Worklist::write(path, kYear, {3, QStringLiteral("Rossi Mario")}, entries());
    const Worklist::ReadResult r = Worklist::read(path, kYear);
    QVERIFY2(r.errors.isEmpty(), qPrintable(texts(r.errors).join(u'\n')));
    QCOMPARE(rows(r), expectedRows());
    // check runs a second time here only to build the failure text.
    QVERIFY2(Worklist::check(r.rows, kYear, storeResidue).isEmpty(),
             qPrintable(texts(Worklist::check(r.rows, kYear, storeResidue)).join(u'\n')));
    // Lines as the file numbers them: a CSV's header is 1; the sheet has
    // its title above the header, so the first residue is on row 3.
    QCOMPARE(r.rows.first().line, name.endsWith(u"csv") ? 2 : 3);
}

void TestWorklist::csvHeaderIsExactlyTheColumns()
{
    const QString path = m_dir.filePath(QStringLiteral("intestazione.csv"));
    // Written with an empty officer. The first data line must still be E 2019/7-1, which comes
    // first after sorting although it is fourth in entries().
    Worklist::write(path, kYear, {3, QString()}, entries());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.readLine();
    // The whole first line is compared byte for byte: a fixed byte prefix, the 21 column names
    // separated by semicolons, and a CRLF ending.
    QCOMPARE(header, QByteArray("\xEF\xBB\xBF"
                                "capitolo;articolo;descrizione;classificazione;piano_conti;soggetto;vincolo;importo;"
                                "tipo;anno;numero;sub;eliminato;causa;reimputato_n1;reimputato_n2;reimputato_n3;"
                                "reimputato_oltre;mantenuto;dubbio;motivazione\r\n"));
    // Amounts with the decimal comma, blanks for none, a text holding ";" quoted.
    QCOMPARE(file.readLine(), QByteArray("1200;1;Residuo E 2019/7;1.0101.01;;;;500,00;E;2019;7;1;;;;;;;500,00;1;"
                                         "\"Contenzioso in corso; udienza fissata\"\r\n"));
}

void TestWorklist::resavedByLibreOffice()
{
    // Needs soffice on the PATH. Without it the test is skipped, and only the committed fixture is
    // read.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed: the committed re-saved sheet is read by resavedFixture");
    // Written in its own subdirectory, because the converted file keeps the name settore3.xlsx and
    // has to land in a different directory from its source.
    const QString written = m_dir.filePath(QStringLiteral("ostrel/settore3.xlsx"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("ostrel"))));
    Worklist::write(written, kYear, {3, QStringLiteral("Rossi Mario")}, entries());
    const QString out = m_dir.filePath(QStringLiteral("libreoffice"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A profile directory inside the temporary directory, passed as a file URL, keeps the
    // conversion from using or changing the user's own LibreOffice profile. --convert-to xlsx with
    // --outdir saves the sheet again under the same name.
    process.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("profile"))).toString(),
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                            QStringLiteral("--outdir"), out, written});
    // Allows up to 240 seconds for the conversion. The merged channels let the failure message
    // show soffice's output.
    QVERIFY(process.waitForFinished(240000));
    const QString resaved = out + QStringLiteral("/settore3.xlsx");
    QVERIFY2(QFile::exists(resaved), process.readAll().constData());
    // Its own shape: shared strings, not the inline ones written here.
    XlsxReader reader(resaved);
    // A non-empty shared strings part shows that LibreOffice really rewrote the file, so read is
    // tested on cells of that other shape.
    QVERIFY(!reader.part(QStringLiteral("xl/sharedStrings.xml")).isEmpty());
    const Worklist::ReadResult r = Worklist::read(resaved, kYear);
    QVERIFY2(r.errors.isEmpty(), qPrintable(texts(r.errors).join(u'\n')));
    QCOMPARE(rows(r), expectedRows());
    // Setting OSTREL_SAVE_RESAVED_WORKLIST to a path copies the re-saved sheet there. QFile::copy
    // does not overwrite, hence the remove first.
    const QString keep = qEnvironmentVariable("OSTREL_SAVE_RESAVED_WORKLIST");
    if (!keep.isEmpty()) {
        QFile::remove(keep);
        QVERIFY(QFile::copy(resaved, keep));
    }
}

void TestWorklist::resavedFixture()
{
    // Written by Worklist::write from entries() and saved again by
    // LibreOffice Calc 7.4 (see resavedByLibreOffice).
    const Worklist::ReadResult r = Worklist::read(QStringLiteral(OSTREL_TEST_DATA "/worklist-libreoffice.xlsx"), kYear);
    // OSTREL_TEST_DATA is a macro naming the test data directory. The committed sheet must read to
    // the same rows as a fresh round trip, with its first residue on row 3.
    QVERIFY2(r.errors.isEmpty(), qPrintable(texts(r.errors).join(u'\n')));
    QCOMPARE(rows(r), expectedRows());
    QCOMPARE(r.rows.first().line, 3);
}

void TestWorklist::sheetOfAnotherShape()
{
    // The header on row 4 under two lines of notes, columns in another
    // order and without the residue's data, amounts stored as text in the
    // Italian way and as numbers, the year as a number, dubbio as TRUE, a
    // blank row, the totals row, a row never filled in.
    const QByteArray shared =
        "<sst><si><t>Note del settore</t></si><si><t>tipo</t></si><si><t>anno</t></si><si><t>numero</t></si>"
        "<si><t>sub</t></si><si><t>MANTENUTO</t></si><si><t>eliminato</t></si><si><t>causa</t></si>"
        "<si><t>reimputato_n1</t></si><si><t>reimputato_n2</t></si><si><t>reimputato_n3</t></si>"
        "<si><t>reimputato_oltre</t></si><si><t>dubbio</t></si><si><t>motivazione</t></si>"
        "<si><t>E</t></si><si><t>1.000,00</t></si><si><t>Totale</t></si><si><t>U</t></si><si><t>45</t></si></sst>";
    // s makes a cell that holds a shared string by its index, and n makes a cell that holds a
    // plain value. Both name the cell by column letter and row.
    const auto s = [](int row, const char* column, int index) {
        return QByteArray("<c r=\"") + column + QByteArray::number(row) + "\" t=\"s\"><v>" + QByteArray::number(index)
               + "</v></c>";
    };
    const auto n = [](int row, const char* column, const char* value) {
        return QByteArray("<c r=\"") + column + QByteArray::number(row) + "\"><v>" + value + "</v></c>";
    };
    // Header cells A to M hold shared strings 1 to 13 in order, so E is MANTENUTO, H is
    // reimputato_n1 and L is dubbio. There is no column for sub.
    QByteArray header = "<row r=\"4\">";
    const char* columns[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M"};
    for (int i = 0; i < 13; ++i)
        header += s(4, columns[i], i + 1);
    header += "</row>";
    // Row 5 is the one residue: E 2024/7, kept "1.000,00" stored as text, re-imputed 234.56 stored
    // as a number, with a boolean cell for the flag. Rows 6 and 8 are absent. Row 7, U 2024/45,
    // has no outcome fields, and row 9 is headed Totale; neither comes back as a row.
    const QByteArray sheet =
        "<worksheet><sheetData><row r=\"1\">" + s(1, "A", 0) + "</row>" + header + "<row r=\"5\">" + s(5, "A", 14)
        + n(5, "B", "2024") + n(5, "C", "7") + s(5, "E", 15) + n(5, "H", "234.56")
        + "<c r=\"L\x35\" t=\"b\"><v>1</v></c></row>"
        + "<row r=\"7\">" + s(7, "A", 17) + n(7, "B", "2024") + s(7, "C", 18) + "</row>"
        + "<row r=\"9\">" + s(9, "A", 16) + n(9, "E", "1000") + "</row></sheetData></worksheet>";
    // The parts have non-standard names, so read must reach the sheet and the shared strings
    // through the relationships in workbook.xml.rels, whose types end in worksheet and
    // sharedStrings.
    const QString path = write(QStringLiteral("altra-forma.xlsx"),
                               storedZip({{"xl/workbook.xml",
                                           "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Foglio1\" r:id=\"a\"/>"
                                           "</sheets></workbook>"},
                                          {"xl/_rels/workbook.xml.rels",
                                           "<Relationships><Relationship Id=\"a\" Type=\"x/worksheet\" "
                                           "Target=\"worksheets/s.xml\"/><Relationship Id=\"b\" "
                                           "Type=\"x/sharedStrings\" Target=\"strings.xml\"/></Relationships>"},
                                          {"xl/strings.xml", shared},
                                          {"xl/worksheets/s.xml", sheet}}));
    const Worklist::ReadResult r = Worklist::read(path, kYear);
    QVERIFY2(r.errors.isEmpty(), qPrintable(texts(r.errors).join(u'\n')));
    // The missing sub reads as 0, the text amount and the numeric amount both give their values,
    // and the absent motivation reads as empty.
    QCOMPARE(rows(r), QStringList({"E 2024/7-0: 0.00 [] 234.56 0.00 0.00 0.00 1000.00 dubbio ''"}));
    QCOMPARE(r.rows.first().line, 5);
}

void TestWorklist::wrongLines_data()
{
    // Each row holds a whole CSV file and the messages read must begin with, in order. This header
    // has only the outcome columns, and read accepts it with no other columns.
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("errors");
    const QByteArray header = "tipo;anno;numero;sub;eliminato;causa;reimputato_n1;reimputato_n2;reimputato_n3;"
                              "reimputato_oltre;mantenuto;dubbio;motivazione\n";
    // 12,345 has three decimals. "stralcio" is not an expenditure cause, so it is refused on a U
    // line.
    QTest::newRow("three decimals") << header + "E;2024;45;0;12,345;inesigibile;;;;;;;m\n"
                                    << QStringList{"riga 2, colonna eliminato: '12,345' non è un importo valido: ha più di due decimali"};
    QTest::newRow("cause of the other kind") << header + "U;2024;45;0;10;stralcio;;;;;;;m\n"
                                             << QStringList{"riga 2, colonna causa: 'stralcio' non è una causa di eliminazione di un'uscita"};
    QTest::newRow("doubtful not 1 or 0") << header + "E;2024;45;0;;;;;;;10;forse;\n"
                                         << QStringList{"riga 2, colonna dubbio: 'forse' non è un valore ammesso"};
    QTest::newRow("year after N") << header + "E;2025;45;0;;;;;;;10;;\n"
                                  << QStringList{"riga 2, colonna anno: l'anno di origine 2025 è successivo all'esercizio 2024"};
    QTest::newRow("kind missing") << header + ";2024;45;0;;;;;;;10;;\n"
                                  << QStringList{"riga 2, colonna tipo: manca il valore"};
    QTest::newRow("same residue twice") << header + "E;2024;45;;;;;;;;10;;\n\nE;2024;45;0;;;;;;;10;;\n"
                                        << QStringList{"riga 4, colonna numero: il residuo entrata 2024 / 45 è già alla riga 2"};
    // The unknown leading column is reported once, on the header line. The data row, shifted by
    // that column, adds no further errors.
    QTest::newRow("unknown column") << "nota;" + header + "x;E;2024;45;0;;;;;;;10;;\n"
                                    << QStringList{"riga 1, colonna nota: colonna sconosciuta"};
    QTest::newRow("missing column") << QByteArray("tipo;anno;numero;mantenuto\nE;2024;45;10\n")
                                    << QStringList{"riga 1, colonna eliminato: manca la colonna",
                                                   "riga 1, colonna causa: manca la colonna",
                                                   "riga 1, colonna reimputato_n1: manca la colonna",
                                                   "riga 1, colonna reimputato_n2: manca la colonna",
                                                   "riga 1, colonna reimputato_n3: manca la colonna",
                                                   "riga 1, colonna reimputato_oltre: manca la colonna",
                                                   "riga 1, colonna dubbio: manca la colonna",
                                                   "riga 1, colonna motivazione: manca la colonna"};
    QTest::newRow("lines after a quoted line break keep their numbers")
        << header + "E;2024;45;0;;;;;;;10;;\"due\nrighe\"\nE;2024;46;0;;;;;;;1,2,3;;\n"
        << QStringList{"riga 4, colonna mantenuto: '1,2,3' non è un importo valido: ha più di una virgola"};
}

void TestWorklist::wrongLines()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, errors);
    const Worklist::ReadResult r = Worklist::read(write(QStringLiteral("errata.csv"), csv), kYear);
    const QStringList got = texts(r.errors);
    // The counts must match exactly, but each message is checked only for its leading text, so
    // what follows in it is free.
    QCOMPARE(got.size(), errors.size());
    for (qsizetype i = 0; i < errors.size(); ++i)
        QVERIFY2(got[i].startsWith(errors[i]), qPrintable(got[i]));
}

void TestWorklist::rulesAgainstTheStore()
{
    // Read well, refused by the rules against what the store holds, each
    // on its line and column; a residue the store lacks on its own.
    const QByteArray csv = "tipo;anno;numero;sub;eliminato;causa;reimputato_n1;reimputato_n2;reimputato_n3;"
                           "reimputato_oltre;mantenuto;dubbio;motivazione\n"
                           "E;2024;45;0;;;;;;;1000;;\n"            // 1234,56: parts short
                           "E;2019;7;1;;;500;;;;;;\n"              // 2019 cannot be re-imputed
                           "U;2024;12;2;;;300;;;;;;\n"             // title 7 is never re-imputed
                           "U;2022;3;0;1000;economia;;;;;;;\n"     // no motivation
                           "U;2024;45;0;;;;;;;98765,40;1;\n"       // doubtful expenditure
                           "U;2024;999;0;;;;;;;10;;\n";            // not in the store
    // Every line reads without error. Only check, given storeResidue, refuses them: one message
    // per line, in line order.
    const Worklist::ReadResult r = Worklist::read(write(QStringLiteral("regole.csv"), csv), kYear);
    QVERIFY(r.errors.isEmpty());
    QCOMPARE(r.rows.size(), 6);
    const QStringList got = texts(Worklist::check(r.rows, kYear, storeResidue));
    const QStringList expected{"riga 2, colonna importo: le parti sommano € 1.000,00 ma il residuo è € 1.234,56",
                               "riga 3, colonna reimputato_n1: si reimputano solo i residui sorti nel 2024",
                               "riga 4, colonna reimputato_n1: i residui del titolo 7 delle uscite",
                               "riga 5, colonna motivazione: manca la motivazione dell'eliminazione",
                               "riga 6, colonna dubbio: solo un residuo attivo",
                               "riga 7, colonna numero: il residuo uscita 2024 / 999 non è nell'archivio"};
    QCOMPARE(got.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(got[i].startsWith(expected[i]), qPrintable(got[i]));
    // With the file name and a limit of 2, lineErrorsMessage lists two of the six messages and
    // ends by saying that four more remain.
    QVERIFY(lineErrorsMessage(QStringLiteral("regole.csv"), Worklist::check(r.rows, kYear, storeResidue), 2)
                .endsWith(QStringLiteral("… e altri 4.")));
}

// Runs the tests without creating a GUI application. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestWorklist)
#include "tst_worklist.moc"
