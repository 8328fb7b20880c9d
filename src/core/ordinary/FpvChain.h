#pragma once

#include "core/ordinary/Classification.h"
#include "core/ordinary/ReassessmentYear.h"
#include "core/platform/Money.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <array>

namespace ostrel {

// The re-imputed quotas of one residue, the input of the fund chain and of
// the budget variation.
struct ReimputedItem {
    ResidueKind kind;
    Classification classification;
    // By ReassessmentYear::Slot: N+1, N+2, N+3, later.
    std::array<Amount, 4> amounts{};
};

// One year of the chain: the fund entered, what is re-imputed to the year,
// the fund left at its end.
struct FpvYear {
    ReassessmentYear::Slot slot;
    // "2025", or "oltre" for the later years (the JSON's "anno").
    QString label;
    Amount fundAtStart;
    Amount expenditure; // S_Y
    Amount revenue;     // R_Y
    Amount fundAtEnd;   // fundAtStart - (S_Y - R_Y)
    // Disavanzo tecnico: spending above the fund plus revenue, by this much.
    Amount deficit;
    // Avanzo tecnico: revenue above spending, by this much.
    Amount surplus;
};

// The chain of one part (current or capital): the fund entered in N+1 as
// revenue (and left in N as spending) is max(0, sum S - sum R); each year
// uses it up by S_Y - R_Y. The remainder after the later years is zero
// unless re-imputed revenue exceeds spending; it is shown, never dropped.
struct FpvPartChain {
    BudgetPart part = BudgetPart::Current;
    Amount initialFund;
    std::array<FpvYear, 4> years{};
    Amount remainder;
    Amount totalExpenditure() const;
    Amount totalRevenue() const;
};

// The multi-year bound fund arising from re-imputation, for the current
// part and the capital account separately.
class FpvChain {
public:
    static FpvChain compute(const ReassessmentYear& year, const QList<ReimputedItem>& items);

    int residuesYear = 0;
    FpvPartChain current;
    FpvPartChain capital;
    // Quotas of titles in neither part (they should not exist: those titles
    // are never re-imputed), kept out of the chain and summed here.
    Amount outsideExpenditure;
    Amount outsideRevenue;

    const FpvPartChain& chain(BudgetPart part) const { return part == BudgetPart::Capital ? capital : current; }

    // {"esercizio": N, "parte_corrente": {"fondo_iniziale": x, "anni":
    // [{"anno": "N+1", "spese_reimputate": x, "entrate_reimputate": x,
    // "fondo_fine": x}, ... "oltre"], "residuo_finale": x}, "conto_capitale":
    // {...}}, amounts written with two decimals.
    QByteArray toJson() const;
};

// An amount as a JSON number with exactly two decimals ("-1234.50").
QByteArray jsonAmount(Amount amount);

} // namespace ostrel
