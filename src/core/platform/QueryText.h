#pragma once

#include <QString>
#include <QStringList>

// Query texts are lists of lines; filters and sorts overwrite the lines
// after the keyword lines "WHERE" and "ORDER BY" and reopen the query.
namespace ostrel::QueryText {

// Index of the first line containing Sub (case-sensitive), or -1.
int Cerca(const QString& Sub, const QStringList& S);

// Index of the first line that is Line, blanks around it aside, or -1.
// For the keyword lines: a filter line holding a typed "ORDER BY" contains
// the keyword but is not its line.
int CercaRiga(const QString& Line, const QStringList& S);

// Index of the line after the keyword line `keyword`; 0 when there is none.
int lineAfter(const QString& keyword, const QStringList& lines);

} // namespace ostrel::QueryText
