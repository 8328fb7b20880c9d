/*
 * Checks ResidueCsv::read, which turns a CSV file into ResidueRecord values plus a list of
 * LineError, against the 2024 ordinary reassessment. Each test writes its bytes to a fresh
 * numbered file in a temporary directory, reads it back, and checks the records and errors. The
 * cases cover header handling (order, case, optional, unknown, repeated and missing columns),
 * quoting, the separator, Windows-1252 text, per-field validation reported by line and column,
 * chart-of-accounts codes and duplicate keys. A wrong line must not keep the good lines around it
 * from being read.
 */
#include "core/ordinary/ResidueCsv.h"
#include "core/platform/Errors.h"

#include <QTemporaryDir>
#include <QTest>

using namespace ostrel;

namespace {

// Reading is checked against N = 2024, so a year of origin of 2025 is refused.
const ReassessmentYear kYear = *ReassessmentYear::ordinary(2024);

// Collects each error's formatted text, for failure messages and for prefix comparison.
QStringList texts(const QList<LineError>& errors)
{
    QStringList out;
    for (const LineError& e : errors)
        out.append(e.text());
    return out;
}

} // namespace

class TestResidueCsv : public QObject {
    Q_OBJECT
private slots:
    void goodFile();
    void everyWrongLineReported_data();
    void everyWrongLineReported();
    void chartOfAccountsCode_data();
    void chartOfAccountsCode();
    void header_data();
    void header();

private:
    QString write(const QByteArray& bytes);
    // The directory and every file written into it go away with the test object.
    QTemporaryDir m_dir;
    // Counts the files written so far, so that each call to write gets a new name (r1.csv, r2.csv,
    // …).
    int m_files = 0;
};

QString TestResidueCsv::write(const QByteArray& bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("r%1.csv").arg(++m_files));
    QFile file(path);
    // A short or failed write stops the run, because reading a partial file would give misleading
    // errors.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestResidueCsv::goodFile()
{
    // Columns in another order and case, optional ones partly there, a
    // quoted description over two lines, Windows-1252, separator ",".
    const QByteArray csv = "Numero,TIPO,anno,capitolo,articolo,descrizione,importo,settore,responsabile,"
                           "classificazione,vincolo,cig,piano_conti\r\n"
                           "45,E,2024,1200,1,\"Canone d'uso, \"\"lotto\"\" B\r\nsecondo semestre\",\"1.234,56\",3,"
                           "Rossi Mario,3.0100.02,T,,E.3.01.02.01.001\r\n"
                           "45,U,2024,9100,0,Lavori scuola,98765.4,3,Rossi Mario,0402202,M,ab12345678,\r\n"
                           "7,U,2019,800,2,Fornitura \x80 caff\xE8,12,7,Bianchi,01.03.103,,,\r\n";
    // Every line here is valid, so no error may come back and all three records must be read.
    const ResidueCsv::Result r = ResidueCsv::read(write(csv), kYear);
    QVERIFY2(r.errors.isEmpty(), qPrintable(texts(r.errors).join(u'\n')));
    QCOMPARE(r.records.size(), 3);
    const ResidueRecord& a = r.records[0];
    QVERIFY(a.tipo.isRevenue());
    QCOMPARE(a.anno, 2024);
    QCOMPARE(a.numero, QStringLiteral("45"));
    // With no sub column in the header, sub defaults to 0.
    QCOMPARE(a.sub, 0); // no column: 0
    QCOMPARE(a.capitolo, 1200);
    QCOMPARE(a.articolo, 1);
    QCOMPARE(a.descrizione, QStringLiteral("Canone d'uso, \"lotto\" B\nsecondo semestre"));
    // "1.234,56" uses a dot for thousands and a comma for decimals, and it is quoted because the
    // separator here is a comma. 1234.56 is held as 12345600 units, and 98765.4 as 987654000, so
    // one euro is 10000 units.
    QCOMPARE(a.importo.units(), qint64(12345600));
    QCOMPARE(a.settore, 3);
    QCOMPARE(a.responsabile, QStringLiteral("Rossi Mario"));
    QCOMPARE(a.classificazione->code(), QStringLiteral("3.0100.02"));
    // The vincolo letters T and M map to Transfers and Loans, and an empty cell maps to None.
    QCOMPARE(a.vincolo, Constraint::Transfers);
    QCOMPARE(a.pianoConti, QStringLiteral("E.3.01.02.01.001"));
    QCOMPARE(a.line, 2);
    const ResidueRecord& b = r.records[1];
    QVERIFY(b.tipo.isExpenditure());
    // The same numero under another kind is a different key, so it is not reported as a duplicate.
    QCOMPARE(b.numero, QStringLiteral("45")); // another kind: another residue
    QCOMPARE(b.importo.units(), qint64(987654000));
    QCOMPARE(b.classificazione->code(), QStringLiteral("04.02.202"));
    QCOMPARE(b.vincolo, Constraint::Loans);
    // The CIG is stored upper-cased.
    QCOMPARE(b.cig, QStringLiteral("AB12345678"));
    QCOMPARE(b.line, 4); // the description above spans lines 2 and 3
    // The two high bytes in the third line are decoded as Windows-1252, as the expected text
    // shows.
    QCOMPARE(r.records[2].descrizione, QStringLiteral("Fornitura € caffè"));
    QCOMPARE(r.records[2].vincolo, Constraint::None);
}

void TestResidueCsv::everyWrongLineReported_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("why");
    // The columns: tipo;anno;numero;sub;capitolo;articolo;descrizione;importo;settore;responsabile;classificazione;vincolo;cig;cup
    QTest::newRow("unknown kind") << QByteArray("X;2024;1;0;100;0;d;10;1;r;3010002;;;") << "tipo" << "'X' non è un tipo";
    QTest::newRow("missing kind") << QByteArray(";2024;1;0;100;0;d;10;1;r;3010002;;;") << "tipo" << "manca il valore";
    QTest::newRow("year not a number") << QByteArray("E;duemila;1;0;100;0;d;10;1;r;3010002;;;") << "anno"
                                       << "'duemila' non è un anno valido";
    // A two-digit year is refused instead of being expanded.
    QTest::newRow("unknown year") << QByteArray("E;24;1;0;100;0;d;10;1;r;3010002;;;") << "anno" << "'24' non è un anno valido";
    QTest::newRow("year of origin after N") << QByteArray("E;2025;1;0;100;0;d;10;1;r;3010002;;;") << "anno"
                                            << "successivo all'esercizio 2024";
    QTest::newRow("number missing") << QByteArray("E;2024;;0;100;0;d;10;1;r;3010002;;;") << "numero" << "manca il valore";
    // numero may be at most 8 characters, and the message gives the actual length.
    QTest::newRow("number too long") << QByteArray("E;2024;123456789;0;100;0;d;10;1;r;3010002;;;") << "numero"
                                     << "9 caratteri, al massimo 8";
    QTest::newRow("sub out of range") << QByteArray("E;2024;1;40000;100;0;d;10;1;r;3010002;;;") << "sub" << "fuori dall'intervallo";
    QTest::newRow("chapter not a number") << QByteArray("E;2024;1;0;10a;0;d;10;1;r;3010002;;;") << "capitolo"
                                          << "non è un numero intero";
    QTest::newRow("bad amount") << QByteArray("E;2024;1;0;100;0;d;12,3,4;1;r;3010002;;;") << "importo" << "più di una virgola";
    // "1.500" is refused as ambiguous, while goodFile reads 98765.4 with its dot as a decimal
    // point.
    QTest::newRow("ambiguous amount") << QByteArray("E;2024;1;0;100;0;d;1.500;1;r;3010002;;;") << "importo" << "ambiguo";
    QTest::newRow("negative amount") << QByteArray("E;2024;1;0;100;0;d;-5;1;r;3010002;;;") << "importo" << "negativo";
    QTest::newRow("missing amount") << QByteArray("E;2024;1;0;100;0;d;;1;r;3010002;;;") << "importo" << "manca il valore";
    QTest::newRow("sector missing") << QByteArray("E;2024;1;0;100;0;d;10;;r;3010002;;;") << "settore" << "manca il valore";
    // A revenue given an expenditure-shaped code is refused with a message quoting the revenue
    // shape.
    QTest::newRow("bad code") << QByteArray("E;2024;1;0;100;0;d;10;1;r;01.03.103;;;") << "classificazione" << "3.0100.02";
    QTest::newRow("code of a title that does not exist") << QByteArray("U;2024;1;0;100;0;d;10;1;r;01.03.603;;;")
                                                         << "classificazione" << "titolo 6";
    QTest::newRow("bad constraint") << QByteArray("E;2024;1;0;100;0;d;10;1;r;3010002;X;;") << "vincolo" << "'X' non è un vincolo";
    QTest::newRow("bad CIG") << QByteArray("U;2024;1;0;100;0;d;10;1;r;0103103;;123;") << "cig" << "non è un CIG";
    QTest::newRow("bad CUP") << QByteArray("U;2024;1;0;100;0;d;10;1;r;0103103;;;J12") << "cup" << "non è un CUP";
    QTest::newRow("description too long") << QByteArray("E;2024;1;0;100;0;" + QByteArray(256, 'x') + ";10;1;r;3010002;;;")
                                          << "descrizione" << "256 caratteri, al massimo 255";
    // A 15th value under a 14-column header is reported under the column's position, not a name.
    QTest::newRow("value beyond the header") << QByteArray("E;2024;1;0;100;0;d;10;1;r;3010002;;;;oltre") << "colonna 15"
                                             << "oltre le 14 colonne";
    // Any text after a closing quote, before the next separator, is an error for that field.
    QTest::newRow("text after a closing quote") << QByteArray("E;2024;1;0;100;0;\"d\"x;10;1;r;3010002;;;") << "descrizione"
                                                << "dopo le virgolette";
}

void TestResidueCsv::everyWrongLineReported()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, column);
    QFETCH(QString, why);
    // The wrong line between good ones, twice (another number, so not a
    // repeated key): both reported with their lines; the good lines read.
    QList<QByteArray> fields = line.split(';');
    if (!fields[2].isEmpty())
        fields[2].back() = fields[2].back() == '1' ? '2' : '1';
    const QByteArray again = fields.join(';');
    const QByteArray good1 = "U;2024;900;0;100;0;buono;10;1;r;0103103;;;\n";
    const QByteArray good2 = "U;2024;901;0;100;0;buono;10;1;r;0103103;;;\n";
    const QByteArray csv = "tipo;anno;numero;sub;capitolo;articolo;descrizione;importo;settore;responsabile;"
                           "classificazione;vincolo;cig;cup\n"
                           + good1 + line + "\n" + good2 + again + "\n";
    const ResidueCsv::Result r = ResidueCsv::read(write(csv), kYear);
    // Exactly two errors come back, so each wrong line yields a single error.
    QCOMPARE(r.errors.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(r.errors[i].line, 3 + 2 * i);
        QCOMPARE(r.errors[i].column, column);
        QVERIFY2(r.errors[i].message.contains(why), qPrintable(r.errors[i].text()));
    }
    QCOMPARE(r.records.size(), 2); // the good lines
}

void TestResidueCsv::chartOfAccountsCode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("why"); // empty when the code is taken
    const QString notACode = QStringLiteral("non è un codice del piano dei conti");
    // A code is the kind's letter followed by one to five dot-separated levels. Lower case is
    // accepted and stored upper-cased, so "e.2" becomes "E.2".
    QTest::newRow("fifth level") << "U" << "U.1.03.02.99.999" << "";
    QTest::newRow("first level, lower case") << "E" << "e.2" << "";
    // Six levels, a four-digit level, an empty level, a trailing dot, the letter alone, another
    // letter, and non-ASCII digits are all refused.
    QTest::newRow("six levels") << "U" << "U.1.03.02.99.999.1" << notACode;
    QTest::newRow("four digits") << "U" << "U.1.0302" << notACode;
    QTest::newRow("empty level") << "U" << "U.1..02" << notACode;
    QTest::newRow("ending with a dot") << "U" << "U.1." << notACode;
    QTest::newRow("the letter alone") << "U" << "U" << notACode;
    QTest::newRow("another letter") << "U" << "X.1.03" << notACode;
    QTest::newRow("digits of another script") << "U" << QString::fromUtf8("U.\u0661") << notACode;
    // The letter must match the residue's kind, and the message names both.
    QTest::newRow("a revenue's code on an expenditure")
        << "U" << "E.1.01" << "il codice E.1.01 è di un'entrata, ma il residuo è un'uscita";
}

void TestResidueCsv::chartOfAccountsCode()
{
    QFETCH(QString, kind);
    QFETCH(QString, code);
    QFETCH(QString, why);
    // The header includes piano_conti but leaves out vincolo, cig and cup, so those columns are
    // optional. The classification matches the kind, so only piano_conti can fail.
    const QByteArray csv = "tipo;anno;numero;sub;capitolo;articolo;descrizione;importo;settore;responsabile;"
                           "classificazione;piano_conti\n"
                           + kind.toUtf8() + ";2024;1;0;100;0;d;10;1;r;" + (kind == "U" ? "0103103" : "3010002") + ";"
                           + code.toUtf8() + "\n";
    const ResidueCsv::Result r = ResidueCsv::read(write(csv), kYear);
    if (why.isEmpty()) {
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.isEmpty() ? QString() : r.errors.first().text()));
        QCOMPARE(r.records.size(), 1);
        QCOMPARE(r.records.first().pianoConti, code.toUpper());
        return;
    }
    QCOMPARE(r.errors.size(), 1);
    QCOMPARE(r.errors.first().column, QStringLiteral("piano_conti"));
    QVERIFY2(r.errors.first().message.contains(why), qPrintable(r.errors.first().text()));
}

void TestResidueCsv::header_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("errors");
    // The header rows below have no sub column, so this line has ten values.
    const QByteArray line = "E;2024;1;100;0;d;10;1;r;3010002\n";
    QTest::newRow("missing required column")
        << "tipo;anno;numero;capitolo;articolo;descrizione;importo;settore;responsabile\n" + line
        << QStringList{"riga 1, colonna classificazione: manca la colonna"};
    QTest::newRow("unknown column")
        << "tipo;anno;numero;capitolo;articolo;descrizione;importo;settore;responsabile;classificazione;note\n" + line
        << QStringList{"riga 1, colonna note: colonna sconosciuta"};
    // Column names are compared regardless of case, so ANNO repeats anno. The error names the
    // column in lower case.
    QTest::newRow("repeated column")
        << "tipo;anno;numero;capitolo;articolo;descrizione;importo;settore;responsabile;classificazione;ANNO\n" + line
        << QStringList{"riga 1, colonna anno: la colonna è ripetuta"};
    QTest::newRow("duplicate key")
        << QByteArray("tipo;anno;numero;sub;capitolo;articolo;descrizione;importo;settore;responsabile;classificazione\n"
                      "E;2024;1;;100;0;d;10;1;r;3010002\nE;2024;2;0;100;0;d;10;1;r;3010002\nE;2024;1;0;100;0;d;10;1;r;3010002\n")
        << QStringList{"riga 4, colonna numero: il residuo entrata 2024 / 1 è già alla riga 2"};
}

void TestResidueCsv::header()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, errors);
    const ResidueCsv::Result r = ResidueCsv::read(write(csv), kYear);
    // LineError::text() starts with "riga N, colonna X: ". The expected strings are compared as
    // prefixes of it, so the rest of each message is free.
    const QStringList got = texts(r.errors);
    QCOMPARE(got.size(), errors.size());
    for (qsizetype i = 0; i < errors.size(); ++i)
        QVERIFY2(got[i].startsWith(errors[i]), qPrintable(got[i]));
}

// A Q_OBJECT class is declared in this .cpp, so the moc output is included here.
QTEST_GUILESS_MAIN(TestResidueCsv)
#include "tst_residuecsv.moc"
