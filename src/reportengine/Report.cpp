/*
 * Turns a Report's mustache template and data sets into printable output. compile cuts the
 * template at top-level sections over data sets (bands), renders the static parts once against
 * root data (variables, calc, date and each data set's count, totals and subtotals), and keeps
 * each band as a RowTemplate rendered row by row. prepare lays the result out through Measure to
 * fix column widths and colours, then through a counting Paginator that records where each page
 * starts. Drawing a page, searching, and PDF or RTF export then replay the flow from such a
 * PageStart, refusing data that changed since. Files are written through QSaveFile.
 */
#include "Report.h"

#include "Flow.h"
#include "Pages.h"
#include "PdfWriter.h"
#include "RowTemplate.h"
#include "RtfWriter.h"
#include "core/platform/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <functional>
#include <unordered_map>
#include <kainjow/mustache.hpp>

namespace ostrel {

namespace mu = kainjow::mustache;
using namespace layout;

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// An empty value is false: it prints as nothing, and a section on it is
// skipped instead of looking the name up in the enclosing data.
mu::data text(const QString& value)
{
    if (value.isEmpty())
        return mu::data(false);
    return mu::data(utf8(value));
}

bool isNumeric(ReportKind kind)
{
    return kind == ReportKind::Amount || kind == ReportKind::Integer;
}

using Columns = QList<ReportDataSet::Column>;

// Sums of the numeric columns; null where no row has a value.
class Totals {
public:
    // m_columns is held by reference, so the column list must outlive the Totals.
    explicit Totals(const Columns& columns)
        : m_columns(columns), m_sum(columns.size(), 0), m_isum(columns.size(), 0), m_any(columns.size(), false)
    {
    }
    // Amounts sum as double and integers as qint64. Null or invalid values, and columns past the
    // row's length, are skipped; a column counts as having a total only once one value is seen.
    void add(const QVariantList& row)
    {
        for (qsizetype c = 0; c < m_columns.size(); ++c) {
            const ReportKind kind = m_columns[c].kind;
            if (!isNumeric(kind) || c >= row.size())
                continue;
            const QVariant& v = row[c];
            if (!v.isValid() || v.isNull())
                continue;
            m_any[c] = true;
            if (kind == ReportKind::Amount)
                m_sum[c] += v.toDouble();
            else
                m_isum[c] += v.toLongLong();
        }
    }
    QVariantList values() const
    {
        // One entry per column: null for non-numeric columns and for numeric ones that saw no
        // value, so an empty total stays apart from a zero one.
        QVariantList out;
        for (qsizetype c = 0; c < m_columns.size(); ++c) {
            const ReportKind kind = m_columns[c].kind;
            if (!isNumeric(kind) || !m_any[c])
                out.append(QVariant());
            else
                out.append(kind == ReportKind::Amount ? QVariant(m_sum[c]) : QVariant(m_isum[c]));
        }
        return out;
    }

private:
    const Columns& m_columns;
    QList<double> m_sum;
    QList<qint64> m_isum;
    QList<bool> m_any;
};

// The words of a template: a column whose name is none of them cannot be
// printed, so its values need not be formatted for every row.
using Words = QSet<QString>;

Words wordsOf(const QString& templateText)
{
    // Any run of word characters counts, markup included; extra words only make more columns be
    // formatted.
    static const QRegularExpression word(QStringLiteral("\\w+"));
    Words words;
    for (const auto& match : word.globalMatch(templateText))
        words.insert(match.captured());
    return words;
}

mu::data totalsData(const Columns& columns, const QVariantList& totals, const QList<bool>& used)
{
    // Formatted totals of the numeric columns the template names, and under "raw" their
    // unformatted text for calc; used must be as long as columns.
    mu::data object{mu::data::type::object};
    mu::data raw{mu::data::type::object};
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (!isNumeric(columns[c].kind) || !used[c])
            continue;
        const std::string name = utf8(columns[c].name);
        object[name] = text(reportText(totals[c], columns[c].kind, columns[c].zeroIfEmpty));
        raw[name] = text(reportRawText(totals[c], columns[c].kind));
    }
    object["raw"] = std::move(raw);
    return object;
}

void append(mu::data& list, mu::data&& item)
{
    // kainjow's push_back copies; the list is ours, so move into it.
    const_cast<mu::list&>(list.list_value()).push_back(std::move(item));
}

// {{#calc}}ResAnno1 + ResAnno2 - totals.raw.X{{/calc}}: sums and differences
// of raw values in the current context, formatted as an amount. A bare name
// is a field of the current row; an empty value counts as 0.
std::string calculate(const std::string& text, const mu::renderer& render)
{
    // The same few expressions come back for every row: parsed once, and
    // their values fetched with one render instead of one a name.
    struct Parsed {
        QList<double> signs;
        std::string values; // "{{a}}", "{{b}}"... apart by a unit separator
    };
    // The cache is per thread and keyed by the expression text, so it needs no lock; it keeps one
    // entry for each distinct expression.
    static thread_local std::unordered_map<std::string, Parsed> parsed;
    auto it = parsed.find(text);
    if (it == parsed.end()) {
        const CalcTerms terms = calcTerms(QString::fromStdString(text));
        Parsed p;
        p.signs = terms.signs;
        for (const QString& name : terms.names)
            p.values += (p.values.empty() ? "{{" : "\x1f{{") + utf8(name) + "}}";
        it = parsed.emplace(text, std::move(p)).first;
    }
    const Parsed& p = it->second;
    double result = 0;
    // No terms gives 0. Each value is trimmed and read as a number, so an empty or non-numeric
    // value counts as 0, and values or signs beyond the shorter list are ignored. For "a - b" with
    // a "10.5" and b empty: 1 × 10.5 + (-1) × 0 = 10.5.
    if (!p.signs.isEmpty()) {
        const QStringList values = QString::fromStdString(render(p.values)).split(QChar(0x1f));
        for (qsizetype i = 0; i < p.signs.size() && i < values.size(); ++i)
            result += p.signs[i] * values[i].trimmed().toDouble();
    }
    return utf8(formatReportAmount(result));
}

QPageLayout layoutOf(const QString& templateText)
{
    // <meta name="page" content="A4 landscape">: the only page setting.
    static const QRegularExpression meta(
        QStringLiteral("<meta\\s+name=\"page\"\\s+content=\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    // Without a matching meta the content is empty and the page is portrait; any content
    // containing "landscape" turns it. The name must come before content, in double quotes. Paper
    // is always A4 with 15 mm side margins and 12 mm top and bottom margins.
    const QString content = meta.match(templateText).captured(1).toLower();
    const auto orientation =
        content.contains(u"landscape") ? QPageLayout::Landscape : QPageLayout::Portrait;
    return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(15, 12, 15, 12),
                       QPageLayout::Millimeter);
}

QString titleOf(const QString& html)
{
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // Takes the first title element, removes tags inside it, decodes entities and collapses
    // whitespace; with no title the result is empty.
    const auto match = title.match(html);
    if (!match.hasMatch())
        return QString();
    QString text = match.captured(1);
    text.remove(tag);
    return html::decodeEntities(text).simplified();
}

// <meta name="subject" content="...">: what the PDF's Subject says of it.
QString subjectOf(const QString& html)
{
    // The name must come before content, and both must be in double quotes.
    static const QRegularExpression subject(
        QStringLiteral("<meta\\s+name=\"subject\"\\s+content=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
    const auto match = subject.match(html);
    return match.hasMatch() ? html::decodeEntities(match.captured(1)).simplified() : QString();
}

void checkCancel(ReportProgress* progress)
{
    // EAbort unwinds whatever run is in progress, replays and file writes included.
    if (progress && progress->cancelled())
        throw EAbort();
}

// Stops the run when it was cancelled, else tells how far it has come.
void step(ReportProgress* progress, ReportProgress::Stage stage, qint64 done, qint64 total)
{
    // Without a progress object, nothing is checked or reported.
    if (!progress)
        return;
    checkCancel(progress);
    progress->advance(stage, done, total);
}

// The file is replaced only once the whole report is in it; a run that
// fails or is cancelled leaves nothing.
void writeWhole(const QString& fileName, const std::function<void(QIODevice&)>& write)
{
    // QSaveFile writes to a temporary file that commit puts in place; if write throws, the
    // uncommitted file is discarded.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Impossibile scrivere il file '%1': %2")
                              .arg(fileName, file.errorString()));
    write(file);
    if (!file.commit())
        throw EInOutError(QStringLiteral("Impossibile scrivere il file '%1': %2")
                              .arg(fileName, file.errorString()));
}

// The columns of these names, in their order.
QList<int> columnsNamed(const QStringList& names, const Columns& columns)
{
    // Names match case-insensitively, in the order of names. An unknown name adds nothing, and a
    // name matching several columns adds each of them.
    QList<int> out;
    for (const QString& name : names)
        for (qsizetype c = 0; c < columns.size(); ++c)
            if (columns[c].name.compare(name, Qt::CaseInsensitive) == 0)
                out.append(int(c));
    return out;
}

QList<int> groupColumnsOf(const ReportDataSet& binding, const Columns& columns)
{
    return columnsNamed(binding.groupBy(), columns);
}

// The values a row is grouped by, texts trimmed.
QVariantList groupKey(const QList<int>& groupColumns, const QVariantList& values)
{
    // values must reach every group column. Trimming makes "Rossi " and "Rossi" one group.
    QVariantList key;
    for (int c : groupColumns) {
        const QVariant& v = values[c];
        key.append(v.typeId() == QMetaType::QString ? QVariant(v.toString().trimmed()) : v);
    }
    return key;
}

// What the first and last row of a group see: label, description, count,
// totals.
mu::data groupData(const QString& label, const QString& description, const Columns& columns,
                   const QList<bool>& used, const Totals& totals, qint64 count)
{
    // An empty label or description becomes false, so sections over them are skipped.
    mu::data group{mu::data::type::object};
    group["label"] = text(label);
    group["description"] = text(description);
    group["count"] = mu::data(utf8(reportCount(count)));
    group["totals"] = totalsData(columns, totals.values(), used);
    return group;
}

// A data set as a section of the template reads it: every row at once,
// for the small ones nested in other sections.
mu::data dataSetData(const ReportDataSet& binding, const Words& words)
{
    // Only used columns are formatted per row. Groups are runs of consecutive rows with equal
    // keys: when r reaches the end of the previous group, the rows ahead are scanned and totalled,
    // so keys A A B A give groups of 2, 1 and 1. The same group object goes to group_start on a
    // run's first row and to group_end on its last; without group columns both are false.
    const ReportDataSet::Snapshot s = binding.read();
    QList<bool> used;
    for (const ReportDataSet::Column& column : s.columns)
        used.append(words.contains(column.name));
    const QList<int> groupColumns = groupColumnsOf(binding, s.columns);
    const QList<int> descriptionColumns = columnsNamed(binding.groupDescriptionNames(), s.columns);
    mu::data rows{mu::data::type::list};
    mu::data group{false};
    qsizetype groupEnd = 0;
    for (qsizetype r = 0; r < s.rows.size(); ++r) {
        const QVariantList& values = s.rows[r];
        mu::data row{mu::data::type::object};
        mu::data raw{mu::data::type::object};
        for (qsizetype c = 0; c < s.columns.size(); ++c) {
            if (!used[c])
                continue;
            const std::string name = utf8(s.columns[c].name);
            row[name] = text(reportText(values[c], s.columns[c].kind, s.columns[c].zeroIfEmpty));
            raw[name] = text(reportRawText(values[c], s.columns[c].kind));
        }
        row["raw"] = std::move(raw);
        row["chunk_start"] = mu::data(false);
        const bool first = !groupColumns.isEmpty() && r >= groupEnd;
        if (first) {
            const QVariantList key = groupKey(groupColumns, values);
            Totals totals(s.columns);
            groupEnd = r;
            // After this loop, groupEnd - r is the group's row count.
            while (groupEnd < s.rows.size() && groupKey(groupColumns, s.rows[groupEnd]) == key)
                totals.add(s.rows[groupEnd++]);
            group = groupData(binding.groupLabel(key),
                              ReportDataSet::groupDescription(groupKey(descriptionColumns, values)), s.columns, used,
                              totals, groupEnd - r);
        }
        const bool last = !groupColumns.isEmpty() && r + 1 == groupEnd;
        row["group_start"] = first ? group : mu::data(false);
        row["group_end"] = last ? group : mu::data(false);
        append(rows, std::move(row));
    }
    return rows;
}

// The template cut at its bands: a band is a section over a data set at the
// template's top level; its content is rendered once per row, and what it
// prints for one row is kept on one page.
struct Piece {
    // For a band, the content between its opening and closing tags; for a static part, the text
    // between bands.
    qsizetype start; // of the text, or of a band's content
    qsizetype end;
    QString dataSet; // empty: a static part
};

// A top-level {{#name}} on a data set begins a band, which ends when the section stack is empty
// again. Sections on a data set below the top level, normal or inverted, mark it nested, so its
// rows are handed over whole. A top-level inverted section on a data set is neither a band nor
// nested; it tests the data set's flag in root. "A{{#rows}}B{{/rows}}C" gives static "A", band "B"
// on rows, and static "C".
QList<Piece> cutAtBands(const QString& text, const QSet<QString>& dataSets, QSet<QString>* nested)
{
    QList<Piece> pieces;
    QStringList open;
    qsizetype staticStart = 0;
    qsizetype bandStart = -1;
    for (auto tag = nextMustacheTag(text, 0); tag; tag = nextMustacheTag(text, tag->end)) {
        const QChar kind = tag->kind;
        const QString& name = tag->name;
        if (kind == u'=' || kind == u'>') {
            // Other delimiters or partials: kainjow reads it whole, every row at once.
            *nested = dataSets;
            return {{0, text.size(), QString()}};
        }
        if (kind == u'#' || kind == u'^') {
            if (kind == u'#' && open.isEmpty() && dataSets.contains(name)) {
                pieces.append({staticStart, tag->start, QString()});
                bandStart = tag->end;
            } else if (dataSets.contains(name) && (!open.isEmpty() || kind == u'#')) {
                nested->insert(name);
            }
            open.append(name);
        } else if (kind == u'/') {
            // Closing tags pop without checking the name, and a band takes its name from its
            // closing tag.
            if (!open.isEmpty())
                open.removeLast();
            if (open.isEmpty() && bandStart >= 0) {
                pieces.append({bandStart, tag->start, name});
                bandStart = -1;
                staticStart = tag->end;
            }
        }
    }
    // The trailing static part is always added, even when it is empty.
    pieces.append({staticStart, text.size(), QString()});
    return pieces;
}

} // namespace

QString ReportProgress::describe(Stage stage, qint64 done, qint64 total)
{
    static const QLocale italian(QLocale::Italian, QLocale::Italy);
    // Numbers use Italian digit grouping; " di <total>" is added only when total is positive.
    const QString of = total > 0 ? QStringLiteral(" di %1").arg(italian.toString(total)) : QString();
    switch (stage) {
    case Stage::Reading:
        return QStringLiteral("Lettura dei dati: riga %1%2").arg(italian.toString(done), of);
    case Stage::Measuring:
        return QStringLiteral("Misura delle colonne: riga %1%2").arg(italian.toString(done), of);
    case Stage::Paging:
        return QStringLiteral("Impaginazione: riga %1%2").arg(italian.toString(done), of);
    case Stage::Writing:
        return QStringLiteral("Scrittura: pagina %1%2").arg(italian.toString(done), of);
    case Stage::WritingRows:
        return QStringLiteral("Scrittura: riga %1%2").arg(italian.toString(done), of);
    case Stage::Searching:
        return QStringLiteral("Ricerca: pagina %1%2").arg(italian.toString(done), of);
    }
    return QString();
}

// PreparedReport

// One data set a band reads, row by row.
struct Source {
    ReportDataSet binding;
    // Reads rows by index; compile reads every row once for the summary, and replays read band
    // rows again.
    std::unique_ptr<ReportDataSet::Reader> reader;
    QList<bool> used;
    QList<bool> shown;   // read for a row: used or grouped by
    QList<bool> summed;  // read for totals: numeric, grouped by or describing the group
    QList<int> groupColumns;
    QList<int> descriptionColumns;
    // The row renderRow read last, which groupOf takes as the current row.
    QVariantList values;
    // Scratch space for the rows groupOf scans around the current one.
    QVariantList other;
    // The group last looked up: rows [start, end) and what its rows see.
    int groupStart = -1;
    int groupEnd = -1;
    // false until a group has been looked up.
    mu::data group{false};
};

// A static part has its rendered HTML and no band; a band has its RowTemplate and source, the
// index into sources.
struct Segment {
    QString html; // a static part, rendered
    std::unique_ptr<RowTemplate> band; // a band's content
    int source = -1;
};

// What drawing needs after prepare: the segments and sources to replay, settled column widths and
// table colours, the laid-out page header, the page frame, and the start of each page from the
// counting pass.
struct PreparedReport::Data {
    QString title;
    QString subject;
    QDate date;
    QPageLayout layout;
    Fonts fonts;
    FlowCache flow;
    mu::data root{mu::data::type::object};
    std::vector<Segment> segments;
    std::vector<std::unique_ptr<Source>> sources;
    // Rows of all bands together: the total that progress reports during replays.
    qint64 bandRows = 0;
    std::unique_ptr<ColumnWidths> widths;
    QList<QRgb> colors;
    RecordedFlow pageHeader;
    PageFrame frame;
    std::vector<PageStart> pages;

    void renderRow(Segment& segment, int row, QString& html, bool markGroups = false);
    // The rows the template puts right after a band in the band's table
    // (its totals), read from the state of the band's start.
    QList<Row> rowsAfterBand(size_t segment, const FlowBuilder::State& bandStart, Table& table);
    void groupOf(Source& s, int row);
    void replay(Consumer& consumer, const PageStart& from, ReportProgress* progress,
                ReportProgress::Stage stage);
    void checkData() const;
};

namespace {

// Items of a replay with their places, handed on from the start on.
class Replay : public FlowSink {
public:
    // Items before m_from are dropped; replay sets at for each segment and row, and next counts
    // items within them.
    Replay(Consumer& consumer, const PageStart& from) : m_consumer(consumer), m_from(from.at) {}
    Position at;

    void paragraph(const Paragraph& p) override
    {
        if (const auto place = next())
            m_consumer.paragraph(*place, p);
    }
    void rule(qreal before, qreal after) override
    {
        if (const auto place = next())
            m_consumer.rule(*place, before, after);
    }
    void tableStart(const Table& table) override
    {
        // A skipped table start or end still goes to enterTable or leaveTable, so a replay
        // starting inside a table knows which table is open.
        if (const auto place = next())
            m_consumer.tableStart(*place, table);
        else
            m_consumer.enterTable(table);
    }
    void rows(const Table& table, const QList<Row>& rows) override
    {
        if (const auto place = next())
            m_consumer.rows(*place, table, rows);
    }
    void tableEnd(const Table& table) override
    {
        if (const auto place = next())
            m_consumer.tableEnd(*place, table);
        else
            m_consumer.leaveTable(table);
    }
    // Told before the row it concerns, when that row is replayed.
    void keepWithFollowing(const Table& table, const QList<Row>& rows)
    {
        // Passed on only once at has reached m_from, so announcements for rows that are skipped
        // are dropped.
        if (!(at < m_from))
            m_consumer.keepWithFollowing(table, rows);
    }

private:
    std::optional<Position> next()
    {
        // Returns the item's place and moves on to the next item; places before m_from give
        // nothing.
        const Position place = at;
        ++at.item;
        if (place < m_from)
            return std::nullopt;
        return place;
    }

    Consumer& m_consumer;
    Position m_from;
};

// The first pass: what every table's columns need, and the colours of the
// tables for RTF, which declares them first.
class Measure : public Consumer {
public:
    Measure(ColumnWidths& widths, QList<QRgb>& colors) : m_widths(widths), m_colors(colors) {}
    void paragraph(const Position&, const Paragraph&) override {}
    void rule(const Position&, qreal, qreal) override {}
    void tableStart(const Position&, const Table& table) override
    {
        // Header rows are measured like body rows, and the border colour is collected.
        addColor(table.borderColor);
        rows({}, table, table.header);
    }
    void rows(const Position&, const Table& table, const QList<Row>& rows) override
    {
        m_widths.measure(table, rows);
        for (const Row& row : rows) {
            addColor(row.background);
            for (const Cell& cell : row.cells)
                addColor(cell.background);
        }
    }
    void tableEnd(const Position&, const Table&) override {}

private:
    void addColor(const QColor& color)
    {
        // Invalid colours are ignored; each other colour is kept once, in the order first seen.
        if (color.isValid() && !m_colors.contains(color.rgba()))
            m_colors.append(color.rgba());
    }
    ColumnWidths& m_widths;
    QList<QRgb>& m_colors;
};

} // namespace

void PreparedReport::Data::groupOf(Source& s, int row)
{
    // Reuses the last group while row lies inside it. s.values must already hold row, as renderRow
    // ensures. The scan runs backwards and forwards over rows with the same key, so a replay
    // starting in mid-group still gets the whole group's count and totals; the first row looked up
    // in each group pays for the scan.
    if (row >= s.groupStart && row < s.groupEnd)
        return;
    const QVariantList key = groupKey(s.groupColumns, s.values);
    ReportDataSet::Reader& reader = *s.reader;
    const Columns& columns = reader.columns();
    Totals totals(columns);
    totals.add(s.values);
    // The description is the group's first row's.
    QVariantList description = groupKey(s.descriptionColumns, s.values);
    int start = row;
    while (start > 0) {
        // Scanned rows are read with the summed flags: numeric columns and those that key or
        // describe the group.
        reader.read(start - 1, s.other, &s.summed);
        if (groupKey(s.groupColumns, s.other) != key)
            break;
        totals.add(s.other);
        // Overwritten at each earlier row, it ends as the group's first row's description.
        description = groupKey(s.descriptionColumns, s.other);
        --start;
    }
    int end = row + 1;
    while (end < reader.rowCount()) {
        reader.read(end, s.other, &s.summed);
        if (groupKey(s.groupColumns, s.other) != key)
            break;
        totals.add(s.other);
        ++end;
    }
    s.group = groupData(s.binding.groupLabel(key), ReportDataSet::groupDescription(description), columns, s.used,
                        totals, end - start);
    s.groupStart = start;
    s.groupEnd = end;
}

void PreparedReport::Data::renderRow(Segment& segment, int row, QString& html, bool markGroups)
{
    Source& s = *sources[size_t(segment.source)];
    // The row is read with the shown flags: columns the template names, plus group and description
    // columns.
    s.reader->read(row, s.values, &s.shown);
    RowTemplate::Row data;
    data.values = &s.values;
    if (!s.groupColumns.isEmpty()) {
        groupOf(s, row);
        // The group is passed only on its first and last rows.
        data.groupStart = row == s.groupStart ? &s.group : nullptr;
        data.groupEnd = row == s.groupEnd - 1 ? &s.group : nullptr;
    }
    // html is cleared so that one buffer can serve every row.
    html.clear();
    segment.band->render(root, data, html, markGroups);
}

namespace {

// The rows that go out for one table until anything else does.
class RowsOf : public FlowSink {
public:
    explicit RowsOf(int table) : m_table(table) {}
    QList<Row> found;
    Table table;

    void paragraph(const Paragraph&) override { m_done = true; }
    void rule(qreal, qreal) override { m_done = true; }
    void tableStart(const Table&) override { m_done = true; }
    void rows(const Table& t, const QList<Row>& more) override
    {
        // Rows of m_table are collected until any other item arrives; after that everything is
        // ignored, later rows of the same table included.
        if (m_done || t.id != m_table) {
            m_done = true;
            return;
        }
        table = t;
        found += more;
    }
    void tableEnd(const Table&) override { m_done = true; }

private:
    int m_table;
    bool m_done = false;
};

} // namespace

QList<Row> PreparedReport::Data::rowsAfterBand(size_t segment, const FlowBuilder::State& bandStart, Table& table)
{
    // Nothing is returned when no table is open at the band's start, or when the next segment is a
    // band or does not exist. Otherwise the next static part is laid out again from the band's
    // start state, and the rows it adds to that open table before anything else are returned, with
    // the table in table.
    const int id = FlowBuilder::openTableId(bandStart);
    if (id < 0 || segment + 1 >= segments.size() || segments[segment + 1].band)
        return {};
    FlowBuilder builder(fonts, flow);
    builder.restore(bandStart);
    RowsOf sink(id);
    builder.setSink(&sink);
    builder.feed(segments[segment + 1].html, int(segment + 1));
    table = sink.table;
    return sink.found;
}

void PreparedReport::Data::checkData() const
{
    // A reader that reports changed data makes every replay fail before it draws anything, asking
    // for the print to be repeated, because the page starts were counted on the old data.
    for (const auto& s : sources)
        if (!s->reader->unchanged())
            throw EReportError(QStringLiteral("I dati della stampa \"%1\" non sono più quelli impaginati: "
                                              "ripetere la stampa.")
                                   .arg(title));
}

void PreparedReport::Data::replay(Consumer& consumer, const PageStart& from, ReportProgress* progress,
                                  ReportProgress::Stage stage)
{
    checkData();
    FlowBuilder builder(fonts, flow);
    Replay sink(consumer, from);
    builder.setSink(&sink);
    qint64 done = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        Segment& segment = segments[i];
        const int index = int(i);
        if (!segment.band) {
            // Static parts are always fed, even before from, because they move the builder's
            // state; the sink drops their items while they lie before from.
            sink.at = {index, 0, 0};
            builder.feed(segment.html, index);
            builder.startOpenTables();
            continue;
        }
        const int rows = sources[size_t(segment.source)]->reader->rowCount();
        // A band wholly before from is skipped: each band ends at the builder state it started
        // from, so skipping it leaves the builder as feeding it would. Its rows still count
        // towards progress.
        if (index < from.at.segment) {
            done += rows;
            continue;
        }
        // Every row starts from the band's start state, so a row's layout never depends on earlier
        // rows, and a replay can begin at any row.
        const FlowBuilder::State state = builder.state();
        const int first = index == from.at.segment ? from.at.row : 0;
        done += first;
        QString html;
        for (int row = first; row < rows; ++row) {
            if (progress) {
                checkCancel(progress);
                // Writing and searching tell pages, not rows.
                if (stage != ReportProgress::Stage::Writing && stage != ReportProgress::Stage::Searching)
                    progress->advance(stage, done, bandRows);
            }
            builder.restore(state);
            sink.at = {index, row, 0};
            // Before the last row, the rows that the next static part adds to the same table are
            // announced, so the paginator can keep them with that row.
            if (row + 1 == rows) {
                // The band's totals are not left alone at the top of a page.
                Table table;
                const QList<Row> after = rowsAfterBand(i, state, table);
                if (!after.isEmpty())
                    sink.keepWithFollowing(table, after);
            }
            renderRow(segment, row, html, true);
            // beginUnit and endUnit wrap one row's output so that it is kept on one page.
            builder.beginUnit();
            builder.feed(html, index);
            builder.endUnit();
            ++done;
        }
        builder.restore(state);
    }
    // Items that finish produces are placed after every segment.
    sink.at = {int(segments.size()), 0, 0};
    builder.finish();
}

PreparedReport::PreparedReport(std::unique_ptr<Data> data) : d(std::move(data)) {}

PreparedReport::~PreparedReport() = default;

const QString& PreparedReport::title() const
{
    return d->title;
}

QDate PreparedReport::date() const
{
    return d->date;
}

const QPageLayout& PreparedReport::pageLayout() const
{
    return d->layout;
}

int PreparedReport::pageCount() const
{
    return int(d->pages.size());
}

QString PreparedReport::footerText(int index) const
{
    return layout::footerText(index, pageCount());
}

QString PreparedReport::fileName(const QString& extension) const
{
    // Control characters and characters forbidden in Windows file names become '-', whitespace is
    // collapsed, and trailing dots and spaces are dropped; an empty title gives "stampa". "Conti:
    // 2/3." with "pdf" gives "Conti- 2-3.pdf".
    QString name = d->title.isEmpty() ? QStringLiteral("stampa") : d->title;
    for (QChar& c : name)
        if (c.unicode() < 32 || QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'-';
    name = name.simplified();
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    return name + u'.' + extension;
}

namespace {

// Draws the pages from `from` on, to the end or until `pageDone` ends the
// replay with PageComplete; DrawOne draws that page only.
void drawPages(PreparedReport::Data& d, Canvas& canvas, int from, Paginator::Mode mode,
               std::function<void(int page)> pageDone = {}, ReportProgress* progress = nullptr,
               ReportProgress::Stage stage = ReportProgress::Stage::Paging)
{
    Paginator paginator(d.frame, d.fonts, *d.widths);
    paginator.pageDone = std::move(pageDone);
    // The paginator starts from page from's recorded start, and the replay begins at the same
    // place; a PageComplete thrown by pageDone ends both early and is not an error.
    paginator.start(d.pages[size_t(from)], from, mode, &canvas);
    try {
        d.replay(paginator, d.pages[size_t(from)], progress, stage);
        paginator.finish();
    } catch (const Paginator::PageComplete&) {
    }
}

} // namespace

void PreparedReport::paintPage(QPainter& painter, int index) const
{
    // An index out of range draws nothing.
    if (index < 0 || index >= pageCount())
        return;
    PainterCanvas canvas(painter, d->fonts, painter.device()->logicalDpiY(), false);
    drawPages(*d, canvas, index, Paginator::Mode::DrawOne);
}

QList<QRectF> PreparedReport::findOnPage(int index, const QString& text) const
{
    if (index < 0 || index >= pageCount() || text.isEmpty())
        return {};
    // A text canvas collects the page's runs, and find returns where the text lies on it.
    TextCanvas canvas(d->fonts);
    drawPages(*d, canvas, index, Paginator::Mode::DrawOne);
    return canvas.find(text);
}

QStringList PreparedReport::pageText(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    TextCanvas canvas(d->fonts);
    drawPages(*d, canvas, index, Paginator::Mode::DrawOne);
    return canvas.text();
}

int PreparedReport::findPage(const QString& text, int from, ReportProgress* progress) const
{
    if (text.isEmpty() || from >= pageCount())
        return -1;
    // A negative from starts at the first page.
    from = std::max(0, from);
    // One replay from the page on, stopped at the first page holding it.
    TextCanvas canvas(d->fonts);
    int found = -1;
    // After each page the canvas is tested and then cleared, so a match always belongs to that
    // page alone; the first match throws to stop the replay. found stays -1 when no page from
    // there on holds the text.
    const auto pageDone = [&](int page) {
        if (canvas.contains(text)) {
            found = page;
            throw Paginator::PageComplete{};
        }
        canvas.clear();
        step(progress, ReportProgress::Stage::Searching, page + 1, pageCount());
    };
    drawPages(*d, canvas, from, Paginator::Mode::DrawAll, pageDone, progress,
              ReportProgress::Stage::Searching);
    return found;
}

void PreparedReport::paintAll(QPagedPaintDevice& device, int fromPage, int toPage,
                              ReportProgress* progress) const
{
    device.setPageLayout(d->layout);
    // A negative or too large toPage means the last page; fromPage is clamped into range.
    if (toPage < 0 || toPage >= pageCount())
        toPage = pageCount() - 1;
    fromPage = std::clamp(fromPage, 0, pageCount() - 1);
    QPainter painter(&device);
    // Scaling by dpi/72 makes one unit one point, the unit the layout measured in.
    const qreal scale = device.logicalDpiX() / 72.0;
    // The paint rectangle is measured from the page's corner, the device's
    // origin is the corner of its paint rectangle.
    const QRectF paint = d->layout.paintRect(QPageLayout::Point);
    painter.scale(scale, scale);
    painter.translate(-paint.left(), -paint.top());
    const bool pdf = dynamic_cast<QPdfWriter*>(&device) != nullptr;
    PainterCanvas canvas(painter, d->fonts, device.logicalDpiY(), pdf);
    // Each new page in the layout turns the device to a new page.
    canvas.onNewPage = [&] { device.newPage(); };
    // Reports each page and stops after toPage; drawing starts at fromPage.
    const auto pageDone = [&](int page) {
        step(progress, ReportProgress::Stage::Writing, page + 1, pageCount());
        if (page >= toPage)
            throw Paginator::PageComplete{};
    };
    drawPages(*d, canvas, fromPage, Paginator::Mode::DrawAll, pageDone, progress,
              ReportProgress::Stage::Writing);
    painter.end();
}

void PreparedReport::writePdf(QIODevice& device, ReportProgress* progress) const
{
    // When every font can be embedded as TrueType, the report's own writer takes all pages, and
    // finish then adds the fonts and cross references.
    if (PdfWriter::canWrite(d->fonts)) {
        PdfWriter writer(device, d->fonts, d->frame.paper.size(), d->title);
        writer.setSubject(d->subject);
        const auto pageDone = [&](int page) {
            step(progress, ReportProgress::Stage::Writing, page + 1, pageCount());
        };
        drawPages(*d, writer, 0, Paginator::Mode::DrawAll, pageDone, progress,
                  ReportProgress::Stage::Writing);
        writer.finish();
        return;
    }
    // Fonts without TrueType outlines: Qt writes them.
    QPdfWriter writer(&device);
    // A point a unit: text is placed where it was measured.
    writer.setResolution(72);
    writer.setTitle(d->title);
    writer.setCreator(QStringLiteral("Ostrel"));
    paintAll(writer, 0, -1, progress);
}

void PreparedReport::writePdf(const QString& fileName, ReportProgress* progress) const
{
    writeWhole(fileName, [&](QIODevice& file) { writePdf(file, progress); });
}

void PreparedReport::writeRtf(QIODevice& device, ReportProgress* progress) const
{
    // RTF is written by one replay from the start that reports rows; the page starts and the page
    // header are handed to the writer.
    RtfWriter writer(device, d->fonts, *d->widths, d->colors, d->title, d->date, d->layout, d->pages,
                     &d->pageHeader);
    writer.begin();
    d->replay(writer, PageStart(), progress, ReportProgress::Stage::WritingRows);
    writer.end();
}

void PreparedReport::writeRtf(const QString& fileName, ReportProgress* progress) const
{
    writeWhole(fileName, [&](QIODevice& file) { writeRtf(file, progress); });
}

// Report

bool Report::loadFromFile(const QString& fileName)
{
    // clear runs first, so a failed load leaves an empty template under the new file name. Returns
    // false for a missing or unreadable file; the text is read as UTF-8.
    clear();
    m_fileName = fileName;
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    m_template = QString::fromUtf8(file.readAll());
    return true;
}

void Report::clear()
{
    m_fileName.clear();
    m_template.clear();
}

void Report::saveToFile(const QString& fileName) const
{
    QSaveFile file(fileName);
    const QByteArray bytes = m_template.toUtf8();
    // A short write or a failed commit throws and leaves any existing file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(QStringLiteral("Impossibile salvare il modello '%1': %2")
                              .arg(fileName, file.errorString()));
}

void Report::addDataSet(const ReportDataSet& dataSet)
{
    // A data set with the same name (compared case-sensitively) replaces the existing one in its
    // place; otherwise it is appended.
    for (ReportDataSet& existing : m_dataSets) {
        if (existing.name() == dataSet.name()) {
            existing = dataSet;
            return;
        }
    }
    m_dataSets.append(dataSet);
}

void Report::declareVariable(const QString& name)
{
    // Duplicates are ignored case-insensitively, keeping the first spelling.
    if (!m_declared.contains(name, Qt::CaseInsensitive))
        m_declared.append(name);
}

QStringList Report::variableNames() const
{
    QStringList names = m_declared;
    // Declared names come first, then each var.<name> found in a tag of any form ({{var.x}},
    // {{#var.x}}, {{&var.x}}, {{{var.x}}}), without duplicates regardless of case.
    static const QRegularExpression used(QStringLiteral("\\{\\{[#^/&{]?\\s*var\\.(\\w+)"));
    for (const auto& match : used.globalMatch(m_template)) {
        const QString name = match.captured(1);
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

QVariantMap Report::variables() const
{
    QVariantMap values;
    for (const QString& name : variableNames()) {
        QVariant value;
        // Without a getValue callback, the variable's value stays null.
        if (getValue)
            getValue(name, value);
        values.insert(name, value);
    }
    return values;
}

namespace {

void throwIfInvalid(const mu::mustache& tmpl, const QString& fileName)
{
    if (!tmpl.is_valid())
        throw EReportError(QStringLiteral("Modello '%1' non valido: %2")
                               .arg(fileName, QString::fromStdString(tmpl.error_message())));
}

void checkTemplate(const std::string& text, const QString& fileName)
{
    // The whole template is parsed once before it is cut, so its errors are reported against the
    // file itself.
    throwIfInvalid(mu::mustache(text), fileName);
}

mu::data rootData(const Report& report)
{
    // Holds var.<name> (empty values false), the calc lambda and the date as dd/MM/yyyy; compile
    // adds each data set's entries.
    mu::data root{mu::data::type::object};
    mu::data vars{mu::data::type::object};
    const QVariantMap values = report.variables();
    for (auto it = values.begin(); it != values.end(); ++it)
        vars[utf8(it.key())] = text(it.value().toString());
    root["var"] = std::move(vars);
    root["calc"] = mu::data(mu::lambda2(calculate));
    root["date"] = mu::data(utf8(report.date().toString(u"dd/MM/yyyy")));
    return root;
}

// Count, totals, subtotals and whether it is grouped, for every data set.
void addSummary(mu::data& root, const ReportDataSet& binding, ReportDataSet::Reader& reader,
                const QList<bool>& used, ReportProgress* progress, qint64& done, qint64 total)
{
    // One pass reads the numeric columns and the subtotal column of each row. done and total are
    // shared across data sets, so progress spans them all. Adds <name>_count, <name>_totals,
    // <name>_grouped and <name>_subtotals, the last as a list sorted by label, because subtotals
    // is a std::map.
    const Columns& columns = reader.columns();
    Totals totals(columns);
    QList<bool> wanted;
    for (const ReportDataSet::Column& column : columns)
        wanted.append(isNumeric(column.kind));
    const int key =
        binding.subtotalsBy().isEmpty() ? -1 : columnsNamed({binding.subtotalsBy()}, columns).value(0, -1);
    if (key >= 0)
        wanted[key] = true;
    struct Subtotal {
        explicit Subtotal(const Columns& columns) : totals(columns) {}
        Totals totals;
        qint64 count = 0;
    };
    std::map<QString, Subtotal> subtotals;
    QVariantList values;
    for (int r = 0; r < reader.rowCount(); ++r) {
        step(progress, ReportProgress::Stage::Reading, done, total);
        reader.read(r, values, &wanted);
        totals.add(values);
        if (key >= 0) {
            Subtotal& sub = subtotals.try_emplace(binding.subtotalKey(values[key]), columns).first->second;
            sub.totals.add(values);
            ++sub.count;
        }
        ++done;
    }
    const std::string name = utf8(binding.name());
    root[name + "_count"] = mu::data(utf8(reportCount(reader.rowCount())));
    root[name + "_totals"] = totalsData(columns, totals.values(), used);
    root[name + "_grouped"] = mu::data(!groupColumnsOf(binding, columns).isEmpty());
    mu::data list{mu::data::type::list};
    for (const auto& [label, sub] : subtotals)
        append(list, groupData(label, QString(), columns, used, sub.totals, sub.count));
    root[name + "_subtotals"] = std::move(list);
}

} // namespace

namespace {

// The template cut at its bands, the static parts rendered, every data set
// counted and totalled: what laying out and rendering start from.
std::unique_ptr<PreparedReport::Data> compile(const Report& report, ReportProgress* progress)
{
    auto d = std::make_unique<PreparedReport::Data>();
    const QString& source = report.templateText();
    d->date = report.date();
    d->layout = layoutOf(source);
    // The template is checked before any data is read or rendered.
    checkTemplate(utf8(source), report.fileName());

    d->root = rootData(report);
    const Words words = wordsOf(source);
    QSet<QString> names;
    for (const ReportDataSet& binding : report.dataSets())
        names.insert(binding.name());
    QSet<QString> nested;
    const QList<Piece> pieces = cutAtBands(source, names, &nested);

    // Every data set is read once for its count and totals; a band's rows
    // are read again as it is laid out, the others are handed whole to the
    // sections that hold them.
    std::map<QString, int> sourceOf;
    qint64 total = 0;
    for (const ReportDataSet& binding : report.dataSets()) {
        auto s = std::make_unique<Source>();
        s->binding = binding;
        s->reader = std::make_unique<ReportDataSet::Reader>(binding);
        for (const ReportDataSet::Column& column : s->reader->columns())
            s->used.append(words.contains(column.name));
        s->groupColumns = groupColumnsOf(binding, s->reader->columns());
        s->descriptionColumns = columnsNamed(binding.groupDescriptionNames(), s->reader->columns());
        // shown starts as the used columns and summed as the numeric ones; both then add the group
        // and description columns.
        s->shown = s->used;
        for (const ReportDataSet::Column& column : s->reader->columns())
            s->summed.append(isNumeric(column.kind));
        for (int c : s->groupColumns + s->descriptionColumns)
            s->shown[c] = s->summed[c] = true;
        total += s->reader->rowCount();
        sourceOf[binding.name()] = int(d->sources.size());
        d->sources.push_back(std::move(s));
    }
    qint64 done = 0;
    for (auto& s : d->sources) {
        addSummary(d->root, s->binding, *s->reader, s->used, progress, done, total);
        const std::string name = utf8(s->binding.name());
        // A data set nested in other sections gets all its rows as a list; any other gets only a
        // flag saying whether it has rows, which top-level inverted sections test.
        if (nested.contains(s->binding.name()))
            d->root[name] = dataSetData(s->binding, words);
        else
            d->root[name] = mu::data(s->reader->rowCount() > 0);
    }

    for (const Piece& piece : pieces) {
        Segment segment;
        const std::string text = utf8(source.mid(piece.start, piece.end - piece.start));
        if (piece.dataSet.isEmpty()) {
            // Static parts are rendered once now against root. A band becomes a RowTemplate over
            // its source's columns, and its rows add to bandRows.
            mu::mustache tmpl(text);
            segment.html = QString::fromStdString(tmpl.render(d->root));
            throwIfInvalid(tmpl, report.fileName());
        } else {
            segment.source = sourceOf[piece.dataSet];
            segment.band = std::make_unique<RowTemplate>(source.mid(piece.start, piece.end - piece.start),
                                                         d->sources[size_t(segment.source)]->reader->columns());
            d->bandRows += d->sources[size_t(segment.source)]->reader->rowCount();
        }
        d->segments.push_back(std::move(segment));
    }
    for (const Segment& segment : d->segments) {
        if (segment.band)
            continue;
        // The title and subject come from the first static parts that have them; with no title,
        // the file's base name is used.
        if (d->subject.isEmpty())
            d->subject = subjectOf(segment.html);
        if (d->title.isEmpty())
            d->title = titleOf(segment.html);
        if (!d->title.isEmpty() && !d->subject.isEmpty())
            break;
    }
    if (d->title.isEmpty())
        d->title = QFileInfo(report.fileName()).completeBaseName();
    return d;
}

} // namespace

QString Report::renderHtml() const
{
    // Compiled without progress; bands are rendered row by row without group markers and appended
    // in template order.
    const std::unique_ptr<PreparedReport::Data> d = compile(*this, nullptr);
    QString html;
    for (Segment& segment : d->segments) {
        if (!segment.band) {
            html += segment.html;
            continue;
        }
        const int rows = d->sources[size_t(segment.source)]->reader->rowCount();
        QString part;
        for (int row = 0; row < rows; ++row) {
            d->renderRow(segment, row, part);
            html += part;
        }
    }
    return html;
}

std::shared_ptr<PreparedReport> Report::prepare(ReportProgress* progress) const
{
    std::unique_ptr<PreparedReport::Data> d = compile(*this, progress);
    const QRectF paint = d->layout.paintRect(QPageLayout::Point);
    // The paper is the full page; the body is the paint rectangle minus the header and footer
    // heights.
    d->frame.paper = d->layout.fullRect(QPageLayout::Point);
    d->frame.body = QRectF(paint.left(), paint.top() + kHeaderPoints, paint.width(),
                           paint.height() - kHeaderPoints - kFooterPoints);
    d->frame.title = d->title;
    d->frame.date = d->date.toString(u"dd/MM/yyyy");
    d->widths = std::make_unique<ColumnWidths>(d->fonts, d->frame.body.width());

    // What lies between <!--page-header--> and <!--/page-header-->: laid
    // out once, above the body of every page.
    {
        // The page header is laid out once, with -1 as its segment; only the header sink receives
        // the content between the markers.
        FlowBuilder builder(d->fonts, d->flow);
        builder.setPageHeaderSink(&d->pageHeader);
        for (const Segment& segment : d->segments)
            if (!segment.band)
                builder.feed(segment.html, -1);
        builder.finish();
    }

    // Pass one: the columns' widths from every row; pass two: where each
    // page starts. A page is laid out a third time when it is drawn.
    Measure measure(*d->widths, d->colors);
    // Widths are settled after measuring every row, page header included, and before any page is
    // counted, because page breaks depend on them.
    d->pageHeader.replay(measure);
    d->replay(measure, PageStart(), progress, ReportProgress::Stage::Measuring);
    d->widths->settle();
    if (!d->pageHeader.isEmpty()) {
        Paginator header(d->frame.headerFrame(), d->fonts, *d->widths);
        header.start(PageStart(), 0, Paginator::Mode::Count);
        d->pageHeader.replay(header);
        d->frame.header = &d->pageHeader;
        // The header's height is measured by laying it out in its own frame, plus 4 points and at
        // most half the body; the body then starts lower by that much.
        d->frame.headerHeight = std::min(header.height() + 4, d->frame.body.height() / 2);
        d->frame.body.setTop(d->frame.body.top() + d->frame.headerHeight);
    }

    Paginator paginator(d->frame, d->fonts, *d->widths);
    paginator.start(PageStart(), 0, Paginator::Mode::Count);
    d->replay(paginator, PageStart(), progress, ReportProgress::Stage::Paging);
    paginator.finish();
    // The recorded page starts are what every later drawing replays from; the page count goes into
    // the frame for footers.
    d->pages = paginator.pages();
    d->frame.pageCount = int(d->pages.size());
    return std::shared_ptr<PreparedReport>(new PreparedReport(std::move(d)));
}

QByteArray Report::toJson() const
{
    // Written by hand: QJsonObject sorts its keys, the exposed order matters.
    QByteArray out = "{\"variables\": {";
    // Variables appear in variableNames order, each as text. Data sets follow in the order added,
    // one object per row with the columns in order; a data set with no rows gives [].
    const QVariantMap values = this->variables();
    bool firstItem = true;
    for (const QString& name : variableNames()) {
        out += (firstItem ? "" : ", ") + jsonText(name) + ": " + jsonText(values.value(name).toString());
        firstItem = false;
    }
    out += "}, \"datasets\": {";
    bool firstSet = true;
    for (const ReportDataSet& binding : m_dataSets) {
        ReportDataSet::Reader reader(binding);
        const Columns& columns = reader.columns();
        out += (firstSet ? "\n  " : ",\n  ") + jsonText(binding.name()) + ": [";
        firstSet = false;
        QVariantList row;
        for (int r = 0; r < reader.rowCount(); ++r) {
            reader.read(r, row);
            out += r == 0 ? "\n    {" : ",\n    {";
            for (qsizetype c = 0; c < columns.size(); ++c) {
                out += (c ? ", " : "") + jsonText(columns[c].name) + ": "
                       + jsonText(reportJsonValue(row[c], columns[c].kind));
            }
            out += "}";
        }
        out += reader.rowCount() == 0 ? "]" : "\n  ]";
    }
    out += firstSet ? "}}\n" : "\n}}\n";
    return out;
}

} // namespace ostrel
