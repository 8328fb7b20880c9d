/*
 * Checks the rules for the ordinary reassessment of residues: which years can be reassessed and
 * how their columns are captioned, how expenditure and revenue classification codes are parsed or
 * refused, how elimination causes are read from text for each kind of residue, which refusals
 * checkOutcome returns and in what order, and how a residue's age puts it in a band. Most checks
 * are data-driven. Each _data slot declares columns and rows, and the slot of the same name
 * fetches one row at a time and compares it with what the library returns. Refusal messages are
 * matched on a fragment, not in full.
 */
#include "core/ordinary/Classification.h"
#include "core/ordinary/EliminationCause.h"
#include "core/ordinary/OutcomeRules.h"
#include "core/ordinary/ReassessmentYear.h"

#include <QTest>

using namespace ostrel;

namespace {

// Turns plain numbers in the tables into Amount values. The "cents add up" row expects 0.1 and
// 0.2, once converted here, to match 0.3 exactly with no refusal.
Amount euro(double value)
{
    return Amount::fromDouble(value);
}

} // namespace

// QTest runs each private slot as a test function, and it feeds each slot the rows of the _data
// slot of the same name.
class TestOrdinaryRules : public QObject {
    Q_OBJECT
private slots:
    void years();
    void classification_data();
    void classification();
    void causes_data();
    void causes();
    void outcome_data();
    void outcome();
    void ageBands_data();
    void ageBands();
};

void TestOrdinaryRules::years()
{
    // The extraordinary year covers residues at 31/12/2014. Its captions are the three following
    // years plus a "beyond" column.
    const ReassessmentYear extraordinary = ReassessmentYear::extraordinary();
    QVERIFY(!extraordinary.isOrdinary());
    QCOMPARE(extraordinary.captions(), QStringList({"2015", "2016", "2017", "oltre il 2017"}));
    QCOMPARE(extraordinary.title(), QStringLiteral("Riaccertamento straordinario dei residui al 31/12/2014"));

    // ordinary() gives an empty result for a refused year, so the test checks it before
    // dereferencing. For N = 2024 the captions are N+1 to N+3 and "oltre il 2027", and the Later
    // slot maps to N+4, which is 2028.
    const auto y2024 = ReassessmentYear::ordinary(2024);
    QVERIFY(y2024);
    QCOMPARE(y2024->residuesYear(), 2024);
    QCOMPARE(y2024->captions(), QStringList({"2025", "2026", "2027", "oltre il 2027"}));
    QCOMPARE(y2024->yearOf(ReassessmentYear::Slot::Later), 2028);
    QCOMPARE(y2024->title(), QStringLiteral("Riaccertamento ordinario dei residui al 31/12/2024"));
    QVERIFY(*y2024 != extraordinary);

    // The accepted range is tested at both ends: 2015 and 2099 are accepted, and 2014 and 2100
    // just outside are refused.
    QVERIFY(ReassessmentYear::ordinary(2015));
    QVERIFY(ReassessmentYear::ordinary(2099));
    // Zero and negative years are refused too. Each refusal text must quote the rejected number,
    // so the user can see which value was wrong.
    for (int bad : {2014, 2100, 0, -2024}) {
        QVERIFY2(!ReassessmentYear::ordinary(bad), qPrintable(QString::number(bad)));
        QVERIFY(ReassessmentYear::yearRefusal(bad).contains(QString::number(bad)));
    }
    // An empty refusal text is how yearRefusal reports an acceptable year.
    QVERIFY(ReassessmentYear::yearRefusal(2020).isEmpty());
}

// Each row pairs a kind (U for expenditure, E for revenue) and an input text with either the
// parsed fields or, for refused input, a fragment of the reason.
void TestOrdinaryRules::classification_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    // Empty when refused; else code, titolo, part (C, K or -), groupCode.
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("titolo");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("why");

    // An expenditure code is two digits, two digits and three digits, and the first of the last
    // three is the titolo. For 01.03.103 that gives titolo 1, and the group is the code up to that
    // digit, 01.03.1. The dots may be left out, and surrounding blanks are trimmed.
    QTest::newRow("expenditure dotted") << "U" << "01.03.103" << "01.03.103" << 1 << "C" << "01.03.1" << "";
    QTest::newRow("expenditure seven digits") << "U" << "0103103" << "01.03.103" << 1 << "C" << "01.03.1" << "";
    QTest::newRow("expenditure blanks around") << "U" << " 10.05.202 " << "10.05.202" << 2 << "K" << "10.05.2" << "";
    // For expenditure, titles 1 and 4 are current, 2 and 3 are capital, and 5 and 7 belong to no
    // part.
    QTest::newRow("expenditure title 3 is capital") << "U" << "01.03.301" << "01.03.301" << 3 << "K" << "01.03.3" << "";
    QTest::newRow("expenditure title 4 is current") << "U" << "50.02.403" << "50.02.403" << 4 << "C" << "50.02.4" << "";
    QTest::newRow("expenditure title 5 in no part") << "U" << "60.01.501" << "60.01.501" << 5 << "-" << "60.01.5" << "";
    QTest::newRow("expenditure title 7 in no part") << "U" << "99.01.701" << "99.01.701" << 7 << "-" << "99.01.7" << "";
    // A revenue code is one digit for the titolo, four digits and two digits. 3010002 is read as
    // 3.0100.02, and its group is titolo plus the four digits, 3.0100. Title 3 is current, 4 and 6
    // are capital, and 9 has no part.
    QTest::newRow("revenue dotted") << "E" << "3.0100.02" << "3.0100.02" << 3 << "C" << "3.0100" << "";
    QTest::newRow("revenue seven digits") << "E" << "3010002" << "3.0100.02" << 3 << "C" << "3.0100" << "";
    QTest::newRow("revenue title 4 is capital") << "E" << "4020001" << "4.0200.01" << 4 << "K" << "4.0200" << "";
    QTest::newRow("revenue title 6 is capital") << "E" << "6.0300.01" << "6.0300.01" << 6 << "K" << "6.0300" << "";
    QTest::newRow("revenue title 9 in no part") << "E" << "9010001" << "9.0100.01" << 9 << "-" << "9.0100" << "";

    // From here on every row is refused, so the code column stays empty and why holds the fragment
    // expected in the reason.
    QTest::newRow("empty") << "U" << "" << "" << 0 << "" << "" << "manca la classificazione";
    // A code shaped for the other kind is refused with a reason that quotes an example of the
    // right shape, for instance 01.03.103 for expenditure.
    QTest::newRow("revenue shape on expenditure") << "U" << "3.0100.02" << "" << 0 << "" << "" << "01.03.103";
    QTest::newRow("expenditure shape on revenue") << "E" << "01.03.103" << "" << 0 << "" << "" << "3.0100.02";
    // Six digits, a letter O in place of a zero, and dots in only some places are all refused as
    // not being a classification.
    QTest::newRow("six digits") << "U" << "010310" << "" << 0 << "" << "" << "non è una classificazione";
    QTest::newRow("letters") << "E" << "3O10002" << "" << 0 << "" << "" << "non è una classificazione";
    QTest::newRow("mixed separators") << "U" << "0103.103" << "" << 0 << "" << "" << "non è una classificazione";
    // Titles that do not exist for the kind are refused, and the reason names the title.
    QTest::newRow("expenditure title 6 does not exist") << "U" << "01.03.601" << "" << 0 << "" << "" << "titolo 6";
    QTest::newRow("revenue title 8 does not exist") << "E" << "8010001" << "" << 0 << "" << "" << "titolo 8";
    QTest::newRow("title 0") << "E" << "0010001" << "" << 0 << "" << "" << "titolo 0";
    // A segment of all zeros is refused, and the reason names the segment and its value. For
    // revenue that value includes the titolo digit, as in 30000.
    QTest::newRow("missione 00") << "U" << "00.03.103" << "" << 0 << "" << "" << "missione 00";
    QTest::newRow("programma 00") << "U" << "01.00.103" << "" << 0 << "" << "" << "programma 00";
    QTest::newRow("macroaggregato x00") << "U" << "01.03.100" << "" << 0 << "" << "" << "macroaggregato 100";
    QTest::newRow("tipologia x0000") << "E" << "3.0000.02" << "" << 0 << "" << "" << "tipologia 30000";
    QTest::newRow("categoria 00") << "E" << "3.0100.00" << "" << 0 << "" << "" << "categoria 00";
}

void TestOrdinaryRules::classification()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(int, titolo);
    QFETCH(QString, part);
    QFETCH(QString, group);
    QFETCH(QString, why);
    QString reason;
    // The kind column only holds U or E, so fromCode always has a value to dereference here.
    const auto c = Classification::parse(*ResidueKind::fromCode(kind), text, &reason);
    // An empty expected code marks a row that must be refused, with the reason containing the
    // fragment.
    if (code.isEmpty()) {
        QVERIFY(!c);
        QVERIFY2(reason.contains(why), qPrintable(reason));
        return;
    }
    QVERIFY2(c, qPrintable(reason));
    QCOMPARE(c->code(), code);
    // digits() is the normalised code with its dots removed, for example 0103103 for 01.03.103.
    QCOMPARE(c->digits(), QString(code).remove(u'.'));
    QCOMPARE(c->titolo(), titolo);
    // The table's C, K or - letter is mapped to the matching BudgetPart value.
    QCOMPARE(c->part(), part == u"C" ? BudgetPart::Current : part == u"K" ? BudgetPart::Capital : BudgetPart::None);
    QCOMPARE(c->groupCode(), group);
    // Treasury advances and clearing accounts only, and each says why.
    const bool never = kind == u"E" ? titolo == 7 || titolo == 9 : titolo == 5 || titolo == 7;
    QCOMPARE(c->neverReimputed(), never);
    // The refusal text is empty exactly when reimputation is allowed, so the two calls must agree.
    QCOMPARE(c->reimputationRefusal().isEmpty(), !never);
}

void TestOrdinaryRules::causes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code"); // empty: refused
    // Revenue matching ignores case and surrounding blanks, and it accepts a cause's label as well
    // as its code.
    QTest::newRow("revenue code") << "E" << "inesigibile" << "inesigibile";
    QTest::newRow("revenue code, case and blanks") << "E" << "  Stralcio " << "stralcio";
    QTest::newRow("revenue label") << "E" << "Riclassificazione" << "riclassificazione";
    QTest::newRow("expenditure economy") << "U" << "economia" << "economia";
    // For expenditure, "insussistente" and the label "Economia / insussistenza" both resolve to
    // the economia cause.
    QTest::newRow("expenditure label") << "U" << "Economia / insussistenza" << "economia";
    QTest::newRow("expenditure insussistente is the economy") << "U" << "insussistente" << "economia";
    // prescritto applies to both kinds. The next rows give causes tied to the other kind, which
    // must be refused.
    QTest::newRow("prescription on both") << "U" << "PRESCRITTO" << "prescritto";
    QTest::newRow("stralcio is revenue only") << "U" << "stralcio" << "";
    QTest::newRow("inesigibile is revenue only") << "U" << "inesigibile" << "";
    QTest::newRow("economia is expenditure only") << "E" << "economia" << "";
    QTest::newRow("unknown") << "E" << "perso" << "";
}

void TestOrdinaryRules::causes()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, code);
    const ResidueKind k = *ResidueKind::fromCode(kind);
    QString why;
    // On refusal, fromText writes its reason through the last argument.
    const auto cause = EliminationCauses::fromText(k, text, &why);
    if (code.isEmpty()) {
        QVERIFY(!cause);
        // The refusal lists what the kind accepts.
        for (EliminationCause c : EliminationCauses::forKind(k))
            QVERIFY2(why.contains(EliminationCauses::code(c)), qPrintable(why));
        return;
    }
    QVERIFY2(cause, qPrintable(why));
    QCOMPARE(EliminationCauses::code(*cause), code);
    // Any accepted cause must also pass appliesTo for the kind it was read under.
    QVERIFY(EliminationCauses::appliesTo(*cause, k));
    // Codes and labels read back as themselves.
    QCOMPARE(EliminationCauses::fromText(k, EliminationCauses::label(*cause)), cause);
}

void TestOrdinaryRules::outcome_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("yearOfOrigin");
    QTest::addColumn<QString>("classification");
    QTest::addColumn<double>("amount");
    // eliminated, N+1, N+2, N+3, later, kept
    QTest::addColumn<QList<double>>("parts");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("doubtful");
    QTest::addColumn<QString>("motivation");
    // "field: a part of the message", in the order returned.
    QTest::addColumn<QStringList>("refusals");

    // Both codes are valid and reimputable: revenue title 3 and expenditure title 1.
    const QString rev = "3010002";
    const QString exp = "01.03.103";
    using L = QList<double>;
    // When the whole residue is kept, it needs no cause and no motivation.
    QTest::newRow("all kept") << "E" << 2024 << rev << 1000.0 << L{0, 0, 0, 0, 0, 1000} << "" << false << "" << QStringList();
    // 100 eliminated + 300 at N+1 + 200 beyond + 400 kept = 1000. Because part is eliminated, both
    // a cause and a motivation are given.
    QTest::newRow("split three ways") << "U" << 2024 << exp << 1000.0 << L{100, 300, 0, 0, 200, 400} << "economia" << false
                                      << "lavori conclusi con ribasso" << QStringList();
    QTest::newRow("cents add up") << "E" << 2024 << rev << 0.3 << L{0.1, 0.2, 0, 0, 0, 0} << "insussistente" << false
                                  << "doppia registrazione" << QStringList();
    // A doubtful flag is accepted on revenue. The expenditure row below shows it refused there.
    QTest::newRow("doubtful revenue kept") << "E" << 2022 << rev << 50.0 << L{0, 0, 0, 0, 0, 50} << "" << true << ""
                                           << QStringList();
    // The parts still add up to 1000 (-100 + 1100), so only the sign is refused. The message shows
    // the formatted amount.
    QTest::newRow("negative part") << "U" << 2024 << exp << 1000.0 << L{-100, 0, 0, 0, 0, 1100} << "economia" << false
                                   << "m" << QStringList{"eliminato: l'importo eliminato è negativo (-€ 100,00)"};
    // Parts totalling 900 against 1000 report what is missing. Parts totalling 1100 report the
    // surplus, each as a formatted amount.
    QTest::newRow("parts short of the residue") << "E" << 2024 << rev << 1000.0 << L{0, 0, 0, 0, 0, 900} << "" << false
                                                << "" << QStringList{"importo: mancano € 100,00"};
    QTest::newRow("parts over the residue") << "E" << 2024 << rev << 1000.0 << L{0, 500, 0, 0, 0, 600} << "" << false
                                            << "" << QStringList{"importo: avanzano € 100,00"};
    // The parts add up to 1000, but two of them have three decimals. Each such field is refused on
    // its own, later before kept.
    QTest::newRow("more than two decimals") << "E" << 2024 << rev << 1000.0 << L{0, 0, 0, 0, 0.005, 999.995} << ""
                                            << false << ""
                                            << QStringList{"reimputato_oltre: più di due decimali",
                                                           "mantenuto: più di due decimali"};
    // Only residues that arose in year N (2024) can be reimputed. Each non-zero reimputed column
    // gets its own refusal, and zero columns get none.
    QTest::newRow("re-imputing an older residue")
        << "E" << 2023 << rev << 1000.0 << L{0, 400, 0, 0, 0, 600} << "" << false << ""
        << QStringList{"reimputato_n1: solo i residui sorti nel 2024, e questo è del 2023"};
    QTest::newRow("re-imputing an older residue, two years")
        << "U" << 2020 << exp << 1000.0 << L{0, 0, 500, 500, 0, 0} << "" << false << ""
        << QStringList{"reimputato_n2: questo è del 2020", "reimputato_n3: questo è del 2020"};
    // Titles that are never reimputed are refused for each reimputed column, and the message names
    // the title and the kind.
    QTest::newRow("re-imputing revenue title 9") << "E" << 2024 << "9.0100.01" << 10.0 << L{0, 10, 0, 0, 0, 0} << ""
                                                 << false << "" << QStringList{"reimputato_n1: titolo 9 delle entrate"};
    QTest::newRow("re-imputing revenue title 7") << "E" << 2024 << "7.0100.01" << 10.0 << L{0, 0, 0, 0, 10, 0} << ""
                                                 << false << "" << QStringList{"reimputato_oltre: titolo 7 delle entrate"};
    QTest::newRow("re-imputing expenditure title 7") << "U" << 2024 << "99.01.701" << 10.0 << L{0, 10, 0, 0, 0, 0} << ""
                                                     << false << "" << QStringList{"reimputato_n1: titolo 7 delle uscite"};
    QTest::newRow("re-imputing expenditure title 5") << "U" << 2024 << "60.01.501" << 10.0 << L{0, 10, 0, 0, 0, 0} << ""
                                                     << false << "" << QStringList{"reimputato_n1: titolo 5 delle uscite"};
    // A residue with no classification cannot be reimputed, because its title is unknown.
    QTest::newRow("re-imputing without classification") << "U" << 2024 << "" << 10.0 << L{0, 10, 0, 0, 0, 0} << ""
                                                         << false << "" << QStringList{"reimputato_n1: non ha la classificazione"};
    // Eliminating without a cause is refused, and the message quotes the eliminated amount.
    QTest::newRow("elimination without cause") << "E" << 2024 << rev << 100.0 << L{100, 0, 0, 0, 0, 0} << "" << false
                                               << "debitore fallito" << QStringList{"causa: manca la causa dell'eliminazione di € 100,00"};
    QTest::newRow("elimination without motivation") << "E" << 2024 << rev << 100.0 << L{100, 0, 0, 0, 0, 0}
                                                    << "inesigibile" << false << ""
                                                    << QStringList{"motivazione: manca la motivazione dell'eliminazione"};
    // A motivation made only of blanks and newlines counts as missing.
    QTest::newRow("motivation of blanks only") << "E" << 2024 << rev << 100.0 << L{100, 0, 0, 0, 0, 0} << "inesigibile"
                                               << false << "  \n " << QStringList{"motivazione: manca la motivazione"};
    // A cause given with nothing eliminated is refused as well.
    QTest::newRow("cause without an eliminated amount") << "E" << 2024 << rev << 100.0 << L{0, 0, 0, 0, 0, 100}
                                                        << "prescritto" << false << ""
                                                        << QStringList{"causa: nessun importo eliminato"};
    // stralcio is found through the revenue lookup in outcome(), and it is then refused because
    // this residue is an expenditure.
    QTest::newRow("cause of revenues on an expenditure") << "U" << 2024 << exp << 100.0 << L{100, 0, 0, 0, 0, 0}
                                                         << "stralcio" << false << "m"
                                                         << QStringList{"causa: la causa 'stralcio' non vale per le uscite"};
    // Keeping a residue needs a motivation from N-5 (2019) on. At N-4 (2020) none is needed.
    QTest::newRow("kept at N-5 without motivation") << "E" << 2019 << rev << 100.0 << L{0, 0, 0, 0, 0, 100} << "" << false
                                                    << "" << QStringList{"motivazione: il residuo è del 2019"};
    QTest::newRow("kept at N-4 needs none") << "E" << 2020 << rev << 100.0 << L{0, 0, 0, 0, 0, 100} << "" << false << ""
                                            << QStringList();
    QTest::newRow("kept at N-5 with motivation") << "U" << 2019 << exp << 100.0 << L{0, 0, 0, 0, 0, 100} << "" << false
                                                 << "contenzioso in corso" << QStringList();
    // A residue much older than N draws no refusal when it is eliminated whole with a cause and a
    // motivation.
    QTest::newRow("old residue eliminated whole") << "E" << 2010 << rev << 100.0 << L{100, 0, 0, 0, 0, 0} << "prescritto"
                                                  << false << "termine decorso" << QStringList();
    QTest::newRow("doubtful expenditure") << "U" << 2024 << exp << 100.0 << L{0, 0, 0, 0, 0, 100} << "" << true << ""
                                          << QStringList{"dubbio: solo un residuo attivo"};
    // A year of origin later than N is refused, and the message quotes both years.
    QTest::newRow("year of origin after N") << "E" << 2025 << rev << 100.0 << L{0, 0, 0, 0, 0, 100} << "" << false << ""
                                            << QStringList{"anno: l'anno di origine 2025 è successivo all'esercizio 2024"};
    // Several refusals come back in the fields' order. Here 50 + 40 = 90 leaves 10 missing, the
    // elimination has no cause, the doubtful flag is set on an expenditure, and the motivation is
    // missing.
    QTest::newRow("several at once, in the fields' order")
        << "U" << 2018 << exp << 100.0 << L{50, 0, 0, 0, 0, 40} << "" << true << ""
        << QStringList{"importo: mancano € 10,00", "causa: manca la causa", "dubbio: solo un residuo attivo",
                       "motivazione: manca la motivazione"};
}

void TestOrdinaryRules::outcome()
{
    QFETCH(QString, kind);
    QFETCH(int, yearOfOrigin);
    QFETCH(QString, classification);
    QFETCH(double, amount);
    QFETCH(QList<double>, parts);
    QFETCH(QString, cause);
    QFETCH(bool, doubtful);
    QFETCH(QString, motivation);
    QFETCH(QStringList, refusals);

    OrdinaryResidue residue;
    residue.kind = *ResidueKind::fromCode(kind);
    residue.yearOfOrigin = yearOfOrigin;
    // An empty classification leaves the residue unclassified. parse is called here with no reason
    // pointer.
    if (!classification.isEmpty())
        residue.classification = Classification::parse(residue.kind, classification);
    residue.amount = euro(amount);
    Outcome outcome;
    // parts holds eliminated first, then the four reimputed slots (N+1, N+2, N+3, later), then
    // kept.
    outcome.eliminated = euro(parts[0]);
    for (int i = 0; i < 4; ++i)
        outcome.reimputed[i] = euro(parts[1 + i]);
    outcome.kept = euro(parts[5]);
    if (!cause.isEmpty()) {
        // Any cause of either kind, to see the kind's rule too.
        outcome.cause = EliminationCauses::fromText(ResidueKind::Revenue, cause);
        if (!outcome.cause)
            outcome.cause = EliminationCauses::fromText(ResidueKind::Expenditure, cause);
        // Every cause named in the table is known to at least one kind.
        QVERIFY(outcome.cause);
    }
    outcome.doubtful = doubtful;
    outcome.motivation = motivation;

    // The year under reassessment is fixed at 2024 for every row, so N is 2024.
    const QList<OutcomeRefusal> got = checkOutcome(residue, outcome, *ReassessmentYear::ordinary(2024));
    QStringList texts;
    for (const OutcomeRefusal& r : got)
        texts.append(outcomeFieldName(r.field) + QStringLiteral(": ") + r.message);
    // The count must match exactly. The refusals are then compared by position, so their order
    // matters as well as their content.
    QCOMPARE(got.size(), refusals.size());
    for (qsizetype i = 0; i < refusals.size(); ++i) {
        // The part before the first ": " is the field name. The rest is a fragment that the
        // message must contain.
        const QString field = refusals[i].section(QStringLiteral(": "), 0, 0);
        const QString fragment = refusals[i].section(QStringLiteral(": "), 1);
        QCOMPARE(outcomeFieldName(got[i].field), field);
        QVERIFY2(got[i].message.contains(fragment), qPrintable(texts.join(u'\n')));
    }
}

void TestOrdinaryRules::ageBands_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("band");
    QTest::addColumn<bool>("motivation");
    // Relative to N = 2024 the bands are N alone, N-1 to N-2, N-3 to N-5, and N-6 or earlier. A
    // kept residue needs a motivation from N-5 on, which is in the middle of the third band.
    QTest::newRow("N") << 2024 << "2024" << false;
    QTest::newRow("N-1") << 2023 << "2022-2023" << false;
    QTest::newRow("N-2") << 2022 << "2022-2023" << false;
    QTest::newRow("N-3") << 2021 << "2019-2021" << false;
    QTest::newRow("N-4") << 2020 << "2019-2021" << false;
    QTest::newRow("N-5") << 2019 << "2019-2021" << true;
    QTest::newRow("N-6") << 2018 << "2018 e precedenti" << true;
    QTest::newRow("much older") << 1998 << "2018 e precedenti" << true;
}

void TestOrdinaryRules::ageBands()
{
    QFETCH(int, year);
    QFETCH(QString, band);
    QFETCH(bool, motivation);
    // The label is built from the band and N, so the year range in it moves with N.
    QCOMPARE(ageBandLabel(ageBand(year, 2024), 2024), band);
    QCOMPARE(keepingNeedsMotivation(year, 2024), motivation);
}

// Creates a main() that runs the tests without a GUI application. The moc include is needed
// because a Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestOrdinaryRules)
#include "tst_ordinaryrules.moc"
