/*
 * Tokenizes template HTML into tags, text and comments for a Handler, decoding character entities
 * as it goes. read finds each '<' in turn and hands the pending text to the handler before each
 * tag or comment. It resolves tags through a TagCache, so tag text seen before is not parsed again
 * and the same Tag object is handed out. readTag fully parses a tag and its attributes, while
 * tagEnd only finds where a tag stops, so the cache can be checked before any parsing.
 */
#include "Html.h"

#include <QHash>

namespace ostrel::html {

bool Tag::has(QStringView attribute) const
{
    for (const Attribute& a : attributes)
        if (a.name == attribute)
            return true;
    return false;
}

QString Tag::value(QStringView attribute) const
{
    for (const Attribute& a : attributes)
        if (a.name == attribute)
            return a.value;
    return QString();
}

namespace {

// The lookup is case-sensitive; 0 means unknown, which decodeEntities treats as no entity at all.
char32_t namedEntity(QStringView name)
{
    static const QHash<QString, char32_t> names = {
        {"amp", '&'},       {"lt", '<'},         {"gt", '>'},         {"quot", '"'},
        {"apos", '\''},     {"nbsp", 0xa0},      {"minus", 0x2212},   {"mdash", 0x2014},
        {"ndash", 0x2013},  {"euro", 0x20ac},    {"deg", 0xb0},       {"ordm", 0xba},
        {"ordf", 0xaa},     {"copy", 0xa9},      {"laquo", 0xab},     {"raquo", 0xbb},
        {"hellip", 0x2026}, {"middot", 0xb7},    {"times", 0xd7},     {"bull", 0x2022},
        {"agrave", 0xe0},   {"aacute", 0xe1},    {"egrave", 0xe8},    {"eacute", 0xe9},
        {"igrave", 0xec},   {"iacute", 0xed},    {"ograve", 0xf2},    {"oacute", 0xf3},
        {"ugrave", 0xf9},   {"uacute", 0xfa},    {"Agrave", 0xc0},    {"Egrave", 0xc8},
        {"Eacute", 0xc9},   {"Igrave", 0xcc},    {"Ograve", 0xd2},    {"Ugrave", 0xd9},
        {"sect", 0xa7},     {"para", 0xb6},      {"rsquo", 0x2019},   {"lsquo", 0x2018},
        {"rdquo", 0x201d},  {"ldquo", 0x201c},   {"shy", 0xad},       {"ge", 0x2265},
        {"le", 0x2264},
    };
    return names.value(name.toString(), 0);
}

// readTag also requires the first character of a name to be a letter.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':';
}

} // namespace

QString decodeEntities(QStringView text)
{
    // Text without '&' is returned unchanged.
    if (!text.contains(u'&'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        // A reference runs to the next ';', and its name must be 1 to 11 characters long (semi - i
        // <= 12). For "&amp;" at i = 0, semi = 4 and the name is "amp".
        const qsizetype semi = text.indexOf(u';', i + 1);
        char32_t code = 0;
        if (semi > i + 1 && semi - i <= 12) {
            const QStringView name = text.mid(i + 1, semi - i - 1);
            if (name.startsWith(u'#')) {
                bool ok = false;
                // "#x41" and "#X41" are read as hex, "#65" as decimal; an empty or malformed
                // number makes toUInt fail, so code stays 0.
                const uint value = name.size() > 1 && (name[1] == u'x' || name[1] == u'X')
                    ? name.mid(2).toUInt(&ok, 16)
                    : name.mid(1).toUInt(&ok, 10);
                // Zero and values beyond the Unicode range are rejected and fall back to literal
                // text.
                if (ok && value > 0 && value <= 0x10ffff)
                    code = value;
            } else {
                code = namedEntity(name);
            }
        }
        // Unresolved: only the '&' is copied and scanning resumes after it, so the rest of the
        // would-be reference comes out as ordinary text.
        if (code == 0) {
            out += c;
            ++i;
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        i = semi + 1;
    }
    return out;
}

namespace {

// Parses the tag starting at html[i] == '<'; returns the index after it, or
// -1 when no tag starts there.
qsizetype readTag(QStringView html, qsizetype i, Tag& tag)
{
    const qsizetype n = html.size();
    qsizetype p = i + 1;
    tag = Tag();
    if (p < n && html[p] == u'/') {
        tag.closing = true;
        ++p;
    }
    const qsizetype nameStart = p;
    while (p < n && isNameChar(html[p]))
        ++p;
    // A '<' followed by a space, digit or punctuation starts no tag; read then treats the '<' as
    // text.
    if (p == nameStart || !html[nameStart].isLetter())
        return -1;
    tag.name = html.mid(nameStart, p - nameStart).toString().toLower();
    while (p < n) {
        while (p < n && html[p].isSpace())
            ++p;
        if (p >= n)
            break;
        if (html[p] == u'>')
            return p + 1;
        if (html[p] == u'/' && p + 1 < n && html[p + 1] == u'>') {
            tag.selfClosing = true;
            return p + 2;
        }
        const qsizetype attrStart = p;
        while (p < n && !html[p].isSpace() && html[p] != u'=' && html[p] != u'>'
               && !(html[p] == u'/' && p + 1 < n && html[p + 1] == u'>'))
            ++p;
        Attribute attribute;
        attribute.name = html.mid(attrStart, p - attrStart).toString().toLower();
        // Nothing was consumed, as with an '=' that has no name before it; skipping it keeps the
        // loop moving.
        if (p == attrStart) {
            ++p; // a stray character
            continue;
        }
        while (p < n && html[p].isSpace())
            ++p;
        // Without '=' the attribute keeps an empty value, as in <td nowrap>.
        if (p < n && html[p] == u'=') {
            ++p;
            while (p < n && html[p].isSpace())
                ++p;
            if (p < n && (html[p] == u'"' || html[p] == u'\'')) {
                const QChar quote = html[p];
                // An unclosed quote makes the rest of the input the value and ends the tag.
                const qsizetype end = html.indexOf(quote, p + 1);
                const qsizetype stop = end < 0 ? n : end;
                attribute.value = decodeEntities(html.mid(p + 1, stop - p - 1));
                p = end < 0 ? n : end + 1;
            } else {
                const qsizetype valueStart = p;
                while (p < n && !html[p].isSpace() && html[p] != u'>')
                    ++p;
                attribute.value = decodeEntities(html.mid(valueStart, p - valueStart));
            }
        }
        tag.attributes.append(std::move(attribute));
    }
    // No '>' was found, so the tag runs to the end of the input.
    return n;
}

// Where the tag starting at html[i] ends, without reading it: after the
// first ">" outside an attribute's quotes.
qsizetype tagEnd(QStringView html, qsizetype i)
{
    QChar quote;
    QChar previous;
    for (qsizetype p = i + 1; p < html.size(); ++p) {
        const QChar c = html[p];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if ((c == u'"' || c == u'\'') && previous == u'=') {
            quote = c;
        } else if (c == u'>') {
            return p + 1;
        }
        if (!c.isSpace())
            previous = c;
    }
    return html.size();
}

} // namespace

TagCache::TagCache() = default;

TagCache::~TagCache()
{
    qDeleteAll(m_entries);
}

const TagCache::Entry* TagCache::find(QStringView text) const
{
    // Several entries can share a hash, so every entry under this key is checked and its text
    // compared.
    const size_t hash = qHash(text);
    for (auto it = m_index.constFind(hash); it != m_index.cend() && it.key() == hash; ++it)
        if ((*it)->text == text)
            return *it;
    return nullptr;
}

const TagCache::Entry* TagCache::insert(QStringView text, Tag tag)
{
    // This caps memory when tag text keeps changing. Past the cap, insert returns nullptr and read
    // falls back to its own Tag.
    constexpr qsizetype kLimit = 4096;
    if (m_entries.size() >= kLimit)
        return nullptr;
    // The cache owns the tag and deletes it only in its destructor, so handlers may keep its
    // address.
    tag.lasting = true;
    auto* entry = new Entry{text.toString(), std::move(tag)};
    m_entries.append(entry);
    m_index.insert(qHash(text), entry);
    return entry;
}

void read(QStringView html, Handler& handler, TagCache& cache)
{
    const qsizetype n = html.size();
    qsizetype i = 0;
    qsizetype textStart = 0;
    auto flushText = [&](qsizetype end) {
        if (end > textStart) {
            const QStringView raw = html.mid(textStart, end - textStart);
            if (raw.contains(u'&'))
                handler.text(decodeEntities(raw));
            else
                handler.text(raw);
        }
    };
    Tag tag;
    while (i < n) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0)
            break;
        if (html.mid(lt, 4) == u"<!--") {
            flushText(lt);
            const qsizetype end = html.indexOf(u"-->", lt + 4);
            handler.comment(html.mid(lt + 4, (end < 0 ? n : end) - lt - 4));
            i = textStart = end < 0 ? n : end + 3;
            continue;
        }
        if (lt + 1 < n && (html[lt + 1] == u'!' || html[lt + 1] == u'?')) {
            // <!DOCTYPE …>, <?xml …?>
            flushText(lt);
            const qsizetype end = html.indexOf(u'>', lt);
            i = textStart = end < 0 ? n : end + 1;
            continue;
        }
        // The span found by tagEnd is checked first, so a tag seen before is not parsed; a hit
        // advances by the cached text's length.
        const TagCache::Entry* entry = cache.find(html.mid(lt, tagEnd(html, lt) - lt));
        qsizetype after = entry ? lt + entry->text.size() : readTag(html, lt, tag);
        if (after < 0) {
            i = lt + 1;
            continue;
        }
        // The key is the span readTag consumed, and it is looked up again so the same text is not
        // stored twice.
        if (!entry) {
            const QStringView text = html.mid(lt, after - lt);
            entry = cache.find(text);
            if (!entry)
                entry = cache.insert(text, tag);
        }
        // When the cache is full this is the local tag, which the next tag overwrites. Its lasting
        // flag is false, so handlers must not keep its address.
        const Tag& read = entry ? entry->tag : tag;
        flushText(lt);
        handler.tag(read);
        i = textStart = after;
        // The content of style and script is skipped up to its closing tag, which the next pass
        // reads as an ordinary tag. Without one, the rest of the input is dropped.
        if (!read.closing && !read.selfClosing && (read.name == u"style" || read.name == u"script")) {
            const QString close = QStringLiteral("</") + read.name;
            const qsizetype end = html.indexOf(close, i, Qt::CaseInsensitive);
            i = textStart = end < 0 ? n : end;
        }
    }
    // Emits the text after the last tag, or all of it when there is no tag.
    flushText(n);
}

} // namespace ostrel::html
