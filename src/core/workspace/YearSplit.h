#pragma once

#include "core/app/ResidueKind.h"
#include "core/ordinary/OutcomeRules.h"
#include "core/ordinary/ReassessmentYear.h"

#include <QList>
#include <QPair>
#include <QString>

namespace ostrel {

class DataSet;

// The main window's rules for a residue of a store of year N, on the
// record its query shows: what may be registered, what cannot be
// re-imputed and why, the causes to choose from. The rules are
// checkOutcome's, as for a worklist read back.
namespace YearSplit {

// Why the record being edited cannot be registered, one clause a line,
// and the column of the first field to put right; both empty when it can.
struct Refusal {
    QString message;
    QString column;
};
Refusal check(const DataSet& record, ResidueKind kind, const ReassessmentYear& year);

// The column of the main window's query that holds a field of an outcome
// (Amount: Importo, the remainder).
QString columnOf(OutcomeField field);

// Why the residue shown cannot be re-imputed ("Non reimputabile: …"), and,
// for one of N-5 or older, that keeping it needs a motivation; empty when
// neither.
QString notes(const DataSet& record, ResidueKind kind, const ReassessmentYear& year);
bool reimputable(const DataSet& record, ResidueKind kind, const ReassessmentYear& year);

// The causes of a kind as the choice lists them: code and label, the
// first one empty (no cause).
QList<QPair<QString, QString>> causeChoices(ResidueKind kind);

// The residue's own data the window shows under its description: the
// subject, the constraint, the chart of accounts' code, CIG and CUP.
QString details(const DataSet& record);

} // namespace YearSplit
} // namespace ostrel
