/*
 * Writes a report data set's rows into an XlsxDocument table, one sheet row per data row, laid out
 * as the report groups and subtotals them. write() makes two passes. The first counts the groups,
 * so the column titles' filter can span every sheet row the list will take. The second reads one
 * row ahead: `current` is written and `next` decides whether the open group closes. Amounts are
 * rounded to the cent and summed three ways: the list totals, the open group's totals and the
 * per-subtotal-key Part entries. After write(), sumOfRows, sumOfPart and addTotals can emit
 * formulas over the data rows whose cached values match those sums.
 */
#include "XlsxListing.h"

#include "core/platform/Errors.h"
#include "reportengine/Report.h"

#include <cmath>

namespace ostrel {

namespace {

// Matches names case-insensitively and returns -1 when the data set does not expose the name, so
// callers must check before indexing.
int indexOf(const QList<ReportDataSet::Column>& columns, const QString& name)
{
    for (qsizetype c = 0; c < columns.size(); ++c)
        if (columns[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(c);
    return -1;
}

// Names the data set does not expose are dropped without notice, so the result can be shorter than
// `names` and its positions need not line up with them.
QList<int> indexesOf(const QList<ReportDataSet::Column>& columns, const QStringList& names)
{
    QList<int> out;
    for (const QString& name : names)
        if (const int c = indexOf(columns, name); c >= 0)
            out.append(c);
    return out;
}

// The values a row is grouped by, texts trimmed, as the report groups it.
QVariantList keyOf(const QList<int>& columns, const QVariantList& values)
{
    QVariantList key;
    for (int c : columns) {
        const QVariant& v = values[c];
        key.append(v.typeId() == QMetaType::QString ? QVariant(v.toString().trimmed()) : v);
    }
    return key;
}

// Both an invalid QVariant and a typed null count as empty.
bool isEmpty(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

} // namespace

XlsxListing::XlsxListing(XlsxDocument& document, const ReportDataSet& binding, const QList<Column>& columns)
    : m_document(document), m_binding(binding), m_columns(columns), m_totals(columns.size())
{
}

// Rounds to the nearest cent with llround (halves away from zero), then stores 100 units per cent:
// 2.5 gives 250 cents, that is Amount::fromUnits(25000).
Amount XlsxListing::cents(const QVariant& value)
{
    return Amount::fromUnits(std::llround(value.toDouble() * 100.0) * 100);
}

// Uses m_first and m_last, which only write() sets; before it, or with no data rows, both are -1.
QByteArray XlsxListing::sumOfRows(int column) const
{
    return "SUM(" + XlsxDocument::rangeName(column, m_first, m_last) + ')';
}

// The criterion range is the last Part column found. Double quotes in the key are doubled as an
// Excel string literal needs, so Titolo "A" is written as "Titolo ""A""".
QByteArray XlsxListing::sumOfPart(int column, const QString& part) const
{
    int partColumn = -1;
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].kind == Kind::Part)
            partColumn = int(c);
    QString criterion = part;
    criterion.replace(u'"', QStringLiteral("\"\""));
    return "SUMIFS(" + XlsxDocument::rangeName(column, m_first, m_last) + ',' +
           XlsxDocument::rangeName(partColumn, m_first, m_last) + ",\"" + criterion.toUtf8() + "\")";
}

// Column 0 always holds the label, so it never gets a total. A total column missing from `values`
// gets a default Amount as its cached value. Returns the sheet row written.
int XlsxListing::addTotals(const QString& label, XlsxDocument::Style style, const QList<Amount>& values,
                           const std::function<QByteArray(int)>& formula)
{
    QList<XlsxDocument::Cell> cells{XlsxDocument::Cell::label(label)};
    for (qsizetype c = 1; c < m_columns.size(); ++c)
        cells.append(m_columns[c].total ? XlsxDocument::Cell::computed(formula(int(c)), values.value(c))
                                        : XlsxDocument::Cell());
    return m_document.addRow(cells, style);
}

void XlsxListing::write(XlsxDocument::Table table, ReportProgress* progress)
{
    using Cell = XlsxDocument::Cell;
    ReportDataSet::Reader reader(m_binding);
    const QList<ReportDataSet::Column>& exposed = reader.columns();
    QList<QList<int>> fields;
    QList<int> bold;
    QStringList titles;
    // Resolves each listing column once: the data set indices of its fields, the index of its bold
    // flag (-1 when none) and its title.
    for (const Column& column : m_columns) {
        fields.append(indexesOf(exposed, column.fields));
        bold.append(column.boldWhen.isEmpty() ? -1 : indexOf(exposed, column.boldWhen));
        titles.append(column.title);
    }
    const QList<int> groupColumns = indexesOf(exposed, m_binding.groupBy());
    const QList<int> descriptionColumns = indexesOf(exposed, m_binding.groupDescriptionNames());
    // -1 when the data set has no subtotal key or does not expose it; Part cells then stay empty
    // and no Part entries are kept.
    const int subtotalColumn = m_binding.subtotalsBy().isEmpty() ? -1 : indexOf(exposed, m_binding.subtotalsBy());
    const bool grouped = !groupColumns.isEmpty();

    const int n = reader.rowCount();
    // The filter covers the list's sheet rows: its groups are counted first.
    int rows = n;
    // Each group adds a heading row, plus a totals row when group totals are on. For example, 5
    // rows in 2 groups with totals give 5 + 2×2 = 9 filter rows. Plain tables and ungrouped data
    // keep rows = n.
    if (table != XlsxDocument::Table::Plain && grouped) {
        // Only the group columns are read in this pass, which keeps the counting pass cheap.
        QList<bool> wanted(exposed.size(), false);
        for (int c : groupColumns)
            wanted[c] = true;
        QVariantList values;
        QVariantList previous;
        for (int r = 0; r < n; ++r) {
            if (progress && r % 1024 == 0) {
                progress->advance(ReportProgress::Stage::Reading, r, n);
                if (progress->cancelled())
                    throw EAbort();
            }
            reader.read(r, values, &wanted);
            const QVariantList key = keyOf(groupColumns, values);
            // Keys are compared after keyOf trims texts, so "A" and "A " fall into one group, as
            // they do in the report.
            if (r == 0 || key != previous)
                rows += m_groupTotals ? 2 : 1;
            previous = key;
        }
    }
    m_document.addColumnTitles(titles, table, rows);
    QVariantList current;
    QVariantList next;
    // Primes the read-ahead: each iteration writes `current` and fills `next` before deciding
    // whether the group ends.
    if (n > 0)
        reader.read(0, current);
    int groupFirst = -1;
    qint64 groupCount = 0;
    QList<Amount> groupTotals;
    QString groupLabel;
    // The first row opens a group only when the data set is grouped.
    bool startsGroup = grouped;
    for (int r = 0; r < n; ++r) {
        if (progress && r % 256 == 0) {
            progress->advance(ReportProgress::Stage::WritingRows, r, n);
            if (progress->cancelled())
                throw EAbort();
        }
        const QVariantList key = keyOf(groupColumns, current);
        if (startsGroup) {
            groupLabel = m_binding.groupLabel(key);
            const QString description = ReportDataSet::groupDescription(keyOf(descriptionColumns, current));
            m_document.addRow(
                {Cell::label(description.isEmpty() ? groupLabel
                                                   : groupLabel + QStringLiteral(" \u2014 ") + description)},
                XlsxDocument::Style::Group);
            // The heading row sits before groupFirst, so the group's SUM formulas start at its
            // first data row.
            groupFirst = m_document.nextRow();
            groupCount = 0;
            groupTotals = QList<Amount>(m_columns.size());
        }
        QList<Cell> cells;
        for (qsizetype c = 0; c < m_columns.size(); ++c) {
            const Column& column = m_columns[c];
            const QList<int>& from = fields[c];
            // Kinds other than Amount show only the first exposed field; a column with no exposed
            // field gets an invalid value.
            const QVariant value = from.isEmpty() ? QVariant() : current[from.first()];
            Cell cell;
            switch (column.kind) {
            case Kind::Text:
                cell = Cell(value.toString().trimmed());
                break;
            case Kind::Integer:
                // An empty integer stays an empty cell instead of showing 0.
                if (!isEmpty(value))
                    cell = Cell(XlsxWriter::Value(value.toLongLong()));
                break;
            case Kind::Flag:
                cell = Cell(value.toBool() ? QStringLiteral("Sì") : QString());
                break;
            case Kind::Part:
                if (subtotalColumn >= 0)
                    cell = Cell(m_binding.subtotalKey(current[subtotalColumn]));
                break;
            case Kind::Amount:
                // One field as it is (empty stays empty); several added up,
                // an empty one as 0.
                if (from.size() == 1 && isEmpty(value))
                    break;
                Amount sum;
                for (int f : from)
                    sum = sum + cents(current[f]);
                cell = Cell(XlsxWriter::Value(sum));
                // List totals count every amount; group totals only exist when grouped, because
                // groupTotals is sized at each group's start.
                m_totals[c] = m_totals[c] + sum;
                if (grouped)
                    groupTotals[c] = groupTotals[c] + sum;
                break;
            }
            // The cell is bold only if the column names a flag, the data set exposes it and the
            // flag is true on this row.
            cell.bold = bold[c] >= 0 && current[bold[c]].toBool();
            cells.append(cell);
        }
        const int row = m_document.addRow(cells, XlsxDocument::Style::Data);
        // m_first is set once, at the first data row; m_last follows every row.
        if (m_first < 0)
            m_first = row;
        m_last = row;
        ++m_count;
        ++groupCount;
        // Part totals add only cells that actually hold an Amount, so an empty single-field amount
        // adds nothing.
        if (subtotalColumn >= 0) {
            Part& part = m_parts[m_binding.subtotalKey(current[subtotalColumn])];
            if (part.totals.isEmpty())
                part.totals = QList<Amount>(m_columns.size());
            ++part.count;
            for (qsizetype c = 0; c < m_columns.size(); ++c)
                if (std::holds_alternative<Amount>(cells[c].value))
                    part.totals[c] = part.totals[c] + std::get<Amount>(cells[c].value);
        }
        // At the last row `next` is not refreshed; the r + 1 == n test below ends the group
        // without reading it.
        if (r + 1 < n)
            reader.read(r + 1, next);
        // A group closes at the last row or when the next row's trimmed key differs.
        startsGroup = grouped && (r + 1 == n || keyOf(groupColumns, next) != key);
        if (startsGroup && m_groupTotals) {
            // The subtotal formula spans groupFirst to this row, and its cached value is the
            // group's summed amounts.
            addTotals(QStringLiteral("Totale %1 (%2)").arg(groupLabel, reportCount(groupCount)),
                      XlsxDocument::Style::Subtotal, groupTotals,
                      [&](int c) { return "SUM(" + XlsxDocument::rangeName(c, groupFirst, row) + ')'; });
        }
        // Swapping hands the read-ahead row to the next iteration without copying it.
        std::swap(current, next);
    }
    if (progress)
        progress->advance(ReportProgress::Stage::WritingRows, n, n);
}

} // namespace ostrel
