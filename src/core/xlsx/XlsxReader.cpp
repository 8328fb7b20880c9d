/*
 * Reads an XLSX workbook, a zip archive held in memory and opened with libzip. The constructor
 * follows the package relationships to the workbook part, its sheets and the shared strings part,
 * and reads every shared string up front. Small parts (relationships, workbook, styles) are read
 * whole by readWholePart. The shared strings and the chosen sheet are streamed through Part, which
 * inflates 64 KB more only when the XML parser runs out of data. openSheet picks the sheet,
 * nextRow pulls one row at a time from it, and numberFormat reads the styles on its first call.
 */
#include "XlsxReader.h"

#include "core/platform/InputFile.h"
#include "core/platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>

namespace ostrel {

namespace {

// Zip entry names are case-sensitive, but a path inside a part starts from
// the part's folder or from the root.
QString resolve(const QString& base, const QString& target)
{
    // A target from the package root loses its leading slash, since zip entry names have none:
    // "/xl/worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml".
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    // Otherwise the target is relative to the folder of `base`: "xl/workbook.xml" with
    // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and cleanPath folds any "../". An
    // empty base, or one with no slash, leaves the target relative to the root.
    const qsizetype slash = base.lastIndexOf(u'/');
    return QDir::cleanPath((slash < 0 ? QString() : base.left(slash + 1)) + target);
}

// A part's relationships sit in a "_rels" folder beside it: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels". With no slash, lastIndexOf gives -1, so "x.xml" gives
// "_rels/x.xml.rels".
QString relsOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

} // namespace

// The archive reads straight from `bytes`. The destructor body discards the archive before the
// members, `bytes` among them, are destroyed.
struct XlsxReader::Zip {
    QByteArray bytes;
    zip_t* archive = nullptr;
    ~Zip()
    {
        if (archive)
            zip_discard(archive);
    }
};

// One part being inflated and parsed as it is read.
struct XlsxReader::Part {
    // A reference: both Parts are built from the reader's m_path, which must outlive them.
    const QString& path;
    QString name;
    zip_file_t* file = nullptr;
    QXmlStreamReader xml;
    // Inflated bytes so far, checked against kMaxPartBytes whatever the compressed size.
    qint64 read = 0;
    // Set once zip_fread returns 0. After that, a parser that still wants data means the XML is
    // cut short.
    bool atEnd = false;

    Part(const QString& p, const QString& n) : path(p), name(n) {}
    ~Part()
    {
        if (file)
            zip_fclose(file);
    }

    // The next token, inflating more of the part whenever the parser needs it.
    QXmlStreamReader::TokenType next()
    {
        // readNext returns Invalid with PrematureEndOfDocumentError once it has used all the data
        // added so far. The loop then inflates another chunk and tries again. Any other error is
        // malformed XML.
        for (;;) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token != QXmlStreamReader::Invalid)
                return token;
            if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || atEnd)
                throw EInOutError(refusal(path, QStringLiteral("la parte %1 non è XML ben formato (riga %2: %3)")
                                                    .arg(name)
                                                    .arg(xml.lineNumber())
                                                    .arg(xml.errorString())));
            char buffer[64 * 1024];
            const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
            if (got < 0)
                throw EInOutError(refusal(path, QStringLiteral("la parte %1 non si decomprime (%2)")
                                                    .arg(name, QString::fromUtf8(zip_file_strerror(file)))));
            // The loop runs the parser once more with atEnd set, so a document still waiting for
            // data is refused as malformed.
            if (got == 0) {
                atEnd = true;
                continue;
            }
            read += got;
            if (read > kMaxPartBytes)
                throw EInOutError(refusal(path, QStringLiteral("la parte %1 supera i %2 MB decompressa")
                                                    .arg(name)
                                                    .arg(kMaxPartBytes >> 20)));
            xml.addData(QByteArray(buffer, int(got)));
        }
    }

    // Text of the current element up to its end, the text of every nested
    // element included; `skip` names elements whose text is left out.
    QString text(QStringView skip = {})
    {
        QString out;
        // Called just after the current element's StartElement, so depth starts at 1 and reaches 0
        // at its own EndElement. `skipping` counts the nesting inside a skipped element, so its
        // children are left out too: <si><t>A</t><rPh><t>x</t></rPh></si> gives "A".
        int depth = 1;
        int skipping = 0;
        while (depth > 0) {
            switch (next()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                if (skipping || (!skip.isEmpty() && xml.name() == skip))
                    ++skipping;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                if (skipping)
                    --skipping;
                break;
            case QXmlStreamReader::Characters:
                if (!skipping)
                    out += xml.text();
                break;
            case QXmlStreamReader::EndDocument:
                return out;
            default:
                break;
            }
        }
        return out;
    }
};

QString XlsxReader::refusal(const QString& path, const QString& why)
{
    return QStringLiteral("Il file '%1' non è un file XLSX valido: %2.").arg(path, why);
}

// Bijective base 26, case ignored: "AB" gives (1*26+2)-1 = 27, and "XFD" gives 16383. Three
// letters reach "ZZZ", above the sheet's last column, so nextRow bounds the result again.
int XlsxReader::columnIndex(QStringView letters)
{
    if (letters.isEmpty() || letters.size() > 3)
        return -1;
    int index = 0;
    for (QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return -1;
        index = index * 26 + (u - u'A' + 1);
    }
    return index - 1;
}

// A linear search; nextRow appends cells in increasing column order.
const XlsxReader::Cell* XlsxReader::Row::cell(int column) const
{
    for (const Cell& c : cells)
        if (c.column == column)
            return &c;
    return nullptr;
}

XlsxReader::XlsxReader(const QString& path) : m_path(path), m_zip(std::make_unique<Zip>())
{
    checkInputFile(path, kMaxFileBytes, &XlsxReader::refusal);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Il file '%1' non si può leggere (%2).").arg(path, file.errorString()));
    // One byte past the limit is read, so a file still larger than kMaxFileBytes is refused rather
    // than cut short.
    m_zip->bytes = file.read(kMaxFileBytes + 1);
    if (m_zip->bytes.size() > kMaxFileBytes)
        throw EInOutError(refusal(path, QStringLiteral("supera i %1 MB che il programma legge").arg(kMaxFileBytes >> 20)));

    zip_error_t error;
    zip_error_init(&error);
    // With freep 0 the source does not own the buffer, so m_zip->bytes must stay unchanged while
    // the archive is open.
    zip_source_t* source = zip_source_buffer_create(m_zip->bytes.constData(), zip_uint64_t(m_zip->bytes.size()), 0, &error);
    if (source)
        m_zip->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    // A source that zip_open_from_source refused still belongs to the caller and is freed here.
    // Once the archive opens, the archive owns it.
    if (!m_zip->archive) {
        const QString detail = QString::fromUtf8(zip_error_strerror(&error));
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        throw EInOutError(refusal(path, QStringLiteral("non è un archivio zip (%1)").arg(detail)));
    }
    zip_error_fini(&error);

    // The workbook part, its sheets and their parts.
    QString workbook = QStringLiteral("xl/workbook.xml");
    {
        const QByteArray rels = readWholePart(QStringLiteral("_rels/.rels"), false);
        QXmlStreamReader xml(rels);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship"
                && xml.attributes().value(QLatin1String("Type")).endsWith(u"/officeDocument"))
                workbook = resolve(QString(), xml.attributes().value(QLatin1String("Target")).toString());
        }
    }
    // Relationship Id to resolved part path, used to find each sheet's part from its id.
    QHash<QString, QString> targets;
    QString sharedStrings;
    {
        const QByteArray rels = readWholePart(relsOf(workbook), true);
        QXmlStreamReader xml(rels);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            const QString target = resolve(workbook, a.value(QLatin1String("Target")).toString());
            targets.insert(a.value(QLatin1String("Id")).toString(), target);
            if (a.value(QLatin1String("Type")).endsWith(u"/sharedStrings"))
                sharedStrings = target;
        }
        if (xml.hasError())
            throw EInOutError(refusal(path, QStringLiteral("la parte %1 non è XML ben formato (%2)")
                                                .arg(relsOf(workbook), xml.errorString())));
    }
    {
        const QByteArray bytes = readWholePart(workbook, true);
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"sheet")
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            QString id;
            // The attribute is matched by local name only, so "r:id" is found whatever prefix the
            // file binds.
            for (const QXmlStreamAttribute& attribute : a)
                if (attribute.name() == u"id")
                    id = attribute.value().toString();
            const QString part = targets.value(id);
            // A sheet whose id names no relationship is left out of m_sheets.
            if (!part.isEmpty())
                m_sheets.append({a.value(QLatin1String("name")).toString(), part});
        }
        if (xml.hasError())
            throw EInOutError(refusal(path, QStringLiteral("la parte %1 non è XML ben formato (%2)")
                                                .arg(workbook, xml.errorString())));
    }
    if (m_sheets.isEmpty())
        throw EInOutError(refusal(path, QStringLiteral("non contiene fogli di lavoro")));

    // Without a shared strings part the table stays empty, and nextRow refuses any cell of type
    // "s".
    if (!sharedStrings.isEmpty() && zip_name_locate(m_zip->archive, sharedStrings.toUtf8().constData(), 0) >= 0) {
        Part part(m_path, sharedStrings);
        part.file = zip_fopen(m_zip->archive, sharedStrings.toUtf8().constData(), 0);
        if (!part.file)
            throw EInOutError(refusal(path, QStringLiteral("la parte %1 non si apre").arg(sharedStrings)));
        for (;;) {
            const QXmlStreamReader::TokenType token = part.next();
            if (token == QXmlStreamReader::EndDocument)
                break;
            if (token == QXmlStreamReader::StartElement && part.xml.name() == u"si")
                m_sharedStrings.append(part.text(u"rPh")); // phonetic runs are no part of the text
        }
    }
}

XlsxReader::~XlsxReader() = default;

QByteArray XlsxReader::readWholePart(const QString& name, bool required)
{
    zip_file_t* file = zip_fopen(m_zip->archive, name.toUtf8().constData(), 0);
    if (!file) {
        if (required)
            throw EInOutError(refusal(m_path, QStringLiteral("manca la parte %1").arg(name)));
        return QByteArray();
    }
    QByteArray bytes;
    char buffer[64 * 1024];
    zip_int64_t got;
    while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, qsizetype(got));
        // The part is read whole into memory, so the limit here is 64 MB. The file is closed
        // before the throw, since nothing else would close it.
        if (bytes.size() > (qint64(64) << 20)) {
            zip_fclose(file);
            throw EInOutError(refusal(m_path, QStringLiteral("la parte %1 è troppo grande").arg(name)));
        }
    }
    zip_fclose(file);
    // The loop stops on 0 at the end of the entry, or on a negative count when inflating fails.
    if (got < 0)
        throw EInOutError(refusal(m_path, QStringLiteral("la parte %1 non si decomprime").arg(name)));
    return bytes;
}

QString XlsxReader::numberFormat(int style)
{
    // Set before parsing, so a missing or malformed styles part is read only once. Parser errors
    // are not reported: m_styleFormats keeps the xf entries read before the error.
    if (!m_stylesRead) {
        m_stylesRead = true;
        // The codes every spreadsheet program knows by number alone.
        QHash<int, QString> codes = {
            {0, "General"},      {1, "0"},           {2, "0.00"},          {3, "#,##0"},
            {4, "#,##0.00"},     {9, "0%"},          {10, "0.00%"},        {11, "0.00E+00"},
            {14, "mm-dd-yy"},    {15, "d-mmm-yy"},   {16, "d-mmm"},        {17, "mmm-yy"},
            {18, "h:mm AM/PM"},  {19, "h:mm:ss AM/PM"}, {20, "h:mm"},      {21, "h:mm:ss"},
            {22, "m/d/yy h:mm"}, {37, "#,##0 ;(#,##0)"}, {38, "#,##0 ;[Red](#,##0)"},
            {39, "#,##0.00;(#,##0.00)"}, {40, "#,##0.00;[Red](#,##0.00)"}, {49, "@"}};
        QXmlStreamReader xml(readWholePart(QStringLiteral("xl/styles.xml"), false));
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            // An <xf> takes its code as soon as it is met, so only <numFmt> entries read before it
            // can override the built-in codes. Only the <xf>s inside <cellXfs> are counted, so
            // their positions match the cells' "s" index.
            if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs")
                inCellXfs = false;
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == u"numFmt")
                codes.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
            else if (xml.name() == u"cellXfs")
                inCellXfs = true;
            else if (inCellXfs && xml.name() == u"xf")
                m_styleFormats.append(codes.value(a.value(QLatin1String("numFmtId")).toInt(), QStringLiteral("General")));
        }
    }
    // An index out of the list's range, negative included, gives "General".
    return m_styleFormats.value(style, QStringLiteral("General"));
}

QByteArray XlsxReader::part(const QString& name)
{
    return readWholePart(name, false);
}

QStringList XlsxReader::sheetNames() const
{
    QStringList names;
    for (const Sheet& s : m_sheets)
        names.append(s.name);
    return names;
}

void XlsxReader::openSheet(const QString& name, bool fallBackToFirst)
{
    // The constructor refuses a workbook without sheets, so first() is valid.
    const Sheet* chosen = &m_sheets.first();
    if (!name.isEmpty()) {
        const auto it = std::find_if(m_sheets.cbegin(), m_sheets.cend(), [&](const Sheet& s) {
            return s.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it != m_sheets.cend())
            chosen = &*it;
        else if (!fallBackToFirst)
            throw EInOutError(QStringLiteral("Il file '%1' non ha il foglio '%2' (ha: %3).")
                                  .arg(m_path, name, sheetNames().join(QStringLiteral(", "))));
    }
    // A new Part replaces any sheet already open, and reading starts again at its top.
    m_sheet = std::make_unique<Part>(m_path, chosen->part);
    m_sheet->file = zip_fopen(m_zip->archive, chosen->part.toUtf8().constData(), 0);
    if (!m_sheet->file)
        throw EInOutError(refusal(m_path, QStringLiteral("manca la parte %1 del foglio '%2'").arg(chosen->part, chosen->name)));
    m_lastRow = 0;
}

bool XlsxReader::nextRow(Row& row)
{
    // Without an earlier openSheet, the first sheet is read.
    if (!m_sheet)
        openSheet();
    Part& p = *m_sheet;
    for (;;) {
        QXmlStreamReader::TokenType token = p.next();
        if (token == QXmlStreamReader::EndDocument)
            return false;
        if (token != QXmlStreamReader::StartElement || p.xml.name() != u"row")
            continue;
        bool ok = false;
        const int number = p.xml.attributes().value(QLatin1String("r")).toInt(&ok);
        // A row without "r" follows the previous one: after row 3 it is row 4. Rows must strictly
        // increase and stay within 1048576, a sheet's maximum.
        row.number = ok ? number : m_lastRow + 1;
        if (row.number <= m_lastRow || row.number > 1048576)
            throw EInOutError(refusal(m_path, QStringLiteral("il foglio ha la riga %1 fuori posto").arg(row.number)));
        m_lastRow = row.number;
        row.cells.clear();
        int lastColumn = -1;
        // The cells of the row, up to its end.
        while ((token = p.next()) != QXmlStreamReader::EndElement || p.xml.name() != u"row") {
            if (token == QXmlStreamReader::EndDocument)
                throw EInOutError(refusal(m_path, QStringLiteral("il foglio finisce dentro la riga %1").arg(row.number)));
            if (token != QXmlStreamReader::StartElement || p.xml.name() != u"c")
                continue;
            const QXmlStreamAttributes a = p.xml.attributes();
            Cell cell;
            const QStringView reference = a.value(QLatin1String("r"));
            // A cell without "r" follows the previous cell. A reference splits into letters and
            // digits: "AB12" gives column 27, and 12 must be this row's number.
            if (reference.isEmpty()) {
                cell.column = lastColumn + 1;
            } else {
                qsizetype letters = 0;
                while (letters < reference.size() && reference[letters].isLetter())
                    ++letters;
                cell.column = columnIndex(reference.left(letters));
                if (cell.column < 0 || reference.mid(letters).toInt() != row.number)
                    throw EInOutError(refusal(m_path, QStringLiteral("la cella '%1' non è della riga %2")
                                                          .arg(reference.toString())
                                                          .arg(row.number)));
            }
            // Columns must strictly increase and stay below 16384, the count of columns from A to
            // XFD.
            if (cell.column <= lastColumn || cell.column >= 16384)
                throw EInOutError(refusal(m_path, QStringLiteral("la riga %1 ha le celle fuori posto").arg(row.number)));
            lastColumn = cell.column;
            const QString type = a.value(QLatin1String("t")).toString();
            // A missing "s" gives an empty string, which toInt turns into 0.
            cell.style = a.value(QLatin1String("s")).toInt();
            QString value;
            bool hasValue = false;
            QString inlineText;
            // The cell's children: its value, inline string, formula.
            while ((token = p.next()) != QXmlStreamReader::EndElement || p.xml.name() != u"c") {
                if (token == QXmlStreamReader::EndDocument)
                    throw EInOutError(refusal(m_path, QStringLiteral("il foglio finisce dentro una cella")));
                if (token != QXmlStreamReader::StartElement)
                    continue;
                if (p.xml.name() == u"v") {
                    value = p.text();
                    hasValue = true;
                } else if (p.xml.name() == u"is") {
                    inlineText = p.text(u"rPh");
                    hasValue = true;
                } else if (p.xml.name() == u"f") {
                    cell.formula = p.text();
                } else {
                    p.text();
                }
            }
            // A cell with no <v> or <is>, even with a formula, is taken as empty and dropped.
            if (!hasValue)
                continue;
            if (type == u"s") {
                bool indexOk = false;
                const int index = value.toInt(&indexOk);
                if (!indexOk || index < 0 || index >= m_sharedStrings.size())
                    throw EInOutError(refusal(m_path, QStringLiteral("la cella della riga %1 rimanda a un testo "
                                                                     "condiviso che non c'è")
                                                          .arg(row.number)));
                cell.text = m_sharedStrings[index];
            } else if (type == u"inlineStr") {
                cell.text = inlineText;
            } else if (type == u"str") {
                cell.text = value;
            } else if (type == u"b") {
                cell.type = Cell::Type::Boolean;
                cell.text = value.trimmed();
            } else if (type == u"e") {
                cell.type = Cell::Type::Error;
                cell.text = value;
            } else {
                cell.type = Cell::Type::Number;
                cell.text = value.trimmed();
            }
            // Text cells whose text is empty are dropped like absent cells.
            if (cell.type == Cell::Type::Text && cell.text.isEmpty())
                continue;
            row.cells.append(cell);
        }
        // A row whose cells were all dropped is skipped, and the loop moves on to the next <row>.
        if (!row.cells.isEmpty())
            return true;
    }
}

} // namespace ostrel
