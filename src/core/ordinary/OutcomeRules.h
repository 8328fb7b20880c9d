#pragma once

#include "core/app/ResidueKind.h"
#include "core/ordinary/Classification.h"
#include "core/ordinary/EliminationCause.h"
#include "core/ordinary/ReassessmentYear.h"
#include "core/platform/Money.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace ostrel {

// What the rules of the ordinary reassessment need to know of a residue.
struct OrdinaryResidue {
    ResidueKind kind = ResidueKind::Revenue;
    int yearOfOrigin = 0;
    // Missing only on rows that never had one; such a residue cannot be
    // re-imputed, as its title is unknown.
    std::optional<Classification> classification;
    // The residue at 31/12/N.
    Amount amount;
};

// How a residue is split in the ordinary reassessment: parts that add up to
// the residue, the cause of the eliminated part, the doubtful flag of a kept
// revenue, and the motivation.
struct Outcome {
    Amount eliminated;
    std::optional<EliminationCause> cause;
    // By ReassessmentYear::Slot: N+1, N+2, N+3, later.
    std::array<Amount, 4> reimputed{};
    Amount kept;
    bool doubtful = false;
    QString motivation;

    Amount reimputedTotal() const;
    Amount total() const;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The fields of an outcome, named as the worklist's columns.
enum class OutcomeField {
    Amount,       // "importo": the residue the parts must add up to
    Year,         // "anno": the year of origin
    Eliminated,   // "eliminato"
    Cause,        // "causa"
    ReimputedN1,  // "reimputato_n1"
    ReimputedN2,  // "reimputato_n2"
    ReimputedN3,  // "reimputato_n3"
    ReimputedLater, // "reimputato_oltre"
    Kept,         // "mantenuto"
    Doubtful,     // "dubbio"
    Motivation,   // "motivazione"
};
QString outcomeFieldName(OutcomeField field);
OutcomeField reimputedField(ReassessmentYear::Slot slot);

// One rule an outcome breaks: the field to put right and why, in Italian,
// as a clause a caller can put after "Riga 12, colonna causa: ".
struct OutcomeRefusal {
    OutcomeField field;
    QString message;
};

// The longest motivation the store keeps.
constexpr int kMaxMotivation = 1000;

// Why a residue cannot be re-imputed in the reassessment of year N (not of
// year N, a title never re-imputed, no classification); empty when it can.
QString reimputationRefusal(const OrdinaryResidue& residue, const ReassessmentYear& year);

// The rules of the ordinary reassessment of year N (`year` must be
// ordinary): parts not negative, in whole cents, adding up to the residue;
// re-imputation only of residues of year N whose title may be re-imputed;
// an elimination with its cause (one of its kind) and a motivation; a cause
// only with an eliminated amount; a residue of N-5 or older kept only with a
// motivation; a motivation of at most kMaxMotivation characters; the
// doubtful flag only on revenues. Every rule broken is
// returned, in the order of the fields; none when the outcome may be stored.
QList<OutcomeRefusal> checkOutcome(const OrdinaryResidue& residue, const Outcome& outcome,
                                   const ReassessmentYear& year);

// The age bands of dashboards and lists, by year of origin.
enum class AgeBand { YearN, OneToTwo, ThreeToFive, OlderThanFive };
AgeBand ageBand(int yearOfOrigin, int residuesYear);
// "2024", "2022-2023", "2019-2021", "2018 e precedenti" for N = 2024.
QString ageBandLabel(AgeBand band, int residuesYear);
// A residue this old (year of origin <= N-5) is kept only with a motivation.
bool keepingNeedsMotivation(int yearOfOrigin, int residuesYear);

} // namespace ostrel
