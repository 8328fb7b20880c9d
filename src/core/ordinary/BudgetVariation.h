#pragma once

#include "core/ordinary/FpvChain.h"

#include <QList>
#include <QString>

namespace ostrel {

// One line of a side of the variation: a classification's re-imputed
// amount, or the multi-year bound fund of a part.
struct VariationLine {
    enum class Type { Classification, Fund };
    Type type = Type::Classification;
    BudgetPart part = BudgetPart::Current;
    // "3.0100" (titolo.tipologia), "01.03.1" (missione.programma.titolo),
    // "fpv_corrente" or "fpv_capitale".
    QString code;
    // "Titolo 3, tipologia 30100", "Missione 01, programma 03, titolo 1",
    // "Fondo pluriennale vincolato per spese correnti".
    QString label;
    Amount amount;
};

// The variation of one year's budget: revenue and expenditure lines, each
// side's total; the two totals are equal when the year balances.
struct VariationYear {
    int year = 0;
    QList<VariationLine> revenue;
    QList<VariationLine> expenditure;
    Amount revenueTotal() const;
    Amount expenditureTotal() const;
    // Revenue total less expenditure total: zero when balanced.
    Amount imbalance() const { return revenueTotal() - expenditureTotal(); }
    bool balanced() const { return imbalance().units() == 0; }
};

// The budget variation (variazione di esigibilità) that goes with the
// resolution, from the re-imputed quotas:
// - year N: the re-imputed revenue and spending taken out of the year
//   (negative lines, by classification) and the fund left as spending, so
//   that the side balance when spending re-imputed is not below revenue;
// - years N+1, N+2, N+3: on the revenue side the fund entered and the
//   revenue re-imputed to the year by titolo/tipologia, on the spending side
//   the spending re-imputed to the year by missione/programma/titolo and the
//   fund left at the year's end.
// Quotas re-imputed beyond N+3 are in the fund left at the end of N+3.
// Quotas of titles in neither part stay out, as in the chain.
class BudgetVariation {
public:
    static BudgetVariation compute(const ReassessmentYear& year, const QList<ReimputedItem>& items);

    FpvChain chain;
    // N, N+1, N+2, N+3.
    QList<VariationYear> years;
};

} // namespace ostrel
