#pragma once

#include <QString>

class QFont;

namespace ostrel::ReportFonts {

// The fonts the documents use, shipped with the program in a "fonts"
// folder beside it (DejaVu Sans), so that a document is laid out and
// embedded alike on every system, whatever the system's own fonts.
QString folder();
// Adds the font files of folder() to the program's fonts, once a run.
void loadShipped();
// Throws EReportError, naming the family and folder(), when the font the
// system would draw `font` with is not of the family the template asks for:
// a document is never drawn in a substitute.
void check(const QFont& font);

} // namespace ostrel::ReportFonts
