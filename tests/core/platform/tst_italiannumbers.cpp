/*
 * Checks ItalianNumbers::parseAmount, which reads an amount typed or pasted in Italian form and
 * returns no value when the text is not one. Accepted rows give their expected value; refused rows
 * carry 0.0, which is never compared.
 */
#include "core/platform/ItalianNumbers.h"

#include <QTest>

using namespace ostrel;

class TestItalianNumbers : public QObject {
    Q_OBJECT
private slots:
    void typedAmounts_data();
    void typedAmounts();
};

void TestItalianNumbers::typedAmounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<double>("value");

    // Accepted: blanks, non-breaking ones included, around the text, a euro sign before or after
    // the number, a minus before or after the euro, thousands points in groups of three, a leading
    // comma and an exponent.
    QTest::newRow("plain") << "688,22" << true << 688.22;
    QTest::newRow("blanks around") << "  688,22 \t" << true << 688.22;
    QTest::newRow("non-breaking blanks around") << QStringLiteral("\u00a0688,22\u00a0") << true << 688.22;
    QTest::newRow("as shown") << "€ 688,22" << true << 688.22;
    QTest::newRow("as shown with thousands") << "€ 1.213,64" << true << 1213.64;
    QTest::newRow("as shown, millions") << "€ 987.654.321,99" << true << 987654321.99;
    QTest::newRow("as shown below one") << "€ ,50" << true << 0.5;
    QTest::newRow("as shown, negative") << "-€ 12,00" << true << -12.0;
    QTest::newRow("sign after the euro") << "€ -12" << true << -12.0;
    QTest::newRow("euro after the number") << "1.213,64 €" << true << 1213.64;
    QTest::newRow("euro without blank") << "€1.000,50" << true << 1000.5;
    QTest::newRow("thousands with decimals") << "1.000,50" << true << 1000.5;
    QTest::newRow("two thousands points") << "1.000.000" << true << 1000000.0;
    QTest::newRow("exponent kept") << "1,5E3" << true << 1500.0;

    // A single point with no comma could mean 1 or 1000, so it is refused; so are groups not of
    // three digits, a point after the comma, inner blanks, a repeated euro or sign, and other
    // currencies.
    QTest::newRow("one point, no comma: 1 or 1000") << "1.000" << false << 0.0;
    QTest::newRow("decimal point") << "12.50" << false << 0.0;
    QTest::newRow("group of two") << "1.00,50" << false << 0.0;
    QTest::newRow("group of four") << "1.0000,50" << false << 0.0;
    QTest::newRow("four digits before the point") << "1000.000,50" << false << 0.0;
    QTest::newRow("point after the comma") << "1,000.50" << false << 0.0;
    QTest::newRow("leading point") << ".500,00" << false << 0.0;
    QTest::newRow("blank inside") << "1 000,50" << false << 0.0;
    QTest::newRow("two euro signs") << "€ 12 €" << false << 0.0;
    QTest::newRow("two signs") << "-€ -12" << false << 0.0;
    QTest::newRow("euro only") << "€" << false << 0.0;
    QTest::newRow("blank") << "   " << false << 0.0;
    QTest::newRow("letters") << "12a" << false << 0.0;
    QTest::newRow("other currency") << "$ 12" << false << 0.0;
}

void TestItalianNumbers::typedAmounts()
{
    QFETCH(QString, text);
    QFETCH(bool, read);
    QFETCH(double, value);
    const std::optional<double> amount = ItalianNumbers::parseAmount(text);
    QCOMPARE(amount.has_value(), read);
    if (read)
        QCOMPARE(*amount, value);
}

QTEST_APPLESS_MAIN(TestItalianNumbers)
#include "tst_italiannumbers.moc"
