#pragma once

#include "core/app/ResidueKind.h"

#include <QString>

#include <optional>

namespace ostrel {

// The two parts of the budget that the multi-year bound fund keeps apart.
// Clearing accounts and treasury advances belong to neither.
enum class BudgetPart { Current, Capital, None };

// "parte corrente", "conto capitale", "" for None.
QString budgetPartLabel(BudgetPart part);

// The harmonised budget classification of a residue.
// Expenditure: missione (2 digits), programma (2), macroaggregato (3, whose
// first digit is the titolo), written "01.03.103" or "0103103".
// Revenue: titolo (1 digit), tipologia (the first five digits, e.g. 30100)
// and categoria (the last two), written "3.0100.02" or "3010002".
class Classification {
public:
    // The classification of a residue of `kind`, or nullopt with the reason
    // in `why` ("la classificazione di un'uscita si scrive …").
    static std::optional<Classification> parse(ResidueKind kind, const QString& text,
                                               QString* why = nullptr);

    ResidueKind kind() const { return m_kind; }
    // Revenue: the first digit; expenditure: the macroaggregato's first.
    int titolo() const { return m_digits[m_kind.isRevenue() ? 0 : 4] - '0'; }
    BudgetPart part() const;
    // Residues of these titles are never re-imputed: revenue 7 (treasury
    // advances) and 9 (clearing accounts), expenditure 5 and 7.
    bool neverReimputed() const;
    // Why a residue of this title cannot be re-imputed; empty when it can.
    QString reimputationRefusal() const;

    // Expenditure only (0 on revenue).
    int missione() const;
    int programma() const;
    int macroaggregato() const;
    // Revenue only (0 on expenditure).
    int tipologia() const;
    int categoria() const;

    // The written forms: "01.03.103" / "3.0100.02", and the seven digits.
    QString code() const;
    QString digits() const { return QString::fromLatin1(m_digits, 7); }
    // The variation's grouping: "3.0100" (titolo.tipologia) for revenue,
    // "01.03.1" (missione.programma.titolo) for expenditure.
    QString groupCode() const;

    friend bool operator==(const Classification& a, const Classification& b)
    {
        return a.m_kind == b.m_kind && a.digits() == b.digits();
    }

private:
    Classification(ResidueKind kind, const char* digits);
    int number(int from, int count) const;

    ResidueKind m_kind;
    char m_digits[7];
};

// Titles whose residues are never re-imputed, by kind.
bool titleNeverReimputed(ResidueKind kind, int titolo);

} // namespace ostrel
