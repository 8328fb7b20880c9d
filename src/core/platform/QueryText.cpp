/*
 * Line searches over a query text held as a list of lines, either for a substring or for a whole
 * line.
 */
#include "QueryText.h"

namespace ostrel::QueryText {

int Cerca(const QString& Sub, const QStringList& S)
{
    for (int i = 0; i < S.size(); ++i)
        if (S[i].contains(Sub, Qt::CaseSensitive))
            return i;
    return -1;
}

int CercaRiga(const QString& Line, const QStringList& S)
{
    for (int i = 0; i < S.size(); ++i)
        if (S[i].trimmed() == Line)
            return i;
    return -1;
}

int lineAfter(const QString& keyword, const QStringList& lines)
{
    return CercaRiga(keyword, lines) + 1;
}

} // namespace ostrel::QueryText
