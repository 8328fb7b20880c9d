#include "RowTemplate.h"

#include "Report.h"

#include <QRegularExpression>

namespace ostrel {

namespace mu = kainjow::mustache;

namespace {

// A name as the template writes it, split at its dots, with the row's
// column its first part names, if any.
struct Name {
    QStringList parts;
    std::vector<std::string> utf8;
    int column = -1;
    int rawColumn = -1; // of "raw.COLUMN"

    bool isDot() const { return parts.size() == 1 && parts[0] == u"."; }
};

Name nameOf(const QString& text, const QList<ReportDataSet::Column>& columns)
{
    Name name;
    name.parts = text.split(u'.');
    if (text == u".")
        name.parts = QStringList{text};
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

// Where the section opened before `from` ends: the start of its closing tag
// and the index after it, sections of any name nested in it counted as
// kainjow counts them; -1 when it does not end.
std::pair<qsizetype, qsizetype> sectionEnd(const QString& text, qsizetype from, const QString& name)
{
    QStringList open{name};
    qsizetype i = from;
    while (true) {
        const qsizetype tag = text.indexOf(u"{{", i);
        if (tag < 0)
            return {-1, -1};
        const bool triple = text.mid(tag, 3) == u"{{{";
        const qsizetype close = text.indexOf(triple ? u"}}}" : u"}}", tag + 2);
        if (close < 0)
            return {-1, -1};
        i = close + (triple ? 3 : 2);
        const QString content = text.mid(tag + 2, close - tag - 2).trimmed();
        if (triple || content.isEmpty())
            continue;
        if (content[0] == u'#' || content[0] == u'^') {
            open.append(content.mid(1).trimmed());
        } else if (content[0] == u'/') {
            open.removeLast();
            if (open.isEmpty())
                return {tag, i};
        }
    }
}

} // namespace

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
    enum class Kind { Missing, False, Text, Data, Row, RawRow };
    Kind kind = Kind::Missing;
    QString text;
    const mu::data* data = nullptr;
};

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

class Renderer {
public:
    Renderer(const QList<ReportDataSet::Column>& columns, const RowTemplate::Row& row, QString& out)
        : m_columns(columns), m_row(row), m_out(out)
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
        const QVariant& v = (*m_row.values)[column];
        if (!v.isValid() || v.isNull())
            return QString();
        return reportText(v, m_columns[column].kind);
    }
    QString raw(int column) const
    {
        const QVariant& v = (*m_row.values)[column];
        if (!v.isValid() || v.isNull())
            return QString();
        return reportRawText(v, m_columns[column].kind);
    }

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
            return parts.size() == 1 && name.column >= 0 ? ofText(raw(name.column)) : Value();
        case Frame::Kind::Opaque:
            return {};
        case Frame::Kind::Row:
            break;
        }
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
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            Value v = lookIn(*it, name);
            if (v.kind != Value::Kind::Missing)
                return v;
        }
        return {};
    }

    void push(const Value& v)
    {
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
            if (v.kind == Value::Kind::Data && (v.data->is_lambda() || v.data->is_lambda2()))
                return;
            if (v.kind == Value::Kind::Data && v.data->is_list()) {
                for (const mu::data& item : v.data->list_value()) {
                    stack.push_back({Frame::Kind::Data, &item, {}});
                    render(node.children);
                    stack.pop_back();
                }
                return;
            }
            push(v);
            render(node.children);
            stack.pop_back();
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

    const QList<ReportDataSet::Column>& m_columns;
    const RowTemplate::Row& m_row;
    QString& m_out;
};

} // namespace

RowTemplate::RowTemplate(const QString& text, const QList<ReportDataSet::Column>& columns) : m_columns(columns)
{
    static const QRegularExpression token(QStringLiteral("([+-])|([A-Za-z_][\\w.]*)"));
    std::vector<std::vector<Node>*> open{&m_nodes};
    std::vector<Node*> sections;
    qsizetype i = 0;
    auto addText = [&](qsizetype from, qsizetype to) {
        if (to > from)
            open.back()->push_back({Node::Kind::Text, text.mid(from, to - from), {}, {}, {}, {}});
    };
    while (i < text.size()) {
        const qsizetype tag = text.indexOf(u"{{", i);
        if (tag < 0)
            break;
        const bool triple = text.mid(tag, 3) == u"{{{";
        const qsizetype close = text.indexOf(triple ? u"}}}" : u"}}", tag + 2);
        if (close < 0)
            break;
        addText(i, tag);
        i = close + (triple ? 3 : 2);
        const QString content = text.mid(tag + (triple ? 3 : 2), close - tag - (triple ? 3 : 2)).trimmed();
        if (triple) {
            open.back()->push_back({Node::Kind::Unescaped, {}, nameOf(content, columns), {}, {}, {}});
            continue;
        }
        if (content.isEmpty())
            continue;
        const QChar kind = content[0];
        const QString name = content.mid(1).trimmed();
        if (kind == u'!')
            continue;
        if (kind == u'&') {
            open.back()->push_back({Node::Kind::Unescaped, {}, nameOf(name, columns), {}, {}, {}});
        } else if (kind == u'#' && name == u"calc") {
            const auto [end, after] = sectionEnd(text, i, name);
            if (end < 0)
                throw EReportError(QStringLiteral("{{#calc}} senza {{/calc}}"));
            Node calc{Node::Kind::Calc, {}, {}, {}, {}, {}};
            double sign = 1;
            for (const auto& match : token.globalMatch(text.mid(i, end - i))) {
                if (!match.captured(1).isEmpty()) {
                    sign = match.captured(1) == u"-" ? -1 : 1;
                    continue;
                }
                QString path = match.captured(2);
                // A bare name is a field of the current row.
                if (!path.contains(u'.'))
                    path.prepend(QStringLiteral("raw."));
                calc.terms.push_back(nameOf(path, columns));
                calc.signs.append(sign);
                sign = 1;
            }
            open.back()->push_back(std::move(calc));
            i = after;
        } else if (kind == u'#' || kind == u'^') {
            open.back()->push_back({kind == u'#' ? Node::Kind::Section : Node::Kind::Inverted, name,
                                    nameOf(name, columns), {}, {}, {}});
            Node* section = &open.back()->back();
            sections.push_back(section);
            open.push_back(&section->children);
        } else if (kind == u'/') {
            if (sections.empty() || sections.back()->text != name)
                throw EReportError(QStringLiteral("Sezione {{/%1}} senza apertura").arg(name));
            sections.pop_back();
            open.pop_back();
        } else {
            // As kainjow: a lambda that renders may only open a section.
            if (content == u"calc")
                throw EReportError(QStringLiteral("{{calc}} vale solo come sezione: {{#calc}}…{{/calc}}"));
            open.back()->push_back({Node::Kind::Variable, {}, nameOf(content, columns), {}, {}, {}});
        }
    }
    addText(i, text.size());
    if (!sections.empty())
        throw EReportError(QStringLiteral("Sezione {{#%1}} non chiusa").arg(sections.back()->text));
}

RowTemplate::~RowTemplate() = default;

void RowTemplate::render(const mu::data& root, const Row& row, QString& out) const
{
    Renderer renderer(m_columns, row, out);
    renderer.stack.push_back({Frame::Kind::Data, &root, {}});
    renderer.stack.push_back({Frame::Kind::Row, nullptr, {}});
    renderer.render(m_nodes);
}

} // namespace ostrel
