#pragma once

#include "ReportData.h"

#include <QHash>
#include <QList>
#include <QString>
#include <kainjow/mustache.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// A Mustache tag of the default delimiters: where it is, its kind ('#',
// '^', '/', '!', '&', '>', '=', or 0 for a variable; '{' for a triple
// mustache) and its name, trimmed.
struct MustacheTag {
    qsizetype start;
    qsizetype end; // after the closing braces
    QChar kind;
    QString name;
};
// The next tag from `from` on; nullopt when there is none.
std::optional<MustacheTag> nextMustacheTag(const QString& text, qsizetype from);

// The terms of {{#calc}}A + B - totals.raw.C{{/calc}}: a bare name is the
// raw value of the current row's field.
struct CalcTerms {
    QList<double> signs;
    QStringList names;
};
CalcTerms calcTerms(const QString& expression);

// The content of a band, read once and rendered for every row straight from
// the row's values, as kainjow would render it with the row's data pushed on
// the report's (names looked up innermost first, a dotted name whole in one
// place, empty values false) but without building that data for each row.
// It knows variables, sections, inverted sections, comments and
// {{#calc}}; a template with partials or other delimiters has no bands.
class RowTemplate {
public:
    // columns: the band's data set; throws EReportError on unbalanced tags.
    RowTemplate(const QString& text, const QList<ReportDataSet::Column>& columns);
    ~RowTemplate();

    // What a row shows: its values and, on the first and last row of a
    // group, the group (label, count, totals).
    struct Row {
        const QVariantList* values = nullptr;
        const kainjow::mustache::data* groupStart = nullptr;
        const kainjow::mustache::data* groupEnd = nullptr;
    };
    // markGroups: what {{#group_start}} and {{#group_end}} print is put
    // between <!--group-rows--> and <!--/group-rows-->, for the layout.
    void render(const kainjow::mustache::data& root, const Row& row, QString& out,
                bool markGroups = false) const;

    struct Node;

private:
    std::vector<Node> m_nodes;
    QList<ReportDataSet::Column> m_columns;
};

} // namespace ostrel
