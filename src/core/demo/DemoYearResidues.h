#pragma once

#include "core/ordinary/ReassessmentYear.h"

#include <QString>

namespace ostrel::DemoYearResidues {

// The file the demo writes in its folder: "residui.csv".
QString fileName();

// Writes a realistic residue CSV for the reassessment of year N, as an
// accounting system hands it over (";", UTF-8 with byte order mark, amounts
// as 1.234,56): `lines` residues of both kinds, of several sectors with
// their heads, of years of origin from N back to more than five years
// before, on chapters of the current part and of the capital account, some
// constrained, some on titles never re-imputed (treasury advances, clearing
// accounts). The same seed always gives the same bytes. Throws EInOutError.
void write(const QString& folder, const ReassessmentYear& year, int lines, quint32 seed = 2015);

} // namespace ostrel::DemoYearResidues
