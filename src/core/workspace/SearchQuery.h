#pragma once

#include "core/app/ResidueKind.h"
#include "core/ordinary/ReassessmentYear.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace ostrel {
class DataSet;
}

namespace ostrel::SearchQuery {

// The list's query text at design time: table line, "WHERE", filter line,
// "ORDER BY", sort line.
QStringList designText();
QString defaultFilterLine();

// The filter line of filter edit `edit` (1 to 7: Cap, Art, UEB, Numero,
// Anno begin with the text; Descrizione and Responsabile contain it), quoted
// by sqlText, which refuses a null character.
QString filterLine(int edit, const QString& text);

// What the filter line of an edit (0: none, the default line) compares: a
// column and the pattern of its LIKE, unquoted.
struct Filter {
    QString column;
    QString pattern;
};
Filter filterOf(int edit, const QString& text);
// The rows of an open data set that the filter keeps, in their order,
// compared as the store's LIKE compares: a keystroke filters the rows read
// once instead of reading them again.
std::vector<int> matchingRows(const DataSet& rows, const Filter& filter);

// A filter line narrowed to the residues of `kind` still to reassess when
// `pendingOnly`, or brought back to the filter alone.
QString pendingFilterLine(const QString& filterLine, ResidueKind kind, bool pendingOnly,
                          const ReassessmentYear& year = ReassessmentYear::extraordinary());

// The sort text of a title click on grid column `column`; empty for the
// columns that do not sort (Art, Sub, Anno).
QString sortText(int column);

// Index of the filter line (after the line "WHERE") and of the sort line
// (after the line "ORDER BY") in a query text.
int filterIndex(const QStringList& lines);
int sortIndex(const QStringList& lines);

} // namespace ostrel::SearchQuery
