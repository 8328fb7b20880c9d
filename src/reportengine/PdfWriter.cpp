/*
 * Produces a PDF object by object as the layout draws. Text, fills and lines go into a per-page
 * content buffer, and endPage compresses that buffer into a stream written next to a page
 * dictionary. Each Face reserves its font object number when first used and collects the glyphs
 * its text needs; at finish, writeFont writes it as a subset TrueType file with widths and a map
 * back to the characters. Every object's byte offset is recorded as it begins, so finish can close
 * with the Pages tree, catalog, info dictionary and cross-reference table. The helpers read and
 * write big-endian font data and format PDF numbers.
 */
#include "PdfWriter.h"

#include <QDateTime>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace ostrel::layout {

namespace {

// Characters below this value are cached in a fixed array per face; all others go to a hash.
constexpr char16_t kTableSize = 0x250;

quint16 u16(const QByteArray& data, qsizetype at)
{
    // A read past the end yields 0 instead of failing, so a truncated font table gives zero fields
    // rather than an out-of-range read.
    return at + 2 <= data.size() ? qFromBigEndian<quint16>(data.constData() + at) : 0;
}

qint16 s16(const QByteArray& data, qsizetype at)
{
    return qint16(u16(data, at));
}

quint32 u32(const QByteArray& data, qsizetype at)
{
    return at + 4 <= data.size() ? qFromBigEndian<quint32>(data.constData() + at) : 0;
}

// Unlike the readers, the writers check no bounds: the caller must know the buffer holds the bytes
// at this offset.
void put16(QByteArray& data, qsizetype at, quint16 value)
{
    qToBigEndian<quint16>(value, data.data() + at);
}

void put32(QByteArray& data, qsizetype at, quint32 value)
{
    qToBigEndian<quint32>(value, data.data() + at);
}

void append16(QByteArray& data, quint16 value)
{
    char b[2];
    qToBigEndian<quint16>(value, b);
    data.append(b, 2);
}

void append32(QByteArray& data, quint32 value)
{
    char b[4];
    qToBigEndian<quint32>(value, b);
    data.append(b, 4);
}

// Pads the table with zeros to a multiple of 4 and sums it as big-endian 32-bit words, wrapping
// modulo 2^32; a 6-byte table is summed as 8 bytes.
quint32 checksum(const QByteArray& table)
{
    quint32 sum = 0;
    QByteArray padded = table;
    padded.append((4 - padded.size() % 4) % 4, '\0');
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += u32(padded, i);
    return sum;
}

// Expects a non-negative value. Digits are collected least significant first and then emitted in
// reverse, and the do-while makes 0 print as "0".
void integer(QByteArray& out, qint64 value)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0)
        out += digits[--n];
}

// Points with at most two decimals, as PDF writes numbers.
void number(QByteArray& out, qreal value)
{
    // Rounds to hundredths first and takes the sign afterwards: 3.456 gives 346 and prints "3.46",
    // 2.5 prints "2.5", 2 prints "2", and -0.004 rounds to 0 and prints "0" with no minus sign.
    qint64 hundredths = std::llround(value * 100);
    if (hundredths < 0) {
        out += '-';
        hundredths = -hundredths;
    }
    integer(out, hundredths / 100);
    const int rest = int(hundredths % 100);
    // Trailing zeros are dropped: a rest of 50 prints ".5", and a rest of 0 prints nothing.
    if (rest) {
        out += '.';
        out += char('0' + rest / 10);
        if (rest % 10)
            out += char('0' + rest % 10);
    }
}

// Writes a colour operator line with each channel scaled to 0..1 and alpha ignored; red 255, green
// 128, blue 0 with "rg" gives "1 0.5 0 rg".
void color(QByteArray& out, QRgb c, const char* op)
{
    number(out, qRed(c) / 255.0);
    out += ' ';
    number(out, qGreen(c) / 255.0);
    out += ' ';
    number(out, qBlue(c) / 255.0);
    out += ' ';
    out += op;
    out += '\n';
}

// Emits the low 16 bits as four uppercase hex digits, the form that glyph ids and UTF-16 units
// take inside hex strings.
void appendHex4(QByteArray& out, uint value)
{
    static const char digits[] = "0123456789ABCDEF";
    const char four[4] = {digits[(value >> 12) & 15], digits[(value >> 8) & 15], digits[(value >> 4) & 15],
                          digits[value & 15]};
    out.append(four, 4);
}

// The font's own style name (the name table's subfamily, "Book", "Bold"),
// which the Windows font engine does not hand on: the same subset name on
// every system.
QString subfamilyName(const QByteArray& name)
{
    // Reads the 6-byte header (record count at 2, string storage offset at 4) and walks the
    // 12-byte records, keeping only those whose field at record+6 is 2 and whose string lies
    // inside the table. A platform 3 record is decoded as big-endian UTF-16 and returned at once.
    // The first platform 1, encoding 0 record is kept as Latin-1 for use when no platform 3 record
    // is found; if neither exists, the result is empty.
    if (name.size() < 6)
        return QString();
    const int count = u16(name, 2);
    const qsizetype strings = u16(name, 4);
    QString mac;
    // The walk also stops at the first record that would run past the table, so a count larger
    // than the data only ends it early.
    for (int i = 0; i < count && 6 + (i + 1) * 12 <= name.size(); ++i) {
        const qsizetype record = 6 + i * 12;
        const quint16 platform = u16(name, record);
        const quint16 encoding = u16(name, record + 2);
        const qsizetype length = u16(name, record + 8);
        const qsizetype at = strings + u16(name, record + 10);
        if (u16(name, record + 6) != 2 || at + length > name.size())
            continue;
        if (platform == 3 && (encoding == 1 || encoding == 0)) {
            QString text;
            for (qsizetype k = 0; k + 1 < length; k += 2)
                text.append(QChar(u16(name, at + k)));
            return text;
        }
        if (platform == 1 && encoding == 0 && mac.isEmpty())
            mac = QString::fromLatin1(name.mid(at, length));
    }
    return mac;
}

QByteArray hex4(uint value)
{
    QByteArray out;
    appendHex4(out, value);
    return out;
}

// A PDF text string in hex: the FEFF byte order mark, then each UTF-16 unit as four digits, so the
// text needs no escaping; "Ab" becomes "<FEFF00410062>".
QByteArray utf16Hex(const QString& text)
{
    QByteArray out = "<FEFF";
    for (QChar c : text)
        out += hex4(c.unicode());
    return out + '>';
}

// The glyphs a composite glyph is made of.
QList<quint16> components(const QByteArray& glyph)
{
    // Only a glyph whose first signed 16-bit field is negative is treated as composite; its
    // entries start after the 10-byte header. Each entry has flags and a glyph index, then 2 or 4
    // bytes of arguments (flag 0x1), then 2, 4 or 8 more bytes chosen by 0x8, 0x40 or 0x80. The
    // walk continues while 0x20 is set and stops early if the data ends.
    QList<quint16> out;
    if (glyph.size() < 10 || s16(glyph, 0) >= 0)
        return out;
    qsizetype p = 10;
    while (p + 4 <= glyph.size()) {
        const quint16 flags = u16(glyph, p);
        out.append(u16(glyph, p + 2));
        p += 4 + ((flags & 0x1) ? 4 : 2);
        if (flags & 0x8)
            p += 2;
        else if (flags & 0x40)
            p += 4;
        else if (flags & 0x80)
            p += 8;
        if (!(flags & 0x20))
            break;
    }
    return out;
}

// The tables copied into each subset. canWrite lets "cvt ", "fpgm" and "prep" be missing, and
// writeFont drops any table that comes back empty.
const std::array<const char*, 9> kTables = {"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"};

} // namespace

// One embedded font: the system's font of a family, weight and slant, and
// the glyphs used of it.
struct PdfWriter::Face {
    // The font Qt resolved for the style; faceOf shares one face among styles whose raw font and
    // slant are equal.
    QRawFont raw;
    bool slanted = false; // italic asked, upright font
    int index = 0;        // /F<index>
    int object = 0;       // the Type0 font
    // Glyph id per character below kTableSize; -1 until looked up, because faceOf fills the array
    // with -1 and 0 is a valid answer.
    std::array<qint32, kTableSize> glyphs;
    QHash<char32_t, quint32> otherGlyphs;
    // Filled by glyph. Its ascending glyph ids give the order of the /W widths and the ToUnicode
    // entries, and its keys decide which outlines the subset keeps.
    std::map<quint32, QString> used; // glyph: the characters it stands for

    // Looks each character up once and caches the answer, including 0 for characters the font
    // lacks. Glyph 0 is never recorded in used. A glyph reached by several characters keeps the
    // text of the first one, so copying text back yields that character.
    quint32 glyph(char32_t c)
    {
        if (c < kTableSize && glyphs[c] >= 0)
            return quint32(glyphs[c]);
        if (c >= kTableSize) {
            auto it = otherGlyphs.constFind(c);
            if (it != otherGlyphs.constEnd())
                return *it;
        }
        // fromUcs4 gives a surrogate pair for characters above 0xFFFF; only the first glyph id
        // returned is kept.
        const QString text = QString::fromUcs4(&c, 1);
        const QList<quint32> ids = raw.glyphIndexesForString(text);
        const quint32 id = ids.isEmpty() ? 0 : ids.first();
        if (c < kTableSize)
            glyphs[c] = qint32(id);
        else
            otherGlyphs.insert(c, id);
        if (id != 0 && !used.count(id))
            used[id] = text;
        return id;
    }
};

PdfWriter::PdfWriter(QIODevice& device, const Fonts& fonts, QSizeF paper, const QString& title)
    : m_device(device), m_fonts(fonts), m_paper(paper), m_title(title)
{
    // The header is followed by a comment of bytes above 127, the usual PDF mark of a binary file.
    write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    // Object 1 is reserved for the Pages tree: every page names it as Parent long before finish
    // writes it.
    m_pagesObject = newObject();
}

PdfWriter::~PdfWriter() = default;

// True only when every style's font resolves in Qt and has each table of kTables, with "cvt ",
// "fpgm" and "prep" allowed to be missing; on false, writePdf uses QPdfWriter instead.
bool PdfWriter::canWrite(const Fonts& fonts)
{
    for (int s = 0; s < fonts.styleCount(); ++s) {
        const QRawFont raw = QRawFont::fromFont(fonts.referenceFont(s));
        if (!raw.isValid())
            return false;
        for (const char* table : kTables)
            if (raw.fontTable(table).isEmpty() && QByteArrayView(table) != "cvt "
                && QByteArrayView(table) != "fpgm" && QByteArrayView(table) != "prep")
                return false;
    }
    return true;
}

int PdfWriter::newObject()
{
    // Object numbers start at 1: the number is the vector's size after the push. The offset stays
    // -1 until beginObject records it.
    m_offsets.push_back(-1);
    return int(m_offsets.size());
}

void PdfWriter::write(const QByteArray& bytes)
{
    // Offsets are tracked by adding up what the device reports as written.
    m_written += m_device.write(bytes);
}

void PdfWriter::beginObject(int number)
{
    // Records where the object starts, for the cross-reference table in finish; number must come
    // from newObject.
    m_offsets[size_t(number - 1)] = m_written;
    write(QByteArray::number(number) + " 0 obj\n");
}

void PdfWriter::writeStream(int number, const QByteArray& data, const QByteArray& extra)
{
    // qCompress puts the length before zlib's own stream. The fastest level:
    // page streams are many and alike.
    const QByteArray compressed = qCompress(data, 1).mid(4);
    beginObject(number);
    write("<< /Length " + QByteArray::number(compressed.size()) + " /Filter /FlateDecode" + extra
          + " >>\nstream\n");
    write(compressed);
    write("\nendstream\nendobj\n");
}

PdfWriter::Face& PdfWriter::faceOf(int style)
{
    // A style seen before returns its cached face. Otherwise the style's font is resolved, and an
    // existing face with the same raw font and slant is reused, or a new face is created.
    if (size_t(style) < m_faceOfStyle.size() && m_faceOfStyle[size_t(style)] >= 0)
        return *m_faces[size_t(m_faceOfStyle[size_t(style)])];
    const QFont reference = m_fonts.referenceFont(style);
    const QRawFont raw = QRawFont::fromFont(reference);
    int index = -1;
    for (size_t i = 0; i < m_faces.size(); ++i)
        if (m_faces[i]->raw == raw && m_faces[i]->slanted == (reference.italic() && raw.style() == QFont::StyleNormal))
            index = int(i);
    if (index < 0) {
        auto face = std::make_unique<Face>();
        face->raw = raw;
        // Synthetic slant: italic is asked for but the resolved font is upright, so text later
        // draws with a sheared matrix.
        face->slanted = reference.italic() && raw.style() == QFont::StyleNormal;
        face->index = int(m_faces.size());
        // The font object number is reserved now so that pages can name it; writeFont fills it in
        // at finish.
        face->object = newObject();
        face->glyphs.fill(-1);
        index = int(m_faces.size());
        m_faces.push_back(std::move(face));
        // Keeps m_facesOnPage indexed like m_faces.
        m_facesOnPage.push_back(false);
    }
    if (m_faceOfStyle.size() <= size_t(style))
        m_faceOfStyle.resize(size_t(style) + 1, -1);
    m_faceOfStyle[size_t(style)] = index;
    return *m_faces[size_t(index)];
}

void PdfWriter::setFill(QRgb c)
{
    // Skips the operator when this fill colour is already current; endPage clears m_fillSet
    // because each content stream starts again from the default colour.
    if (m_fillSet && m_fill == c)
        return;
    color(m_content, c, "rg");
    m_fill = c;
    m_fillSet = true;
}

void PdfWriter::text(qreal x, qreal baseline, QStringView text, int style, qreal scale)
{
    // An empty run writes nothing, not even BT.
    if (text.isEmpty())
        return;
    Face& face = faceOf(style);
    m_facesOnPage[size_t(face.index)] = true;
    const TextStyle& s = m_fonts.style(style);
    setFill(s.color);
    // Layout y grows downward from the top and PDF y grows upward from the bottom, so the baseline
    // is flipped against the paper height.
    const qreal y = m_paper.height() - baseline;
    QByteArray& out = m_content;
    // One text object for the runs that follow each other.
    if (!m_inText) {
        out += "BT\n";
        m_inText = true;
        // -1 forces a Tf in the new text object.
        m_textFace = -1;
    }
    const qreal size = s.size * scale;
    // Tf is written only when the face or size changes, so consecutive runs in one style share it.
    if (m_textFace != face.index || m_textSize != size) {
        out += "/F";
        integer(out, face.index);
        out += ' ';
        number(out, size);
        out += " Tf\n";
        m_textFace = face.index;
        m_textSize = size;
    }
    // Each run is placed with its own text matrix; the 0.2 shear gives synthetically slanted faces
    // their slope.
    out += face.slanted ? "1 0 0.2 1 " : "1 0 0 1 ";
    number(out, x);
    out += ' ';
    number(out, y);
    out += " Tm <";
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is joined into one character before lookup; a lone surrogate is looked
        // up as it is.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        // Glyph ids go into the string directly as 2-byte codes, matching the Identity-H encoding
        // and the identity CID-to-glyph map written by writeFont.
        appendHex4(out, face.glyph(c));
    }
    out += "> Tj\n";
    if (s.underline) {
        const qreal width = m_fonts.width(style, text) * scale;
        endText();
        color(out, s.color, "RG");
        number(out, s.size * scale / 14);
        out += " w ";
        number(out, x);
        out += ' ';
        number(out, y - s.size * scale / 8);
        out += " m ";
        number(out, x + width);
        out += ' ';
        number(out, y - s.size * scale / 8);
        out += " l S\n";
    }
}

void PdfWriter::endText()
{
    if (m_inText)
        m_content += "ET\n";
    m_inText = false;
}

void PdfWriter::fill(const QRectF& rect, const QColor& c)
{
    // Closes any open text object, because path painting is not allowed inside BT/ET.
    endText();
    setFill(c.rgba());
    number(m_content, rect.left());
    m_content += ' ';
    // PDF rectangles start at the lower-left corner, so the layout's bottom edge becomes y.
    number(m_content, m_paper.height() - rect.bottom());
    m_content += ' ';
    number(m_content, rect.width());
    m_content += ' ';
    number(m_content, rect.height());
    m_content += " re f\n";
}

void PdfWriter::lines(const QList<QLineF>& lines, const QColor& c, qreal width)
{
    if (lines.isEmpty())
        return;
    endText();
    color(m_content, c.rgba(), "RG");
    number(m_content, width);
    // All lines share one path and one stroke; 2 J sets projecting square caps, so each segment
    // extends by half the width past its ends.
    m_content += " w 2 J\n";
    const qreal h = m_paper.height();
    for (const QLineF& l : lines) {
        number(m_content, l.x1());
        m_content += ' ';
        number(m_content, h - l.y1());
        m_content += " m ";
        number(m_content, l.x2());
        m_content += ' ';
        number(m_content, h - l.y2());
        m_content += " l\n";
    }
    m_content += "S\n";
}

void PdfWriter::endPage()
{
    // The content stream is written first and then the page dictionary that points at it, after
    // which m_content is emptied for the next page.
    endText();
    const int contents = newObject();
    writeStream(contents, m_content);
    m_content.clear();
    m_fillSet = false;
    const int page = newObject();
    beginObject(page);
    QByteArray fonts;
    // Only faces drawn on this page go into its /Font resources, and their flags are reset. Font
    // objects are referenced by number even though writeFont writes them only at finish.
    for (size_t i = 0; i < m_faces.size(); ++i) {
        if (!m_facesOnPage[i])
            continue;
        fonts += " /F" + QByteArray::number(m_faces[i]->index) + ' ' + QByteArray::number(m_faces[i]->object)
                 + " 0 R";
        m_facesOnPage[i] = false;
    }
    QByteArray box;
    number(box, m_paper.width());
    box += ' ';
    number(box, m_paper.height());
    write("<< /Type /Page /Parent " + QByteArray::number(m_pagesObject) + " 0 R /MediaBox [0 0 " + box
          + "] /Resources << /ProcSet [/PDF /Text] /Font <<" + fonts + " >> >> /Contents "
          + QByteArray::number(contents) + " 0 R >>\nendobj\n");
    m_pageObjects.push_back(page);
}

void PdfWriter::newPage()
{
    // text, fill and lines always append to the current page, so ending it is all a new page
    // needs; the next page's objects appear when that page ends.
    endPage();
}

void PdfWriter::writeFont(Face& face)
{
    // The subset blanks unused outlines instead of renumbering glyphs, so the glyph ids in page
    // strings, /W and ToUnicode stay valid.
    std::map<QByteArray, QByteArray> tables;
    for (const char* tag : kTables)
        tables[tag] = face.raw.fontTable(tag);
    const QByteArray& head = tables["head"];
    const QByteArray& hhea = tables["hhea"];
    const QByteArray& glyf = tables["glyf"];
    const QByteArray& loca = tables["loca"];
    const QByteArray& hmtx = tables["hmtx"];
    const int glyphCount = u16(tables["maxp"], 4);
    // The head field at 50 tells whether loca holds 32-bit offsets or 16-bit halves of offsets;
    // the short form is doubled below.
    const bool longLoca = s16(head, 50) == 1;
    auto offsetOf = [&](int g) -> qsizetype {
        return longLoca ? qsizetype(u32(loca, g * 4)) : qsizetype(u16(loca, g * 2)) * 2;
    };
    // Glyph g spans from its own offset to the next glyph's offset; ids past the glyph count give
    // empty data.
    auto glyphData = [&](int g) {
        if (g >= glyphCount)
            return QByteArray();
        const qsizetype from = offsetOf(g);
        return glyf.mid(from, offsetOf(g + 1) - from);
    };

    // The glyphs used, with the parts of composite ones.
    std::set<int> keep{0};
    QList<int> todo;
    for (const auto& [g, text] : face.used)
        todo.append(int(g));
    while (!todo.isEmpty()) {
        const int g = todo.takeLast();
        if (g >= glyphCount || !keep.insert(g).second)
            continue;
        for (quint16 part : components(glyphData(g)))
            todo.append(part);
    }
    QByteArray newGlyf;
    QByteArray newLoca;
    // Every glyph id gets a loca entry, and a dropped glyph repeats the current offset, giving it
    // zero length. Kept glyphs are padded to 4 bytes, and a final entry marks the end. For
    // example, keeping glyphs 0 and 2 of three, with 10 and 6 bytes, gives loca 0, 12, 12, 20.
    for (int g = 0; g < glyphCount; ++g) {
        append32(newLoca, quint32(newGlyf.size()));
        if (!keep.count(g))
            continue;
        newGlyf += glyphData(g);
        newGlyf.append((4 - newGlyf.size() % 4) % 4, '\0');
    }
    append32(newLoca, quint32(newGlyf.size()));
    tables["glyf"] = newGlyf;
    tables["loca"] = newLoca;
    QByteArray newHead = head;
    // The new loca is 32-bit, so head is switched to the long format. The field at 8 is zeroed
    // here and filled in only after the whole file is summed.
    put16(newHead, 50, 1);
    put32(newHead, 8, 0);
    tables["head"] = newHead;
    // Tables the font lacked are left out of the file.
    for (auto it = tables.begin(); it != tables.end();)
        it = it->second.isEmpty() ? tables.erase(it) : std::next(it);

    // An sfnt file of these tables.
    const int n = int(tables.size());
    int power = 1;
    int log = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log;
    }
    QByteArray file;
    append32(file, 0x00010000);
    append16(file, quint16(n));
    append16(file, quint16(power * 16));
    append16(file, quint16(log));
    append16(file, quint16(n * 16 - power * 16));
    // Data starts after the 12-byte header and one 16-byte record per table; std::map keeps the
    // records in ascending tag order.
    qsizetype offset = 12 + 16 * n;
    QByteArray body;
    qsizetype headAt = 0;
    for (const auto& [tag, data] : tables) {
        file += tag;
        // Each record's checksum covers the unpadded table (checksum pads on its own), while body
        // pads each table to 4 bytes.
        append32(file, checksum(data));
        append32(file, quint32(offset + body.size()));
        append32(file, quint32(data.size()));
        if (tag == "head")
            headAt = offset + body.size();
        body += data;
        body.append((4 - body.size() % 4) % 4, '\0');
    }
    file += body;
    // The whole-file sum is taken while the head field is still zero, and the field is then set to
    // the constant minus that sum.
    put32(file, headAt + 8, 0xB1B0AFBA - checksum(file));

    // At least 1, so a zero field cannot divide by zero. PDF metrics are per 1000 units: with 2048
    // units per em, an advance of 1024 is written as 500.
    const int unitsPerEm = std::max(1, int(u16(head, 18)));
    auto scaled = [&](int units) { return QByteArray::number(units * 1000 / unitsPerEm); };
    const int metrics = u16(hhea, 34);
    // hmtx has `metrics` 4-byte entries, and glyphs past the last entry share its advance, so the
    // index is clamped to metrics - 1.
    auto advance = [&](quint32 g) {
        const int i = int(std::min<quint32>(g, quint32(std::max(1, metrics) - 1)));
        return int(u16(hmtx, i * 4));
    };

    // /ABCDEF+Name: a subset, named after the font's family and style.
    QString style = face.raw.styleName();
    if (style.isEmpty())
        style = subfamilyName(face.raw.fontTable("name"));
    QByteArray name = (face.raw.familyName() + u'-' + style).toLatin1();
    // Spaces are removed because a PDF name cannot hold a bare space.
    name.replace(' ', "");
    // Six capital letters and a '+' mark a subset name; the sixth letter differs between faces by
    // index modulo 26.
    name = "OSTRL" + QByteArray(1, char('A' + face.index % 26)) + '+' + name;

    const int fontFile = newObject();
    // /Length1 gives the length of the uncompressed font file.
    writeStream(fontFile, file, " /Length1 " + QByteArray::number(file.size()));
    const int descriptor = newObject();
    beginObject(descriptor);
    // Both real and synthetic italics are declared italic, through the flags and the fixed angle.
    const bool italic = face.raw.style() != QFont::StyleNormal || face.slanted;
    write("<< /Type /FontDescriptor /FontName /" + name + " /Flags " + (italic ? "96" : "32")
          + " /FontBBox [" + scaled(s16(head, 36)) + ' ' + scaled(s16(head, 38)) + ' ' + scaled(s16(head, 40))
          + ' ' + scaled(s16(head, 42)) + "] /ItalicAngle " + (italic ? "-11" : "0") + " /Ascent "
          + scaled(s16(hhea, 4)) + " /Descent " + scaled(s16(hhea, 6)) + " /CapHeight " + scaled(s16(hhea, 4))
          + " /StemV 80 /FontFile2 " + QByteArray::number(fontFile) + " 0 R >>\nendobj\n");

    // One /W entry for each used glyph, with its scaled advance; every other glyph takes /DW, the
    // advance of glyph 0.
    QByteArray widths;
    for (const auto& [g, text] : face.used)
        widths += QByteArray::number(g) + " [" + scaled(advance(g)) + "] ";
    const int cidFont = newObject();
    beginObject(cidFont);
    write("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name
          + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
          + QByteArray::number(descriptor) + " 0 R /CIDToGIDMap /Identity /DW " + scaled(advance(0)) + " /W ["
          + widths + "] >>\nendobj\n");

    // A ToUnicode CMap with 2-byte codes over the whole 0000-FFFF range, mapping each used glyph
    // to the UTF-16 text it was first looked up for.
    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    QList<std::pair<quint32, QString>> entries(face.used.begin(), face.used.end());
    // Entries go out in blocks of at most 100 for each beginbfchar: 250 glyphs give blocks of 100,
    // 100 and 50.
    for (qsizetype i = 0; i < entries.size(); i += 100) {
        const qsizetype count = std::min<qsizetype>(100, entries.size() - i);
        cmap += QByteArray::number(count) + " beginbfchar\n";
        for (qsizetype j = i; j < i + count; ++j) {
            cmap += '<' + hex4(entries[j].first) + "> <";
            for (QChar c : entries[j].second)
                cmap += hex4(c.unicode());
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const int toUnicode = newObject();
    writeStream(toUnicode, cmap);

    // Last comes the Type0 font, under the number faceOf reserved, which pages already refer to.
    beginObject(face.object);
    write("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts ["
          + QByteArray::number(cidFont) + " 0 R] /ToUnicode " + QByteArray::number(toUnicode)
          + " 0 R >>\nendobj\n");
}

void PdfWriter::finish()
{
    // A second call does nothing.
    if (m_finished)
        return;
    m_finished = true;
    // finish always ends a page, so even a writer that drew nothing produces one page. Fonts come
    // after all pages, because only then is every used glyph known.
    endPage();
    for (auto& face : m_faces)
        writeFont(*face);
    // The Pages object reserved in the constructor lists the pages in the order they were ended.
    beginObject(m_pagesObject);
    QByteArray kids;
    for (int page : m_pageObjects)
        kids += QByteArray::number(page) + " 0 R ";
    write("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(m_pageObjects.size()))
          + " >>\nendobj\n");
    const int catalog = newObject();
    beginObject(catalog);
    write("<< /Type /Catalog /Pages " + QByteArray::number(m_pagesObject) + " 0 R >>\nendobj\n");
    const int info = newObject();
    beginObject(info);
    // The creation date is local time, written with no zone suffix.
    const QString now = QDateTime::currentDateTime().toString(u"yyyyMMddHHmmss");
    write("<< /Title " + utf16Hex(m_title) + (m_subject.isEmpty() ? QByteArray() : " /Subject " + utf16Hex(m_subject))
          + " /Creator (Ostrel) /Producer (Ostrel) /CreationDate (D:"
          + now.toLatin1() + ") >>\nendobj\n");
    // startxref must give the offset of the "xref" keyword, which is the byte count before the
    // table is written.
    const qint64 xref = m_written;
    // Entry 0 is the free head of the list. Each object gets its offset as 10 digits, and /Size
    // counts entry 0 as well.
    QByteArray table = "xref\n0 " + QByteArray::number(qsizetype(m_offsets.size()) + 1) + "\n0000000000 65535 f \n";
    for (qint64 offset : m_offsets)
        table += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    write(table);
    write("trailer\n<< /Size " + QByteArray::number(qsizetype(m_offsets.size()) + 1) + " /Root "
          + QByteArray::number(catalog) + " 0 R /Info " + QByteArray::number(info) + " 0 R >>\nstartxref\n"
          + QByteArray::number(xref) + "\n%%EOF\n");
}

} // namespace ostrel::layout
