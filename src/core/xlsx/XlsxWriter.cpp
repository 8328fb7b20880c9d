/*
 * Writes an XLSX workbook through libxlsxwriter into a temporary file and copies it over the
 * target path only in close(). Workbook owns the libxlsxwriter handle, every sheet object and a
 * cache of formats keyed by kind and flags. TableSheet writes cells as rows arrive, tracking
 * per-column widths and sums, and in finish() adds the totals row, column widths, print setup and
 * protection. Because the workbook runs in constant-memory mode, rows go to disk as they are
 * written, so each sheet's rows must come in order and the autofilter must be set before them.
 * close() must finish every sheet before closing the workbook.
 */
#include "XlsxWriter.h"

#include "XlsxWorkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>

namespace ostrel {

namespace {

// Zero-based sheet rows: title, column names, then data; sheetRow and the SUM ranges convert these
// to one-based spreadsheet rows.
constexpr lxw_row_t kTitleRow = 0;
constexpr lxw_row_t kHeaderRow = 1;
constexpr lxw_row_t kFirstDataRow = 2;

using xlsx::amountWidth;
using xlsx::columnName;
using xlsx::failure;

} // namespace

namespace xlsx {

int amountWidth(Amount a)
{
    // The integer part is abs(units) divided by 100 twice. Example: units 123456789 gives 1234567,
    // then 12345, so 5 digits.
    const qint64 cents = (a.units() < 0 ? -a.units() : a.units()) / 100;
    const int digits = int(QString::number(cents / 100).size());
    // Digits, plus one separator per three digits after the first, plus three for the decimal
    // point and two decimals, plus one for a minus sign. For the example: 5 + 1 + 3 = 9.
    return digits + (digits - 1) / 3 + 3 + (a.units() < 0 ? 1 : 0);
}

QByteArray columnName(int column)
{
    QByteArray name;
    // Bijective base 26 with no zero digit, built right to left. For 27: c = 28 gives 'B', then c
    // = 1 gives 'A', so "AB". For 0: c = 1 gives "A".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(char('A' + (c - 1) % 26));
    return name;
}

} // namespace xlsx

lxw_worksheet* XlsxWriter::Workbook::sheet(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    // The name is validated first so that a bad name fails with libxlsxwriter's own error text. A
    // null worksheet afterwards is reported with the sheet's name.
    check(workbook_validate_sheet_name(book, utf8.constData()));
    lxw_worksheet* s = workbook_add_worksheet(book, utf8.constData());
    if (!s)
        throw EInOutError(failure(path, QStringLiteral("foglio '%1'").arg(name)));
    return s;
}

lxw_format* XlsxWriter::Workbook::format(const QString& key, const std::function<void(lxw_format*)>& setUp)
{
    // The setUp passed with a key already cached is never run, so a key must always stand for the
    // same settings. The formats belong to the libxlsxwriter workbook; the map holds only their
    // pointers.
    auto it = formats.find(key);
    if (it != formats.end())
        return it->second;
    lxw_format* f = workbook_add_format(book);
    setUp(f);
    formats.emplace(key, f);
    return f;
}

lxw_format* XlsxWriter::Workbook::format(const QString& kind, bool bold, bool unlocked)
{
    // The key is the kind plus one character for each flag: "amount", bold, locked gives
    // "amountb-". Kinds with no branch below, such as "text", get no number format.
    const QString key = kind + (bold ? u'b' : u'-') + (unlocked ? u'u' : u'-');
    // The lambda captures by reference, but it only runs inside this call.
    return format(key, [&](lxw_format* f) {
        if (kind == u"integer")
            format_set_num_format(f, "0");
        else if (kind == u"amount")
            format_set_num_format(f, xlsx::kAmountFormat);
        else if (kind == u"date")
            format_set_num_format(f, xlsx::kDateFormat);
        else if (kind == u"title")
            format_set_font_size(f, 12);
        else if (kind == u"header") {
            format_set_bottom(f, LXW_BORDER_THIN);
            format_set_bg_color(f, 0xDDDDDD);
        }
        // Titles and headers are bold even when `bold` is false. Their keys still differ, so
        // "title--" and "titleb-" are two identical formats.
        if (bold || kind == u"title" || kind == u"header")
            format_set_bold(f);
        if (unlocked)
            format_set_unlocked(f);
    });
}

class XlsxWriter::TableSheet : public XlsxWriter::Sheet {
public:
    TableSheet(Workbook& book, const QString& name, const QString& title, const QList<Column>& columns, int rows,
               bool totals, bool protect)
        : m_book(book), m_columns(columns), m_totals(totals), m_protect(protect),
          m_sums(size_t(columns.size())), m_widths(size_t(columns.size()))
    {
        // The sheet is added before any cell is written; a failure throws before the object
        // exists.
        m_sheet = book.sheet(name);
        if (!title.isEmpty())
            book.check(worksheet_write_string(m_sheet, kTitleRow, 0, title.toUtf8().constData(),
                                              book.format(QStringLiteral("title"), true, false)));
        for (qsizetype c = 0; c < columns.size(); ++c) {
            book.check(worksheet_write_string(m_sheet, kHeaderRow, lxw_col_t(c), columns[c].name.toUtf8().constData(),
                                              book.format(QStringLiteral("header"), true, false)));
            // Starting widths are in characters; write() and finish() only widen them, and
            // finish() caps them.
            m_widths[c] = int(columns[c].name.size()) + 3; // room for the filter's button
        }
        // Before the rows: once written they are out of reach.
        if (!columns.isEmpty())
            book.check(worksheet_autofilter(m_sheet, kHeaderRow, 0, kHeaderRow + lxw_row_t(std::max(rows, 1)),
                                            lxw_col_t(columns.size() - 1)));
    }

    // Values past the last column are dropped. Missing values write no cell, but an editable
    // column still gets its unlocked column format in finish().
    void addRow(const QList<Value>& values) override
    {
        // m_rows counts every call, even for empty rows, so row numbers and the SUM range stay in
        // step with the rows written.
        const lxw_row_t row = kFirstDataRow + lxw_row_t(m_rows);
        for (qsizetype c = 0; c < m_columns.size() && c < values.size(); ++c)
            write(row, int(c), values[c], false);
        ++m_rows;
    }

    void addChoices(int column, int firstRow, int lastRow, const QStringList& choices, const QString& message) override
    {
        if (firstRow > lastRow)
            return;
        // The UTF-8 copies are all made before taking pointers, so the vector does not reallocate
        // under them. The null entry ends the list, as value_list requires.
        std::vector<QByteArray> utf8;
        for (const QString& choice : choices)
            utf8.push_back(choice.toUtf8());
        std::vector<char*> list;
        for (QByteArray& b : utf8)
            list.push_back(b.data());
        list.push_back(nullptr);
        QByteArray title = QStringLiteral("Valore non previsto").toUtf8();
        QByteArray text = message.toUtf8();
        lxw_data_validation v{};
        v.validate = LXW_VALIDATION_TYPE_LIST;
        v.value_list = list.data();
        v.ignore_blank = LXW_VALIDATION_ON;
        v.error_title = title.data();
        v.error_message = text.data();
        // Data-row indexes are offset to sheet rows; the column is passed as given, without a
        // check.
        m_book.check(worksheet_data_validation_range(m_sheet, kFirstDataRow + firstRow, lxw_col_t(column),
                                                     kFirstDataRow + lastRow, lxw_col_t(column), &v));
    }

    void requireNonNegative(int column, int firstRow, int lastRow, const QString& message) override
    {
        if (firstRow > lastRow)
            return;
        QByteArray title = QStringLiteral("Importo non valido").toUtf8();
        QByteArray text = message.toUtf8();
        lxw_data_validation v{};
        // Decimal check, value at least 0; blank cells pass.
        v.validate = LXW_VALIDATION_TYPE_DECIMAL;
        v.criteria = LXW_VALIDATION_CRITERIA_GREATER_THAN_OR_EQUAL_TO;
        v.value_number = 0;
        v.ignore_blank = LXW_VALIDATION_ON;
        v.error_title = title.data();
        v.error_message = text.data();
        m_book.check(worksheet_data_validation_range(m_sheet, kFirstDataRow + firstRow, lxw_col_t(column),
                                                     kFirstDataRow + lastRow, lxw_col_t(column), &v));
    }

    // Data row 0 is zero-based sheet row 2, so spreadsheet row 3.
    int sheetRow(int index) const override { return int(kFirstDataRow) + index + 1; }

    // Called once by XlsxWriter::close(), after the last addRow and before the workbook is closed.
    void finish()
    {
        const int last = int(m_columns.size()) - 1;
        if (m_totals) {
            // The totals row follows the last data row: with 5 rows it is zero-based row 7.
            const lxw_row_t row = kFirstDataRow + lxw_row_t(m_rows);
            // The "Totale" label goes in column 0 only when that column has no sum of its own.
            if (last >= 0 && !m_columns[0].total)
                m_book.check(worksheet_write_string(m_sheet, row, 0, "Totale",
                                                    m_book.format(QStringLiteral("text"), true, false)));
            for (int c = 0; c <= last; ++c) {
                if (!m_columns[c].total)
                    continue;
                // The sum is cached with the formula so that programs that do not recalculate
                // still show it. Integer columns keep their sum in units, so it is written as a
                // plain number.
                const double value = m_columns[c].type == Type::Amount ? m_sums[c].toDouble()
                                                                        : double(m_sums[c].units());
                lxw_format* f = m_book.format(m_columns[c].type == Type::Amount ? QStringLiteral("amount")
                                                                                 : QStringLiteral("integer"),
                                              true, false);
                // With no data rows a plain 0 is written, since the range would end above its
                // start.
                if (m_rows == 0) {
                    m_book.check(worksheet_write_number(m_sheet, row, lxw_col_t(c), 0, f));
                    continue;
                }
                // One-based range: with 5 rows, column 4 gives "=SUM(E3:E7)".
                const QByteArray formula = "=SUM(" + columnName(c) + QByteArray::number(kFirstDataRow + 1) + ':'
                                           + columnName(c) + QByteArray::number(kFirstDataRow + m_rows) + ')';
                m_book.check(worksheet_write_formula_num(m_sheet, row, lxw_col_t(c), formula.constData(), f, value));
                // Only amount totals widen their column, by one more character than the sum's own
                // width.
                if (m_columns[c].type == Type::Amount)
                    m_widths[c] = std::max(m_widths[c], amountWidth(m_sums[c]) + 1);
            }
        }
        for (int c = 0; c <= last; ++c) {
            const Column& column = m_columns[c];
            // Capped at maxWidth but never below 6, plus one. Example: measured 80, maxWidth 60
            // gives 61; measured 4, maxWidth 3 gives 5.
            const double width = std::min(m_widths[c], std::max(column.maxWidth, 6)) + 1;
            // As the column's default format, the unlocked format leaves even unwritten cells of
            // editable columns open under protection.
            lxw_format* f = column.editable && m_protect ? m_book.format(QStringLiteral("text"), false, true) : nullptr;
            m_book.check(worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), width, f));
        }
        // Freezes the title and header rows; only the header row repeats on printed pages.
        worksheet_freeze_panes(m_sheet, kFirstDataRow, 0);
        m_book.check(worksheet_repeat_rows(m_sheet, kHeaderRow, kHeaderRow));
        worksheet_set_landscape(m_sheet);
        worksheet_set_paper(m_sheet, xlsx::kPaperA4);
        // One page wide, any number of pages tall.
        worksheet_fit_to_pages(m_sheet, 1, 0);
        if (m_protect) {
            lxw_protection options{};
            options.autofilter = LXW_TRUE;
            options.sort = LXW_TRUE;
            options.format_columns = LXW_TRUE;
            options.format_rows = LXW_TRUE;
            // No password. The options still let the user filter, sort and resize rows and
            // columns.
            worksheet_protect(m_sheet, nullptr, &options);
        }
    }

private:
    // `bold` is false on every call from addRow.
    void write(lxw_row_t row, int c, const Value& value, bool bold)
    {
        const Column& column = m_columns[c];
        const bool unlocked = column.editable && m_protect;
        auto f = [&](const char* kind) { return m_book.format(QLatin1String(kind), bold, unlocked); };
        // Blank values and empty texts produce a cell only when it must carry the unlocked format;
        // otherwise nothing is written.
        if (std::holds_alternative<std::monostate>(value)) {
            if (unlocked)
                m_book.check(worksheet_write_blank(m_sheet, row, lxw_col_t(c), f("text")));
            return;
        }
        if (const QString* text = std::get_if<QString>(&value)) {
            if (text->isEmpty()) {
                if (unlocked)
                    m_book.check(worksheet_write_blank(m_sheet, row, lxw_col_t(c), f("text")));
                return;
            }
            m_book.check(worksheet_write_string(m_sheet, row, lxw_col_t(c), text->toUtf8().constData(), f("text")));
            int longest = 0;
            // For multi-line text the width is that of the longest line, not of the whole string.
            for (const QStringView line : QStringView(*text).split(u'\n'))
                longest = std::max(longest, int(line.size()));
            m_widths[c] = std::max(m_widths[c], longest);
        } else if (const qint64* number = std::get_if<qint64>(&value)) {
            m_book.check(worksheet_write_number(m_sheet, row, lxw_col_t(c), double(*number), f("integer")));
            m_widths[c] = std::max(m_widths[c], int(QString::number(*number).size()));
            // Integer sums are kept as Amount units, rebuilt with fromUnits after each addition.
            m_sums[c] = Amount::fromUnits(m_sums[c].units() + *number);
        } else if (const Amount* amount = std::get_if<Amount>(&value)) {
            m_book.check(worksheet_write_number(m_sheet, row, lxw_col_t(c), amount->toDouble(), f("amount")));
            m_widths[c] = std::max(m_widths[c], amountWidth(*amount));
            m_sums[c] = m_sums[c] + *amount;
        } else if (const QDate* date = std::get_if<QDate>(&value)) {
            // An invalid date writes nothing, not even an unlocked blank.
            if (!date->isValid())
                return;
            lxw_datetime d{date->year(), date->month(), date->day(), 0, 0, 0};
            m_book.check(worksheet_write_datetime(m_sheet, row, lxw_col_t(c), &d, f("date")));
            // Ten characters, the length of "dd/mm/yyyy".
            m_widths[c] = std::max(m_widths[c], 10);
        }
    }

    Workbook& m_book;
    lxw_worksheet* m_sheet = nullptr;
    QList<Column> m_columns;
    bool m_totals;
    bool m_protect;
    qsizetype m_rows = 0;
    // m_sums and m_widths hold one entry per column, indexed like m_columns.
    std::vector<Amount> m_sums; // Integer columns keep their sum in units
    std::vector<int> m_widths;
};

XlsxWriter::Workbook::~Workbook()
{
    // Not closed: the half-written workbook is dropped and its file removed.
    if (book && !closed) {
        // The sheet objects hold pointers into the workbook, so they are destroyed before
        // workbook_close frees it. The temporary file goes when `temp` is destroyed, after this
        // body.
        tables.clear();
        documents.clear();
        workbook_close(book);
    }
}

XlsxWriter::XlsxWriter(const QString& path) : m_book(std::make_unique<Workbook>())
{
    m_book->path = path;
    const QFileInfo info(path);
    // Written into a temporary file, then copied over the file whole.
    m_book->temp = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/ostrel-xlsx-XXXXXX.xlsx"));
    if (!m_book->temp->open())
        throw EInOutError(failure(path, QStringLiteral("file temporaneo: %1").arg(m_book->temp->errorString())));
    // The temporary file is opened only to reserve a unique name, then closed so that
    // libxlsxwriter can open it by that name.
    m_book->temp->close();
    m_book->tempName = QFile::encodeName(m_book->temp->fileName());
    m_book->tmpdir = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    // Constant memory writes each row to disk as it is completed. This is why rows must come in
    // order and the autofilter must precede them.
    options.constant_memory = LXW_TRUE;
    // options.tmpdir points into the member, which lives as long as the workbook.
    options.tmpdir = m_book->tmpdir.data();
    options.use_zip64 = LXW_FALSE;
    m_book->book = workbook_new_opt(m_book->tempName.constData(), &options);
    if (!m_book->book)
        throw EInOutError(failure(path, QStringLiteral("libxlsxwriter non crea la cartella di lavoro")));
}

XlsxWriter::~XlsxWriter() = default;

XlsxWriter::Sheet& XlsxWriter::addTable(const QString& name, const QString& title, const QList<Column>& columns,
                                        int rows, bool totals, bool protect)
{
    // unique_ptr keeps each sheet's address stable as the vector grows, so the reference returned
    // stays valid while the writer lives.
    m_book->tables.push_back(std::make_unique<TableSheet>(*m_book, name, title, columns, rows, totals, protect));
    return *m_book->tables.back();
}

XlsxDocument& XlsxWriter::addDocument(const QString& name)
{
    // The worksheet is created first; if that throws, no document is added.
    m_book->documents.push_back(std::unique_ptr<XlsxDocument>(new XlsxDocument(*m_book, m_book->sheet(name))));
    return *m_book->documents.back();
}

void XlsxWriter::addText(const QString& name, const QStringList& lines)
{
    lxw_worksheet* sheet = m_book->sheet(name);
    int widest = 10;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A "# " prefix is stripped and the line gets the bold title format. Empty lines write
        // nothing but keep their row, since the row is the line's index.
        const bool heading = lines[i].startsWith(QStringLiteral("# "));
        const QString text = heading ? lines[i].mid(2) : lines[i];
        widest = std::max(widest, int(text.size()));
        if (text.isEmpty())
            continue;
        m_book->check(worksheet_write_string(sheet, lxw_row_t(i), 0, text.toUtf8().constData(),
                                             m_book->format(heading ? QStringLiteral("title") : QStringLiteral("text"),
                                                            heading, false)));
    }
    // Widest line, at least 10 and at most 120 characters, plus 2.
    m_book->check(worksheet_set_column(sheet, 0, 0, std::min(widest, 120) + 2, nullptr));
    worksheet_set_portrait(sheet);
    worksheet_set_paper(sheet, xlsx::kPaperA4);
    worksheet_fit_to_pages(sheet, 1, 0);
}

void XlsxWriter::close()
{
    for (const auto& table : m_book->tables)
        table->finish();
    for (const auto& document : m_book->documents)
        document->finish();
    // `closed` is set before workbook_close so that the destructor never closes the workbook a
    // second time, even if this close fails. If a finish() throws first, the destructor drops the
    // workbook instead.
    m_book->closed = true;
    const lxw_error error = workbook_close(m_book->book);
    m_book->book = nullptr;
    m_book->check(error);

    QFile written(m_book->temp->fileName());
    if (!written.open(QIODevice::ReadOnly))
        throw EInOutError(failure(m_book->path, written.errorString()));
    QSaveFile file(m_book->path);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(failure(m_book->path, file.errorString()));
    // Copied in 1 MiB chunks. An empty read before the end counts as a failure.
    while (!written.atEnd()) {
        const QByteArray chunk = written.read(1 << 20);
        if (chunk.isEmpty() || file.write(chunk) != chunk.size())
            throw EInOutError(failure(m_book->path, file.errorString()));
    }
    // QSaveFile replaces the target only on commit; any throw before this leaves the old file
    // untouched.
    if (!file.commit())
        throw EInOutError(failure(m_book->path, file.errorString()));
}

} // namespace ostrel
