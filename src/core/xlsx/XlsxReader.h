#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace ostrel {

// Reads the cells of one sheet of an XLSX workbook, row by row, as written
// by this program or saved again by a spreadsheet program: shared strings,
// inline strings, formulas' cached values, numbers stored as numbers or as
// text, rows and cells left out when empty. A date is the number it is
// stored as; numberFormat() tells how its style shows it.
//
// The file is held in memory (at most kMaxFileBytes) and each part of it is
// read while it is inflated, at most kMaxPartBytes of it. Refusals are
// EInOutError naming the file.
class XlsxReader {
public:
    static constexpr qint64 kMaxFileBytes = qint64(256) << 20;
    static constexpr qint64 kMaxPartBytes = qint64(1) << 30;

    struct Cell {
        enum class Type { Text, Number, Boolean, Error };
        // 0-based column (A = 0).
        int column = 0;
        Type type = Type::Text;
        // The text, or the number as stored ("1234.5", "1E-3"), "1"/"0"
        // for a boolean, the error's code ("#N/A").
        QString text;
        // The formula without "=" when the value is one's result (empty in
        // the cells a shared formula reaches).
        QString formula;
        // The index of the cell's style (0 when it has none).
        int style = 0;
    };
    struct Row {
        // The sheet's row number, from 1.
        int number = 0;
        // Non-empty cells, by column.
        QList<Cell> cells;
        // The cell of a column, or nullptr when it is empty.
        const Cell* cell(int column) const;
    };

    // Opens the workbook and reads its sheet list and shared strings.
    explicit XlsxReader(const QString& path);
    ~XlsxReader();

    const QString& path() const { return m_path; }
    QStringList sheetNames() const;
    // Chooses the sheet to read, by name (case ignored), or the first one
    // when `name` is empty or, with `fallBackToFirst`, not found.
    void openSheet(const QString& name = QString(), bool fallBackToFirst = false);
    // The sheet's next row with at least one cell; false after the last.
    bool nextRow(Row& row);

    // The number format of a cell's style: its code ("#,##0.00",
    // "dd/mm/yyyy"), or "General" (also for an unknown style).
    QString numberFormat(int style);

    // The bytes of a part of the workbook ("xl/styles.xml"), at most 64 MB;
    // empty when there is no such part.
    QByteArray part(const QString& name);

    // "A" -> 0, "AB" -> 27; -1 when not a column's letters.
    static int columnIndex(QStringView letters);
    // "Il file 'X' non è un file XLSX valido: <why>."
    static QString refusal(const QString& path, const QString& why);

private:
    struct Zip;
    struct Part;
    QByteArray readWholePart(const QString& name, bool required);

    QString m_path;
    std::unique_ptr<Zip> m_zip;
    struct Sheet {
        QString name;
        QString part;
    };
    QList<Sheet> m_sheets;
    QStringList m_sharedStrings;
    QStringList m_styleFormats; // by style index, read on first use
    bool m_stylesRead = false;
    std::unique_ptr<Part> m_sheet;
    int m_lastRow = 0;
};

} // namespace ostrel
