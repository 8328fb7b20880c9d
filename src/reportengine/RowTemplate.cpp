/*
 * Compiles a Mustache template for one row into a tree of Nodes once, then renders that tree for
 * each row with its own Renderer, following kainjow's rules for names, escaping and sections. The
 * constructor reads tags with nextMustacheTag, resolves each name to a column index ahead of time,
 * and turns each {{#calc}} block into a signed sum. render() gives the Renderer a stack of lookup
 * frames: the kainjow data root at the bottom and the row above it. Names are looked up from the
 * top frame down. Columns print through reportText, raw.COLUMN through reportRawText, and
 * group_start and group_end come from the row's group data.
 */
#include "RowTemplate.h"

#include "Flow.h"
#include "Report.h"

#include <QRegularExpression>

namespace ostrel {

namespace mu = kainjow::mustache;

namespace {

// A name as the template writes it, split at its dots, with the row's
// column its first part names, if any.
struct Name {
    QStringList parts;
    // The parts as std::string, built once so that walking kainjow data does no conversion per
    // row.
    std::vector<std::string> utf8;
    // -1 when the first part names no column.
    int column = -1;
    int rawColumn = -1; // of "raw.COLUMN"

    bool isDot() const { return parts.size() == 1 && parts[0] == u"."; }
};

// "a.b." splits into a, b and an empty part; the empty part is dropped. "." alone would split into
// two empty parts, so it is kept whole. With duplicate column names the first wins. "raw.Importo"
// gets rawColumn from "Importo".
Name nameOf(const QString& text, const QList<ReportDataSet::Column>& columns)
{
    Name name;
    name.parts = text.split(u'.');
    // As kainjow splits a dotted name: a dot at the end ends it.
    if (text == u".")
        name.parts = QStringList{text};
    else if (name.parts.size() > 1 && name.parts.constLast().isEmpty())
        name.parts.removeLast();
    for (const QString& part : name.parts)
        name.utf8.push_back(part.toStdString());
    auto columnOf = [&](const QString& part) {
        for (qsizetype c = 0; c < columns.size(); ++c)
            if (columns[c].name == part)
                return int(c);
        return -1;
    };
    name.column = columnOf(name.parts[0]);
    if (name.parts.size() == 2 && name.parts[0] == u"raw")
        name.rawColumn = columnOf(name.parts[1]);
    return name;
}

void appendEscaped(QString& out, QStringView text)
{
    // As kainjow escapes.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += u"&amp;";
            break;
        case '<':
            out += u"&lt;";
            break;
        case '>':
            out += u"&gt;";
            break;
        case '"':
            out += u"&quot;";
            break;
        case '\'':
            out += u"&apos;";
            break;
        default:
            out += c;
        }
    }
}

// Where the section opened before `from` ends: its closing tag, sections
// of any name nested in it counted as kainjow counts them.
std::optional<MustacheTag> sectionEnd(const QString& text, qsizetype from)
{
    // Depth starts at 1 for the section already open. Every # or ^ opens one more and every /
    // closes one, whatever its name, so {{#calc}}{{#a}}{{/a}}{{/calc}} ends at the second closing
    // tag.
    int depth = 1;
    for (auto tag = nextMustacheTag(text, from); tag; tag = nextMustacheTag(text, tag->end)) {
        if (tag->kind == u'#' || tag->kind == u'^')
            ++depth;
        else if (tag->kind == u'/' && --depth == 0)
            return tag;
    }
    return std::nullopt;
}

} // namespace

// text holds a Text node's literal text, or a section's name, which is matched against its closing
// tag. children hold a section's body; a Calc node has one sign per term.
struct RowTemplate::Node {
    enum class Kind { Text, Variable, Unescaped, Section, Inverted, Calc };
    Kind kind = Kind::Text;
    QString text;
    Name name;
    std::vector<Node> children;
    // {{#calc}}: the terms and their signs.
    std::vector<Name> terms;
    QList<double> signs;
};

namespace {

using Node = RowTemplate::Node;

// What a name stands for while a row is rendered.
struct Value {
    // Missing means this frame does not know the name, so lookup goes on below; False means it is
    // known and empty. Row and RawRow stand for the row itself, which has no kainjow data.
    enum class Kind { Missing, False, Text, Data, Row, RawRow };
    Kind kind = Kind::Missing;
    QString text;
    const mu::data* data = nullptr;
};

// Null gives Missing, false gives False, and a string gives Text. Lists, objects, true and lambdas
// give Data.
Value ofData(const mu::data* d)
{
    if (!d)
        return {};
    if (d->is_false())
        return {Value::Kind::False, {}, d};
    if (d->is_string())
        return {Value::Kind::Text, QString::fromStdString(d->string_value()), d};
    return {Value::Kind::Data, {}, d};
}

// A false flag prints empty from reportText, so {{#FLAG}} skips its body.
Value ofText(QString text)
{
    // An empty value is false, as the report's data says.
    if (text.isEmpty())
        return {Value::Kind::False, {}, nullptr};
    return {Value::Kind::Text, std::move(text), nullptr};
}

// A place names are looked up in: data, the row, its raw values, or a value
// that holds no names (a section over a text).
struct Frame {
    enum class Kind { Data, Row, RawRow, Opaque };
    Kind kind;
    const mu::data* data = nullptr;
    QString text;
};

// Holds references to the columns, the row and the output, so it must not outlive them. stack is
// public so that RowTemplate::render can seed it.
class Renderer {
public:
    Renderer(const QList<ReportDataSet::Column>& columns, const RowTemplate::Row& row, QString& out,
             bool markGroups)
        : m_columns(columns), m_row(row), m_out(out), m_markGroups(markGroups)
    {
    }

    std::vector<Frame> stack;

    void render(const std::vector<Node>& nodes)
    {
        for (const Node& node : nodes)
            render(node);
    }

private:
    QString shown(int column) const
    {
        const ReportDataSet::Column& c = m_columns[column];
        return reportText((*m_row.values)[column], c.kind, c.zeroIfEmpty);
    }
    QString raw(int column) const { return reportRawText((*m_row.values)[column], m_columns[column].kind); }

    // Starting at part `from`, group_start.total looks up only "total" inside the group's data. A
    // missing step makes d null, which gives Missing.
    Value walk(const mu::data* d, const Name& name, size_t from) const
    {
        for (size_t i = from; d && i < name.utf8.size(); ++i)
            d = d->get(name.utf8[i]);
        return ofData(d);
    }

    Value lookIn(const Frame& frame, const Name& name) const
    {
        const QStringList& parts = name.parts;
        switch (frame.kind) {
        case Frame::Kind::Data:
            return walk(frame.data, name, 0);
        case Frame::Kind::RawRow:
            // In a raw frame only a single-part column name resolves, to its raw text; anything
            // else falls through to the frames below.
            return parts.size() == 1 && name.column >= 0 ? ofText(raw(name.column)) : Value();
        case Frame::Kind::Opaque:
            return {};
        case Frame::Kind::Row:
            break;
        }
        // A column name hides data of the same name. A dotted name such as Importo.x is Missing
        // here, so it is looked up in the frames below.
        if (name.column >= 0)
            return parts.size() == 1 ? ofText(shown(name.column)) : Value();
        const QString& first = parts[0];
        if (first == u"raw") {
            if (parts.size() == 1)
                return {Value::Kind::RawRow, {}, nullptr};
            return parts.size() == 2 && name.rawColumn >= 0 ? ofText(raw(name.rawColumn)) : Value();
        }
        if (first == u"group_start" || first == u"group_end") {
            const mu::data* group = first == u"group_start" ? m_row.groupStart : m_row.groupEnd;
            // Without a group, group_start alone is False, so {{#group_start}} is skipped and
            // {{^group_start}} is rendered. A dotted name falls through to the data below.
            if (!group)
                return parts.size() == 1 ? Value{Value::Kind::False, {}, nullptr} : Value();
            return walk(group, name, 1);
        }
        if (first == u"chunk_start" && parts.size() == 1)
            return {Value::Kind::False, {}, nullptr};
        return {};
    }

    Value resolve(const Name& name) const
    {
        // "." is the top frame itself: its data, the row, the raw row, or the text a section was
        // opened on.
        if (name.isDot()) {
            const Frame& top = stack.back();
            switch (top.kind) {
            case Frame::Kind::Data:
                return ofData(top.data);
            case Frame::Kind::Row:
                return {Value::Kind::Row, {}, nullptr};
            case Frame::Kind::RawRow:
                return {Value::Kind::RawRow, {}, nullptr};
            case Frame::Kind::Opaque:
                return ofText(top.text);
            }
        }
        // The first answer that is not Missing wins, even False, so a false value hides a true one
        // further down.
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            Value v = lookIn(*it, name);
            if (v.kind != Value::Kind::Missing)
                return v;
        }
        return {};
    }

    void push(const Value& v)
    {
        // A section on text pushes an opaque frame holding that text, so {{.}} inside it prints
        // the text and other names are looked up below.
        switch (v.kind) {
        case Value::Kind::Data:
            stack.push_back({Frame::Kind::Data, v.data, {}});
            break;
        case Value::Kind::RawRow:
            stack.push_back({Frame::Kind::RawRow, nullptr, {}});
            break;
        case Value::Kind::Row:
            stack.push_back({Frame::Kind::Row, nullptr, {}});
            break;
        default:
            stack.push_back({Frame::Kind::Opaque, nullptr, v.text});
        }
    }

    void render(const Node& node)
    {
        switch (node.kind) {
        case Node::Kind::Text:
            m_out += node.text;
            return;
        case Node::Kind::Variable:
        case Node::Kind::Unescaped: {
            const Value v = resolve(node.name);
            // Only text prints; data, rows and false values print nothing.
            if (v.kind != Value::Kind::Text)
                return;
            if (node.kind == Node::Kind::Variable)
                appendEscaped(m_out, v.text);
            else
                m_out += v.text;
            return;
        }
        case Node::Kind::Inverted: {
            const Value v = resolve(node.name);
            if (v.kind == Value::Kind::Missing || v.kind == Value::Kind::False
                || (v.kind == Value::Kind::Data && v.data->is_empty_list()))
                render(node.children);
            return;
        }
        case Node::Kind::Section: {
            const Value v = resolve(node.name);
            if (v.kind == Value::Kind::Missing || v.kind == Value::Kind::False)
                return;
            // A lambda section renders nothing, not even its body.
            if (v.kind == Value::Kind::Data && (v.data->is_lambda() || v.data->is_lambda2()))
                return;
            if (v.kind == Value::Kind::Data && v.data->is_list()) {
                // Each item becomes the top frame in turn; an empty list renders nothing.
                for (const mu::data& item : v.data->list_value()) {
                    stack.push_back({Frame::Kind::Data, &item, {}});
                    render(node.children);
                    stack.pop_back();
                }
                return;
            }
            // With markGroups, a group_start or group_end section holding data is wrapped in
            // "<!--" + kGroupRows + "-->" and "<!--/" + kGroupRows + "-->", so the output marks
            // where that part begins and ends.
            const bool group = m_markGroups && v.kind == Value::Kind::Data && node.name.parts.size() == 1
                && (node.name.parts[0] == u"group_start" || node.name.parts[0] == u"group_end");
            if (group)
                mark(QStringView(u"<!--"));
            push(v);
            render(node.children);
            stack.pop_back();
            if (group)
                mark(QStringView(u"<!--/"));
            return;
        }
        case Node::Kind::Calc: {
            double sum = 0;
            for (size_t i = 0; i < node.terms.size(); ++i) {
                const Value v = resolve(node.terms[i]);
                if (v.kind == Value::Kind::Text)
                    sum += node.signs[qsizetype(i)] * v.text.trimmed().toDouble();
            }
            m_out += formatReportAmount(sum);
            return;
        }
        }
    }

    void mark(QStringView open)
    {
        m_out += open;
        m_out += layout::FlowBuilder::kGroupRows;
        m_out += QStringView(u"-->");
    }

    const QList<ReportDataSet::Column>& m_columns;
    const RowTemplate::Row& m_row;
    QString& m_out;
    bool m_markGroups;
};

} // namespace

std::optional<MustacheTag> nextMustacheTag(const QString& text, qsizetype from)
{
    // "{{{" needs "}}}" and gets kind '{'; any other tag ends at the first "}}". An unclosed tag
    // gives nullopt, so the rest is text. end points just past the closing braces.
    const qsizetype start = text.indexOf(u"{{", from);
    if (start < 0)
        return std::nullopt;
    const bool triple = text.mid(start, 3) == u"{{{";
    const qsizetype close = text.indexOf(triple ? u"}}}" : u"}}", start + 2);
    if (close < 0)
        return std::nullopt;
    const qsizetype open = triple ? 3 : 2;
    const QString content = text.mid(start + open, close - start - open).trimmed();
    MustacheTag tag{start, close + open, triple ? QChar(u'{') : QChar(), content};
    // "{{# items }}" gives kind '#' and name "items". A plain variable keeps a null kind and the
    // whole content as its name.
    if (!triple && !content.isEmpty() && QStringView(u"#^/!&>=").contains(content[0])) {
        tag.kind = content[0];
        tag.name = content.mid(1).trimmed();
    }
    return tag;
}

CalcTerms calcTerms(const QString& expression)
{
    // A sign applies only to the next name, then resets to plus; of two signs in a row the last
    // wins. Any other character is skipped. "Totale - Sconto" gives raw.Totale with +1 and
    // raw.Sconto with -1; dotted names are kept as written.
    static const QRegularExpression token(QStringLiteral("([+-])|([A-Za-z_][\\w.]*)"));
    CalcTerms terms;
    double sign = 1;
    for (const auto& match : token.globalMatch(expression)) {
        if (!match.captured(1).isEmpty()) {
            sign = match.captured(1) == u"-" ? -1 : 1;
            continue;
        }
        QString name = match.captured(2);
        if (!name.contains(u'.'))
            name.prepend(QStringLiteral("raw."));
        terms.names.append(name);
        terms.signs.append(sign);
        sign = 1;
    }
    return terms;
}

RowTemplate::RowTemplate(const QString& text, const QList<ReportDataSet::Column>& columns) : m_columns(columns)
{
    // open is the stack of node lists being filled, and sections the stack of open section nodes.
    // A section's pointer stays valid because nothing is added to its parent list until its
    // closing tag pops it.
    std::vector<std::vector<Node>*> open{&m_nodes};
    std::vector<Node*> sections;
    qsizetype i = 0;
    auto addText = [&](qsizetype from, qsizetype to) {
        if (to > from)
            open.back()->push_back({Node::Kind::Text, text.mid(from, to - from), {}, {}, {}, {}});
    };
    for (auto tag = nextMustacheTag(text, i); tag; tag = nextMustacheTag(text, i)) {
        addText(i, tag->start);
        i = tag->end;
        const QChar kind = tag->kind;
        const QString& name = tag->name;
        // Tags with kind '>' or '=' match no branch below and add no node.
        if (kind == u'{' || kind == u'&') {
            open.back()->push_back({Node::Kind::Unescaped, {}, nameOf(name, columns), {}, {}, {}});
        } else if (kind == u'!' || (kind.isNull() && name.isEmpty())) {
            continue;
        } else if (kind == u'#' && name == u"calc") {
            // The calc body is read as plain text up to its own closing tag; tags inside it are
            // not compiled.
            const std::optional<MustacheTag> end = sectionEnd(text, i);
            if (!end)
                throw EReportError(QStringLiteral("{{#calc}} senza {{/calc}}"));
            const CalcTerms terms = calcTerms(text.mid(i, end->start - i));
            Node calc{Node::Kind::Calc, {}, {}, {}, {}, terms.signs};
            for (const QString& term : terms.names)
                calc.terms.push_back(nameOf(term, columns));
            open.back()->push_back(std::move(calc));
            i = end->end;
        } else if (kind == u'#' || kind == u'^') {
            open.back()->push_back({kind == u'#' ? Node::Kind::Section : Node::Kind::Inverted, name,
                                    nameOf(name, columns), {}, {}, {}});
            Node* section = &open.back()->back();
            sections.push_back(section);
            open.push_back(&section->children);
        } else if (kind == u'/') {
            // A closing tag must name the innermost open section: {{#a}}{{#b}}{{/a}} throws.
            if (sections.empty() || sections.back()->text != name)
                throw EReportError(QStringLiteral("Sezione {{/%1}} senza apertura").arg(name));
            sections.pop_back();
            open.pop_back();
        } else if (kind.isNull()) {
            // As kainjow: a lambda that renders may only open a section.
            if (name == u"calc")
                throw EReportError(QStringLiteral("{{calc}} vale solo come sezione: {{#calc}}…{{/calc}}"));
            open.back()->push_back({Node::Kind::Variable, {}, nameOf(name, columns), {}, {}, {}});
        }
    }
    addText(i, text.size());
    // Only the innermost unclosed section is named.
    if (!sections.empty())
        throw EReportError(QStringLiteral("Sezione {{#%1}} non chiusa").arg(sections.back()->text));
}

RowTemplate::~RowTemplate() = default;

void RowTemplate::render(const mu::data& root, const Row& row, QString& out, bool markGroups) const
{
    Renderer renderer(m_columns, row, out, markGroups);
    // The row frame sits above the data root, so column names hide data names.
    renderer.stack.push_back({Frame::Kind::Data, &root, {}});
    renderer.stack.push_back({Frame::Kind::Row, nullptr, {}});
    renderer.render(m_nodes);
}

} // namespace ostrel
