#pragma once

#include "Checks.h"

#include "core/ordinary/ReassessmentYear.h"

#include <QList>

namespace ostrel {

class LocalStore;
class Report;

// The checks before signing in a store of year N, in this order:
// da_riaccertare (residues not yet reviewed: a part still unassigned or no
// part at all), eliminazioni_senza_motivazione (an eliminated amount
// without its cause or its motivation), mantenuti_senza_motivazione (a
// residue of N-5 or older kept without a motivation),
// reimputazioni_non_ammesse (re-imputed quotas of a residue not of year N,
// of a title never re-imputed, or whose classification does not read:
// these last are out of the fund), fondo_residuo (a part whose fund is not
// used up after the later years). The residue lists start with "table" and
// "Id", as the extraordinary checks' do.
namespace YearChecks {

QList<Checks::Check> run(LocalStore& store, const ReassessmentYear& year);

// "VerificheEsercizio.html" by the lookup rule, bound as Checks::bind binds
// its checks, with the header's variables beside theirs.
void bind(Report& report, LocalStore& store, const QList<Checks::Check>& checks, const ReassessmentYear& year);

} // namespace YearChecks
} // namespace ostrel
