/*
 * Builds and edits the text of the residue list's query: a fixed table line, a filter line from
 * one of seven filter edits (optionally narrowed to pending residues) and a sort line from a
 * clicked column. filterOf and matchingRows repeat the filter's LIKE in memory, so rows already
 * read can be filtered without a new query. filterIndex and sortIndex find the lines to replace.
 */
#include "SearchQuery.h"

#include "core/platform/DataSet.h"
#include "core/platform/QueryText.h"
#include "core/platform/StoreFunctions.h"
#include "core/platform/SqlStatement.h"
#include "core/workspace/Reassessment.h"

namespace ostrel::SearchQuery {

// The filter line is at index 2 and the sort line at index 4.
QStringList designText()
{
    return {QStringLiteral("SELECT * FROM tEntrate"), QStringLiteral("WHERE"), defaultFilterLine(),
            QStringLiteral("ORDER BY"), QStringLiteral("  Anno, ") + Reassessment::numberOrder()};
}

QString defaultFilterLine()
{
    // Matches every non-null Numero.
    return QStringLiteral("  Numero like '%'");
}

namespace {

// Indexed by edit - 1; the first five columns match from the start, the last two anywhere.
const char* const kColumns[7] = {"Cap", "Art", "UEB", "Numero", "Anno", "Descrizione", "Responsabile"};

} // namespace

// E.g. edit 4 with "12" gives "  Numero like '12%'", and edit 6 with "via" gives "  Descrizione
// like '%via%'".
QString filterLine(int edit, const QString& text)
{
    if (edit < 1 || edit > 7)
        return defaultFilterLine();
    const QString value = sqlText(text);
    const bool contains = edit >= 6;
    return QStringLiteral("  %1 like '%2%3%'")
        .arg(QString::fromLatin1(kColumns[edit - 1]), contains ? QStringLiteral("%") : QString(), value);
}

Filter filterOf(int edit, const QString& text)
{
    if (edit < 1 || edit > 7)
        return {QStringLiteral("Numero"), QStringLiteral("%")};
    const bool contains = edit >= 6;
    // Same pattern as filterLine, but built from the raw text, since it is matched in memory and
    // not sent to the store.
    return {QString::fromLatin1(kColumns[edit - 1]), (contains ? QStringLiteral("%") : QString()) + text + u'%'};
}

std::vector<int> matchingRows(const DataSet& rows, const Filter& filter)
{
    const Field& field = rows.fieldByName(filter.column);
    std::vector<int> kept;
    kept.reserve(size_t(rows.recordCount()));
    QString scratch;
    QStringView text;
    // A pattern of "%" keeps every non-null row, so likeMatch is skipped.
    const bool all = filter.pattern == u"%";
    for (int row = 0, n = rows.recordCount(); row < n; ++row)
        // A null never matches, as in the store.
        if (rows.textAt(row, field, &text, scratch) && (all || likeMatch(filter.pattern, text)))
            kept.push_back(row);
    return kept;
}

QString pendingFilterLine(const QString& filterLine, ResidueKind kind, bool pendingOnly,
                          const ReassessmentYear& year)
{
    const QString condition = QStringLiteral(" AND ") + Reassessment::pendingCondition(kind, year);
    QString line = filterLine;
    // A trailing pending condition is removed first, so switching it on twice does not repeat it;
    // only one built for the same kind and year is recognised.
    if (line.endsWith(condition))
        line.chop(condition.size());
    return pendingOnly ? line + condition : line;
}

QString sortText(int column)
{
    switch (column) {
    case 0:
        return QStringLiteral("Cap, Art");
    case 2:
        return QStringLiteral("UEB");
    case 3:
        return QStringLiteral("Anno, %1, Sub").arg(Reassessment::numberOrder());
    case 6:
        // TRIM keeps leading spaces from deciding the order.
        return QStringLiteral("TRIM(Descrizione)");
    case 7:
        return QStringLiteral("TRIM(Responsabile)");
    default:
        return QString();
    }
}

int filterIndex(const QStringList& lines)
{
    return QueryText::lineAfter(QStringLiteral("WHERE"), lines);
}

int sortIndex(const QStringList& lines)
{
    return QueryText::lineAfter(QStringLiteral("ORDER BY"), lines);
}

} // namespace ostrel::SearchQuery
