#pragma once

#include "core/platform/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <variant>

namespace ostrel {

class XlsxDocument;

// Writes an XLSX workbook that a user opens in a spreadsheet program and
// works with as it is: amounts as numbers in the format "#,##0.00" (shown
// "1.234,56" on an Italian PC), dates as dates, a title row above a frozen
// header row with an autofilter, columns as wide as their contents, totals
// as SUM formulas that carry their values, printed landscape, fit to the
// page's width, the header repeated on every page. A table sheet may be
// protected with only its editable columns open, and may offer lists of
// choices. Rows are written in order and not kept in memory.
//
// The file named is replaced only by close(); an XlsxWriter destroyed
// without close() leaves it as it was. Failures are EInOutError.
class XlsxWriter {
public:
    enum class Type { Text, Integer, Amount, Date };
    struct Column {
        QString name;
        Type type = Type::Text;
        // Left unlocked when the sheet is protected.
        bool editable = false;
        // Gets a SUM in the totals row (Integer and Amount columns).
        bool total = false;
        // Widest a column grows to fit its texts, in characters.
        int maxWidth = 60;
    };
    // A cell's value: blank, text, integer, amount, date.
    using Value = std::variant<std::monostate, QString, qint64, Amount, QDate>;

    class Sheet {
    public:
        virtual ~Sheet() = default;
        // One data row, a value per column (fewer: the rest blank).
        virtual void addRow(const QList<Value>& values) = 0;
        // A list of choices on one column for data rows first..last
        // (0-based among data rows); a value outside it is refused with
        // `message` ("Causa non prevista: …").
        virtual void addChoices(int column, int firstRow, int lastRow, const QStringList& choices,
                                const QString& message) = 0;
        // Whole amounts from 0 up for data rows first..last of a column.
        virtual void requireNonNegative(int column, int firstRow, int lastRow, const QString& message) = 0;
        // The sheet's row (from 1) of data row `index`.
        virtual int sheetRow(int index) const = 0;
    };

    explicit XlsxWriter(const QString& path);
    ~XlsxWriter();

    // A sheet of one table: `title` in the first row (may be empty), the
    // column names in the next, then `rows` data rows (the filter covers that
    // many: rows are written to the file as they come, so the count is
    // needed first). With `totals`, a row "Totale" after the data. With
    // `protect`, only the editable columns can be changed (no password: it
    // guards against slips, not people).
    Sheet& addTable(const QString& name, const QString& title, const QList<Column>& columns, int rows, bool totals,
                    bool protect = false);
    // A sheet laid out as a printed document: lines above and below its
    // tables, group and total rows, formulas (see XlsxDocument).
    XlsxDocument& addDocument(const QString& name);
    // A sheet of text lines, one to a row (instructions, notes); a line
    // starting with "# " is a heading.
    void addText(const QString& name, const QStringList& lines);

    // Finishes every sheet and puts the file in place.
    void close();

private:
    friend class XlsxDocument;
    struct Workbook;
    class TableSheet;
    std::unique_ptr<Workbook> m_book;
};

} // namespace ostrel
