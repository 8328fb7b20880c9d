/*
 * Tests CsvReader and AmountText against small files and strings. write() puts each case's bytes
 * into a new numbered file in one temporary directory, a reader is built on that path, and records
 * are pulled with next() until it returns false. Refusals arrive as EInOutError, from the
 * constructor or from next(). A record with a local fault is still returned and carries the fault
 * in problem and problemField. Amounts are checked both as typed text and as numbers stored in
 * floating form.
 */
#include "core/platform/AmountText.h"
#include "core/platform/CsvReader.h"
#include "core/platform/Errors.h"

#include <QTemporaryDir>

#include <algorithm>
#include <QTest>

using namespace ostrel;

class TestCsvReader : public QObject {
    Q_OBJECT
private slots:
    void records_data();
    void records();
    void refusals_data();
    void refusals();
    void bounds();
    void amounts_data();
    void amounts();
    void storedNumbers_data();
    void storedNumbers();

private:
    QString write(const QByteArray& bytes);
    QTemporaryDir m_dir;
    int m_files = 0;
};

// Each call numbers a fresh file, so paths never collide inside the directory the test object
// keeps; a failed write ends the whole run through qFatal.
QString TestCsvReader::write(const QByteArray& bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("f%1.csv").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestCsvReader::records_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("header");   // names joined by "|"
    QTest::addColumn<QStringList>("rows"); // "line: field|field"
    QTest::addColumn<bool>("utf8");

    QTest::newRow("semicolons, CR LF") << QByteArray("a;b\r\n1;2\r\n3;4\r\n") << ";" << "a|b"
                                       << QStringList{"2: 1|2", "3: 3|4"} << true;
    QTest::newRow("commas, LF, no final line end") << QByteArray("a,b\n1,2\n3,4") << "," << "a|b"
                                                   << QStringList{"2: 1|2", "3: 3|4"} << true;
    QTest::newRow("semicolon header with commas in values")
        << QByteArray("tipo;importo\nE;1.234,56\n") << ";" << "tipo|importo" << QStringList{"2: E|1.234,56"} << true;
    QTest::newRow("comma header, quoted decimal comma")
        << QByteArray("tipo,importo\nE,\"1234,56\"\n") << "," << "tipo|importo" << QStringList{"2: E|1234,56"} << true;
    QTest::newRow("separator inside quotes") << QByteArray("a;b\n\"x;y\";z\n") << ";" << "a|b"
                                             << QStringList{"2: x;y|z"} << true;
    QTest::newRow("doubled quotes") << QByteArray("a;b\n\"il \"\"sole\"\"\";\"\"\"\"\n") << ";" << "a|b"
                                    << QStringList{"2: il \"sole\"|\""} << true;
    QTest::newRow("quote inside an unquoted value is a character") << QByteArray("a;b\n5\" pollici;x\n") << ";" << "a|b"
                                                                   << QStringList{"2: 5\" pollici|x"} << true;
    QTest::newRow("line break in quotes keeps the line count")
        << QByteArray("a;b\r\n1;\"due\r\nrighe\"\r\n3;4\r\n\"tre\n\nrighe\";5\n6;7\n") << ";" << "a|b"
        << QStringList{"2: 1|due\nrighe", "4: 3|4", "5: tre\n\nrighe|5", "8: 6|7"} << true;
    QTest::newRow("blank lines and lines of separators skipped, counted")
        << QByteArray("a;b\n\n1;2\n;;\n   \n3;4\n\n") << ";" << "a|b" << QStringList{"3: 1|2", "6: 3|4"} << true;
    // Quoted names come back without their quotes and without the blanks inside them.
    QTest::newRow("quoted header names") << QByteArray("\"a\";\" b \"\n1;2\n") << ";" << "a|b" << QStringList{"2: 1|2"}
                                         << true;
    QTest::newRow("header of one column") << QByteArray("solo\nx\n") << ";" << "solo" << QStringList{"2: x"} << true;
    // Short and long records are neither padded nor cut to the header's width.
    QTest::newRow("fewer and more values than the header are given as they are")
        << QByteArray("a;b;c\n1\n1;2;3;4\n") << ";" << "a|b|c" << QStringList{"2: 1", "3: 1|2|3|4"} << true;
    QTest::newRow("UTF-8 with byte order mark") << QByteArray("\xEF\xBB\xBFnome;città\nNiccolò;Forlì\n") << ";"
                                                << "nome|città" << QStringList{"2: Niccolò|Forlì"} << true;
    QTest::newRow("UTF-8 without byte order mark") << QByteArray("nome;importo\n\xE2\x82\xAC caffè;1\n") << ";"
                                                   << "nome|importo" << QStringList{"2: € caffè|1"} << true;
    // The utf8 column is false here, so the reader must report Windows-1252 and give the text
    // shown, euro sign included.
    QTest::newRow("Windows-1252") << QByteArray("nome;citt\xE0\nNiccol\xF2;\x80 5\n") << ";" << "nome|città"
                                  << QStringList{"2: Niccolò|€ 5"} << false;
    QTest::newRow("Windows-1252 quoted across lines")
        << QByteArray("a;b\n\"perch\xE9\r\nno\";x\n") << ";" << "a|b" << QStringList{"2: perché\nno|x"} << false;
}

void TestCsvReader::records()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, separator);
    QFETCH(QString, header);
    QFETCH(QStringList, rows);
    QFETCH(bool, utf8);
    CsvReader reader(write(bytes));
    QCOMPARE(reader.separator(), separator.at(0));
    QCOMPARE(reader.header().join(u'|'), header);
    // Plain ASCII reads the same either way.
    if (std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) >= 0x80; }))
        QCOMPARE(reader.encoding(), utf8 ? CsvReader::Encoding::Utf8 : CsvReader::Encoding::Windows1252);
    QStringList got;
    CsvReader::Record record;
    while (reader.next(record)) {
        // No record in these rows may carry a problem; if one does, its message is printed.
        QVERIFY2(record.problem.isEmpty(), qPrintable(record.problem));
        got.append(QString::number(record.line) + QStringLiteral(": ") + record.fields.join(u'|'));
    }
    QCOMPARE(got, rows);
}

void TestCsvReader::refusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty file") << QByteArray() << "la prima riga deve contenere i nomi delle colonne";
    QTest::newRow("blank first line") << QByteArray("\na;b\n") << "la prima riga deve contenere i nomi delle colonne";
    // The length is given because the embedded NUL would end a C string: 4 + 4 + 2 + 1 + 2 makes
    // 13. The literal is split so the escape is not read together with the digit 4.
    QTest::newRow("NUL byte") << QByteArray("a;b\n1;2\n3;\0" "4\n", 13) << "la riga 3 contiene un carattere nullo";
    // The unclosed quote is named by the line it opens on, not by the line where the file ends.
    QTest::newRow("quote never closed") << QByteArray("a;b\n1;2\n3;\"quattro\n5;6\n") << "aperto alla riga 3 non si chiude";
    QTest::newRow("quote never closed in the header") << QByteArray("a;\"b\n1;2\n") << "aperto alla riga 1";
}

void TestCsvReader::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString path = write(bytes);
    try {
        CsvReader reader(path);
        CsvReader::Record record;
        while (reader.next(record)) {
        }
        // Reaching this line means the whole file was read without a refusal.
        QFAIL("not refused");
    } catch (const EInOutError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        // Each refusal must also name the file's path.
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
}

void TestCsvReader::bounds()
{
    // A line longer than the bound is refused naming it, before any record.
    QByteArray longLine = "a;b\n1;2\n" + QByteArray(CsvReader::kMaxLineBytes + 1, 'x') + "\n";
    // The constructor itself must refuse; the second construction below exists only to look at the
    // message.
    QVERIFY_THROWS_EXCEPTION(EInOutError, CsvReader(write(longLine)));
    try {
        CsvReader reader(write(longLine));
    } catch (const EInOutError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("la riga 3 supera")), qPrintable(e.message()));
    }
    // A quote left open over many lines stops at the record bound, naming
    // where it opened, not at the end of a large file.
    QByteArray open = "a;b\n\"x";
    for (int i = 0; i < 40; ++i)
        open += '\n' + QByteArray(CsvReader::kMaxRecordChars / 32, 'y');
    CsvReader reader(write(open));
    CsvReader::Record record;
    try {
        reader.next(record);
        QFAIL("not refused");
    } catch (const EInOutError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("aperto alla riga 2 supera")), qPrintable(e.message()));
    }
    // Text after a closing quote is a problem of its record, which is read on.
    CsvReader after(write("a;b;c\n\"x\"y;2;3\n4;5;6\n"));
    QVERIFY(after.next(record));
    QCOMPARE(record.problemField, 0);
    QVERIFY(record.problem.contains(QStringLiteral("dopo le virgolette di chiusura")));
    // The field keeps both parts as "xy", and the record after it is still read.
    QCOMPARE(record.fields, QStringList({"xy", "2", "3"}));
    QVERIFY(after.next(record));
    QVERIFY(record.problem.isEmpty());
    QCOMPARE(record.line, 3);
    // Not a file, no file.
    QVERIFY_THROWS_EXCEPTION(EInOutError, CsvReader(m_dir.path()));
    QVERIFY_THROWS_EXCEPTION(EInOutError, CsvReader(m_dir.filePath(QStringLiteral("manca.csv"))));
}

void TestCsvReader::amounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cents"); // -1: refused
    QTest::addColumn<QString>("why");
    QTest::newRow("thousands and comma") << "1.234,56" << qint64(123456) << "";
    QTest::newRow("comma") << "1234,56" << qint64(123456) << "";
    QTest::newRow("point") << "1234.56" << qint64(123456) << "";
    QTest::newRow("whole") << "1234" << qint64(123400) << "";
    QTest::newRow("one decimal") << "0,5" << qint64(50) << "";
    QTest::newRow("one decimal, point") << "7.5" << qint64(750) << "";
    QTest::newRow("no integer digit") << ",75" << qint64(75) << "";
    QTest::newRow("millions") << "1.234.567,89" << qint64(123456789) << "";
    // Points between three-digit groups are read as grouping, so the value is 1234567 with no
    // cents.
    QTest::newRow("millions without decimals") << "1.234.567" << qint64(123456700) << "";
    QTest::newRow("negative") << "-12,50" << qint64(-1250) << "";
    QTest::newRow("euro sign and blanks") << "  € 1.234,56 " << qint64(123456) << "";
    QTest::newRow("euro sign after") << "12,00 €" << qint64(1200) << "";
    QTest::newRow("negative before euro sign") << "-€ 3,00" << qint64(-300) << "";
    QTest::newRow("leading zeros") << "0001,10" << qint64(110) << "";
    QTest::newRow("three decimals") << "1234,567" << qint64(-1) << "più di due decimali";
    // After four integer digits the point is not taken for grouping; the refusal gives the
    // three-decimals reason, not ambiguity.
    QTest::newRow("three decimals, point, not a grouping") << "1234.567" << qint64(-1) << "più di due decimali";
    // A single point followed by exactly three digits could be grouping or decimals, so it is
    // refused.
    QTest::newRow("ambiguous point") << "1.234" << qint64(-1) << "ambiguo";
    QTest::newRow("two commas") << "1,234,56" << qint64(-1) << "più di una virgola";
    // Groups after the first must have three digits; the reason quotes the expected form.
    QTest::newRow("bad grouping") << "12.34,56" << qint64(-1) << "1.234,56";
    QTest::newRow("grouping and point") << "1.234.56" << qint64(-1) << "1.234,56";
    QTest::newRow("letters") << "12a" << qint64(-1) << "non è un importo";
    QTest::newRow("exponent") << "1e3" << qint64(-1) << "non è un importo";
    QTest::newRow("sign only") << "-" << qint64(-1) << "non è un importo";
    // Fourteen integer digits exceed the bound the reason names.
    QTest::newRow("too many digits") << "12345678901234,00" << qint64(-1) << "massimo";
}

void TestCsvReader::amounts()
{
    QFETCH(QString, text);
    QFETCH(qint64, cents);
    QFETCH(QString, why);
    QString reason;
    const std::optional<Amount> a = AmountText::parse(text, &reason);
    // A -1 in the cents column marks a text that must be refused, with why somewhere in the
    // reason.
    if (cents == -1) {
        QVERIFY(!a);
        QVERIFY2(reason.contains(why), qPrintable(reason));
        return;
    }
    QVERIFY2(a, qPrintable(reason));
    // An Amount counts hundredths of a cent: "1.234,56" is 123456 cents, or 12345600 units.
    QCOMPARE(a->units(), cents * 100);
    // Written back in the CSV's form and read again.
    QCOMPARE(AmountText::parse(AmountText::italian(*a)), a);
}

void TestCsvReader::storedNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("plain") << "1234.5" << qint64(123450);
    // The exponent form 1.23456E3 is 1234.56, or 123456 cents.
    QTest::newRow("exponent") << "1.23456E3" << qint64(123456);
    // Floating noise past the cents is dropped: 0.30000000000000004 gives 30 cents.
    QTest::newRow("binary noise") << "0.30000000000000004" << qint64(30);
    QTest::newRow("large with noise") << "123456789.12000001" << qint64(12345678912);
    QTest::newRow("negative") << "-0.02" << qint64(-2);
    // A real third decimal is refused; so is a decimal comma, which the stored-number parser does
    // not take.
    QTest::newRow("third decimal") << "12.345" << qint64(-1);
    QTest::newRow("not a number") << "12,5" << qint64(-1);
}

void TestCsvReader::storedNumbers()
{
    QFETCH(QString, text);
    QFETCH(qint64, cents);
    QString why;
    const std::optional<Amount> a = AmountText::parseStoredNumber(text, &why);
    if (cents == -1) {
        QVERIFY(!a);
        QVERIFY(!why.isEmpty());
        return;
    }
    QVERIFY2(a, qPrintable(why));
    QCOMPARE(a->units(), cents * 100);
}

QTEST_GUILESS_MAIN(TestCsvReader)
#include "tst_csvreader.moc"
