/*
 * Checks a reassessment outcome against its residue and the residue year, and supplies field names
 * and age bands. `checkOutcome` gathers every refusal instead of stopping at the first, ties each
 * one to its field, then orders them by field. The checks run in turn: part amounts for sign and
 * whole cents, then their sum against the residue, then the re-imputed parts through
 * `reimputationRefusal`, then the cause, the motivation, its length and the doubtful flag.
 * `ageBand` and `keepingNeedsMotivation` classify a residue by how many years before N it arose.
 */
#include "OutcomeRules.h"

#include <algorithm>

namespace ostrel {

namespace {

QString euro(Amount a)
{
    return formatAmount(a.toDouble());
}

bool wholeCents(Amount a)
{
    // Amounts hold four decimals, so only a multiple of 100 units is a whole number of cents;
    // 12350 units (1.2350) fail.
    return a.units() % 100 == 0;
}

// Re-imputed slots take the year caption. Any other field falls to 'l'importo mantenuto', which
// the callers here reach only with Kept.
QString partName(OutcomeField field, const ReassessmentYear& year)
{
    switch (field) {
    case OutcomeField::Eliminated:
        return QStringLiteral("l'importo eliminato");
    case OutcomeField::ReimputedN1:
        return QStringLiteral("l'importo reimputato al %1").arg(year.caption(ReassessmentYear::Slot::FirstYear));
    case OutcomeField::ReimputedN2:
        return QStringLiteral("l'importo reimputato al %1").arg(year.caption(ReassessmentYear::Slot::SecondYear));
    case OutcomeField::ReimputedN3:
        return QStringLiteral("l'importo reimputato al %1").arg(year.caption(ReassessmentYear::Slot::ThirdYear));
    case OutcomeField::ReimputedLater:
        return QStringLiteral("l'importo reimputato %1").arg(year.caption(ReassessmentYear::Slot::Later));
    default:
        break;
    }
    return QStringLiteral("l'importo mantenuto");
}

} // namespace

Amount Outcome::reimputedTotal() const
{
    Amount sum;
    for (Amount a : reimputed)
        sum = sum + a;
    return sum;
}

Amount Outcome::total() const
{
    // The sum that checkOutcome compares with the residue's amount: the eliminated part, every
    // re-imputed slot and the kept part together.
    return eliminated + reimputedTotal() + kept;
}

QString outcomeFieldName(OutcomeField field)
{
    switch (field) {
    case OutcomeField::Amount:
        return QStringLiteral("importo");
    case OutcomeField::Year:
        return QStringLiteral("anno");
    case OutcomeField::Eliminated:
        return QStringLiteral("eliminato");
    case OutcomeField::Cause:
        return QStringLiteral("causa");
    case OutcomeField::ReimputedN1:
        return QStringLiteral("reimputato_n1");
    case OutcomeField::ReimputedN2:
        return QStringLiteral("reimputato_n2");
    case OutcomeField::ReimputedN3:
        return QStringLiteral("reimputato_n3");
    case OutcomeField::ReimputedLater:
        return QStringLiteral("reimputato_oltre");
    case OutcomeField::Kept:
        return QStringLiteral("mantenuto");
    case OutcomeField::Doubtful:
        return QStringLiteral("dubbio");
    case OutcomeField::Motivation:
        break;
    }
    return QStringLiteral("motivazione");
}

OutcomeField reimputedField(ReassessmentYear::Slot slot)
{
    switch (slot) {
    case ReassessmentYear::Slot::FirstYear:
        return OutcomeField::ReimputedN1;
    case ReassessmentYear::Slot::SecondYear:
        return OutcomeField::ReimputedN2;
    case ReassessmentYear::Slot::ThirdYear:
        return OutcomeField::ReimputedN3;
    case ReassessmentYear::Slot::Later:
        break;
    }
    return OutcomeField::ReimputedLater;
}

QString reimputationRefusal(const OrdinaryResidue& residue, const ReassessmentYear& year)
{
    // Three gates, checked in order: the residue must be of year N, must have a classification,
    // and its title must be one that can be re-imputed. The first gate that fails gives the
    // message, so a 2022 residue in the 2024 reassessment is refused on its year before its
    // classification is examined.
    const int N = year.residuesYear();
    if (residue.yearOfOrigin != N)
        return QStringLiteral("si reimputano solo i residui sorti nel %1, e questo è del %2: si può "
                              "solo mantenere o eliminare")
            .arg(N)
            .arg(residue.yearOfOrigin);
    if (!residue.classification)
        return QStringLiteral("il residuo non ha la classificazione, quindi non si sa se il suo titolo "
                              "si possa reimputare");
    // The title's own reason is extended with what is still allowed.
    if (residue.classification->neverReimputed())
        return residue.classification->reimputationRefusal() + QStringLiteral(": si può solo mantenere o eliminare");
    return QString();
}

QList<OutcomeRefusal> checkOutcome(const OrdinaryResidue& residue, const Outcome& outcome,
                                   const ReassessmentYear& year)
{
    QList<OutcomeRefusal> refusals;
    const auto refuse = [&](OutcomeField field, const QString& message) {
        refusals.append({field, message});
    };
    const int N = year.residuesYear();

    // This refusal is reported but does not stop the later checks.
    if (residue.yearOfOrigin > N)
        refuse(OutcomeField::Year, QStringLiteral("l'anno di origine %1 è successivo all'esercizio %2: "
                                                  "non è un residuo al 31/12/%2")
                                       .arg(residue.yearOfOrigin)
                                       .arg(N));

    struct Part {
        OutcomeField field;
        Amount amount;
    };
    // The parts are listed in field order: eliminated, each re-imputed slot, then kept.
    QList<Part> parts{{OutcomeField::Eliminated, outcome.eliminated}};
    for (ReassessmentYear::Slot slot : ReassessmentYear::kSlots)
        parts.append({reimputedField(slot), outcome.reimputed[int(slot)]});
    parts.append({OutcomeField::Kept, outcome.kept});
    // The sum is compared only when every part is non-negative and in whole cents; otherwise each
    // faulty part's own refusal stands alone.
    bool partsValid = true;
    for (const Part& p : parts) {
        if (p.amount.units() < 0) {
            refuse(p.field, QStringLiteral("%1 è negativo (%2): una parte del residuo non può esserlo")
                                .arg(partName(p.field, year), euro(p.amount)));
            partsValid = false;
        } else if (!wholeCents(p.amount)) {
            refuse(p.field, QStringLiteral("%1 ha più di due decimali").arg(partName(p.field, year)));
            partsValid = false;
        }
    }
    if (partsValid && outcome.total() != residue.amount) {
        // A residue of 1000.00 whose parts total 900.00 gives a gap of 100.00, reported as missing
        // ('mancano'). Parts totalling 1100.00 give -100.00, which is negated and reported as
        // surplus ('avanzano').
        const Amount gap = residue.amount - outcome.total();
        refuse(OutcomeField::Amount,
               QStringLiteral("le parti sommano %1 ma il residuo è %2: %3 %4")
                   .arg(euro(outcome.total()), euro(residue.amount),
                        gap.units() > 0 ? QStringLiteral("mancano") : QStringLiteral("avanzano"),
                        euro(gap.units() > 0 ? gap : Amount() - gap)));
    }

    // Only nonzero re-imputed slots are refused, each with the same reason, so a residue that
    // cannot be re-imputed gets one message per slot it fills.
    if (outcome.reimputedTotal().units() != 0) {
        const QString why = reimputationRefusal(residue, year);
        if (!why.isEmpty())
            for (ReassessmentYear::Slot slot : ReassessmentYear::kSlots)
                if (outcome.reimputed[int(slot)].units() != 0)
                    refuse(reimputedField(slot), why);
    }

    const bool eliminates = outcome.eliminated.units() != 0;
    // The three cause checks are exclusive. A cause that does not apply to the kind is reported
    // first; otherwise the code reports either a missing cause when an amount is eliminated, or a
    // cause given with nothing eliminated.
    if (outcome.cause && !EliminationCauses::appliesTo(*outcome.cause, residue.kind))
        refuse(OutcomeField::Cause, QStringLiteral("la causa '%1' non vale per le %2")
                                        .arg(EliminationCauses::code(*outcome.cause),
                                             residue.kind.isRevenue() ? QStringLiteral("entrate")
                                                                      : QStringLiteral("uscite")));
    else if (eliminates && !outcome.cause)
        refuse(OutcomeField::Cause, QStringLiteral("manca la causa dell'eliminazione di %1")
                                        .arg(euro(outcome.eliminated)));
    else if (!eliminates && outcome.cause)
        refuse(OutcomeField::Cause, QStringLiteral("è indicata la causa '%1' ma nessun importo eliminato: "
                                                   "indicare l'importo o togliere la causa")
                                        .arg(EliminationCauses::code(*outcome.cause)));

    const bool motivated = !outcome.motivation.trimmed().isEmpty();
    // Elimination always needs a motivation. Keeping needs one only when the kept part is nonzero
    // and the residue is five or more years old, for example 2019 or earlier with N 2024.
    if (eliminates && !motivated)
        refuse(OutcomeField::Motivation, QStringLiteral("manca la motivazione dell'eliminazione"));
    else if (outcome.kept.units() != 0 && !motivated && keepingNeedsMotivation(residue.yearOfOrigin, N))
        refuse(OutcomeField::Motivation,
               QStringLiteral("il residuo è del %1, cinque o più anni prima del %2: per mantenerlo "
                              "serve la motivazione")
                   .arg(residue.yearOfOrigin)
                   .arg(N));

    // The length is QString::size of the untrimmed text, counted in UTF-16 code units.
    if (outcome.motivation.size() > kMaxMotivation)
        refuse(OutcomeField::Motivation, QStringLiteral("la motivazione ha %1 caratteri: al massimo %2")
                                             .arg(outcome.motivation.size())
                                             .arg(kMaxMotivation));

    if (outcome.doubtful && residue.kind.isExpenditure())
        refuse(OutcomeField::Doubtful,
               QStringLiteral("solo un residuo attivo (entrata) può essere di dubbia esigibilità"));

    // The stable sort keeps the order in which refusals were added within a field; fields are
    // compared by their enum order.
    std::stable_sort(refusals.begin(), refusals.end(),
                     [](const OutcomeRefusal& a, const OutcomeRefusal& b) { return a.field < b.field; });
    return refusals;
}

AgeBand ageBand(int yearOfOrigin, int N)
{
    // A year after N has a negative age and also falls in YearN. With N 2024: 2024 is YearN,
    // 2022-2023 is OneToTwo, 2019-2021 is ThreeToFive, and 2018 or earlier is OlderThanFive.
    const int age = N - yearOfOrigin;
    if (age <= 0)
        return AgeBand::YearN;
    if (age <= 2)
        return AgeBand::OneToTwo;
    if (age <= 5)
        return AgeBand::ThreeToFive;
    return AgeBand::OlderThanFive;
}

QString ageBandLabel(AgeBand band, int N)
{
    switch (band) {
    case AgeBand::YearN:
        return QString::number(N);
    case AgeBand::OneToTwo:
        // With N 2024, OneToTwo reads '2022-2023', ThreeToFive '2019-2021' and OlderThanFive '2018
        // e precedenti'.
        return QStringLiteral("%1-%2").arg(N - 2).arg(N - 1);
    case AgeBand::ThreeToFive:
        return QStringLiteral("%1-%2").arg(N - 5).arg(N - 3);
    case AgeBand::OlderThanFive:
        break;
    }
    return QStringLiteral("%1 e precedenti").arg(N - 6);
}

bool keepingNeedsMotivation(int yearOfOrigin, int N)
{
    // An age of five or more means 2019 and earlier with N 2024, which includes the oldest year of
    // the ThreeToFive band.
    return yearOfOrigin <= N - 5;
}

} // namespace ostrel
