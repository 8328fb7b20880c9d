#pragma once

#include "core/app/ResidueKind.h"
#include "core/ordinary/ReassessmentYear.h"
#include "core/platform/Money.h"

#include <QStringList>

namespace ostrel {

class DataSet;
class Field;
class LocalStore;

// The rules of a residue's split that do not depend on the window. Where a
// function takes the reassessment, the columns of a split are those of its
// kind: the extraordinary reassessment's quotas, causes and flags, or the
// yearly one's parts, cause, motivation and doubtful flag.
namespace Reassessment {

// Destination amounts, in the order the remainder subtracts them.
const QStringList& destinations(ResidueKind kind);
const QStringList& causes();
// Expenditure yes/no columns cleared with the split.
const QStringList& expenditureFlags();
// The same by reassessment: in a store of year N the parts are ResEliminato,
// ResAnno1..3, ResOltre and ResMantenuto on both tables, the texts Causa and
// Motivazione, the flag Dubbio on revenues.
const QStringList& destinations(ResidueKind kind, const ReassessmentYear& year);
const QStringList& texts(const ReassessmentYear& year);
const QStringList& flags(ResidueKind kind, const ReassessmentYear& year);

// The query of the main window's tab: its text, fields, formats and labels.
void defineQuery(DataSet& query, ResidueKind kind);

// The sort text of residue numbers: by the number they begin with, so that
// 101 comes before 1009, then as text ("12" before "12A").
QString numberOrder();

// "2014 / 123", with " - 2" when Sub is above 0.
QString residueLabel(const Field& anno, const Field& numero, const Field& sub);
// The captions of the columns ResAnno1 to ResAnno3: the years the quotas are
// re-imputed to, " 2015 ", " 2016 ", " 2017 ", whatever today's date; in a
// store of year N, N+1, N+2, N+3.
QStringList yearCaptions();
QStringList yearCaptions(const ReassessmentYear& year);

using Year = ReassessmentYear;

// Split base minus every destination of the record being edited.
Amount remainder(Amount base, const DataSet& query, ResidueKind kind, const Year& year = Year::extraordinary());
// What `destination` holds once the remainder is put into it as well.
Amount withRemainder(Amount base, const DataSet& query, ResidueKind kind, const QString& destination,
                     const Year& year = Year::extraordinary());
// The record being edited holds something else than what is stored in a
// destination, a cause or a flag: work that cancelling would lose.
bool hasTypedValues(const DataSet& query, ResidueKind kind, const Year& year = Year::extraordinary());
// Empties the destinations and causes and clears the flags.
void clearSplit(DataSet& query, ResidueKind kind, const Year& year = Year::extraordinary());
// The record holds a split: a destination amount, a cause or a flag set.
bool holdsWork(const DataSet& query, ResidueKind kind, const Year& year = Year::extraordinary());
// The destinations of the record added up.
Amount assigned(const DataSet& query, ResidueKind kind, const Year& year = Year::extraordinary());

// Registers a corrected residue amount on the record being edited: the
// split, causes and flags emptied, the typed amount (written into Importo by
// the post) made the new residue, all in one transaction. On a failure
// nothing is written and the record stays in editing with the typed amount.
void registerCorrection(DataSet& query, ResidueKind kind, const Year& year = Year::extraordinary());

// The SQL condition of a residue holding typed work: a destination amount,
// a cause or a flag set.
QString workCondition(ResidueKind kind, const Year& year = Year::extraordinary());
// How many residues of a table hold typed work (by the reassessment the
// store holds, as the ones below).
int withWork(LocalStore& store, ResidueKind kind);
// "Accertamento 2014 / 7 - 1: Reimputazione 2016 -3,00" for each residue
// whose part is below zero (a store written by hand or by an earlier
// version): no export writes such a part.
QStringList negativeParts(LocalStore& store, ResidueKind kind);

// A residue is reassessed when its remainder reads "€ ,00" and at least one
// destination holds an amount; the SQL condition of the residues still to
// reassess.
QString pendingCondition(ResidueKind kind, const Year& year = Year::extraordinary());

// How far the reassessment of one table has gone.
struct Progress {
    int total = 0;
    int done = 0;
    int todo = 0;
    // The remainders (Importo) of every residue, in euro.
    double unassigned = 0;
};
Progress progress(LocalStore& store, ResidueKind kind);

} // namespace Reassessment
} // namespace ostrel
