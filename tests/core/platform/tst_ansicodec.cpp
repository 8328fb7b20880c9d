/*
 * Checks the Ansi helpers: decode and encode between bytes and QString both ways, what encode
 * writes for characters it cannot represent, and how splitLines breaks text. Each test method
 * reads rows from its _data twin, so a new case is one more newRow with the columns that twin
 * declares.
 */
#include "core/platform/AnsiCodec.h"

#include <QTest>

using namespace ostrel;

class TestAnsiCodec : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void unrepresentableBecomesQuestionMark_data();
    void unrepresentableBecomesQuestionMark();
    void splitLines_data();
    void splitLines();
};

void TestAnsiCodec::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("Canoni d'affitto") << QStringLiteral("Canoni d'affitto");
    // The literal is split after the escape because a hex escape runs on over the hex digits that
    // follow it, and C is one.
    QTest::newRow("accented letters") << QByteArray("citt\xe0 \xe8 \xc0 N\xcc" "COL\xd2")
                                      << QStringLiteral("città è À NÌCOLÒ");
    QTest::newRow("euro and quotes") << QByteArray("\x80 \x93x\x94 \x96")
                                     << QStringLiteral("€ “x” –");
    // A byte with no mapping decodes to the character of the same number and encodes back to that
    // byte, so it survives the round trip.
    QTest::newRow("undefined byte keeps its value") << QByteArray("\x81") << QString(QChar(0x81));
}

void TestAnsiCodec::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(Ansi::decode(bytes), text);
    QCOMPARE(Ansi::encode(text), bytes);
}

void TestAnsiCodec::unrepresentableBecomesQuestionMark_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("greek") << QStringLiteral("αβ") << QByteArray("??");
    // The emoji is two UTF-16 units in the QString but gives one question mark: replacement goes
    // by character, not by unit.
    QTest::newRow("emoji is one character") << QStringLiteral("a😀b") << QByteArray("a?b");
}

void TestAnsiCodec::unrepresentableBecomesQuestionMark()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Ansi::encode(text), bytes);
}

void TestAnsiCodec::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("crlf") << QStringLiteral("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("no final line end") << QStringLiteral("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("lf and cr") << QStringLiteral("a\nb\rc") << QStringList{"a", "b", "c"};
    QTest::newRow("empty line kept") << QStringLiteral("a\r\n\r\nb") << QStringList{"a", "", "b"};
    // A null string yields no lines at all, not one empty line.
    QTest::newRow("empty text") << QString() << QStringList{};
}

void TestAnsiCodec::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(Ansi::splitLines(text), lines);
}

QTEST_GUILESS_MAIN(TestAnsiCodec)
#include "tst_ansicodec.moc"
