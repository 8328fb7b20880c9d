#pragma once

#include "core/app/ResidueKind.h"

#include <QList>
#include <QString>

#include <optional>

namespace ostrel {

// Why an eliminated part of a residue is eliminated in the ordinary
// reassessment. Each kind has its own list; prescription and
// reclassification serve both.
enum class EliminationCause {
    Inesigibile,       // revenue: cannot be collected
    Insussistente,     // revenue: not due, wrongly recorded
    Prescritto,        // both: time-barred
    Stralcio,          // revenue: an old doubtful credit taken out of the accounts
    Riclassificazione, // both: recorded on the wrong chapter
    Economia,          // expenditure: no longer due, or lower
};

namespace EliminationCauses {

// The causes of a kind, in the order lists show them.
QList<EliminationCause> forKind(ResidueKind kind);
bool appliesTo(EliminationCause cause, ResidueKind kind);

// The stable code kept in the store and written in CSV and worklists:
// "inesigibile", "insussistente", "prescritto", "stralcio",
// "riclassificazione", "economia".
QString code(EliminationCause cause);
// The label of lists and reports ("Economia / insussistenza").
QString label(EliminationCause cause);
// One line that explains the cause, for the worklist's instructions.
QString explanation(EliminationCause cause);

// The cause of a kind written as its code or its label, case and blanks
// around ignored; on expenditure "insussistente" is the economy. nullopt
// with the reason in `why` for a text that names no cause of that kind.
std::optional<EliminationCause> fromText(ResidueKind kind, const QString& text, QString* why = nullptr);

} // namespace EliminationCauses
} // namespace ostrel
