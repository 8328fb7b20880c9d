#pragma once

#include "core/ordinary/ResidueRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace ostrel {

// One value of a row read from a CSV file or a sheet: its text, and whether
// the sheet stored it as a number (a CSV never does).
struct TableCell {
    QString text;
    bool number = false;
};

// One row of a table with the line it comes from.
struct TableRow {
    int line = 0;
    QList<TableCell> cells;
    // A malformed row: why and the 0-based column (see CsvReader::Record).
    QString problem;
    int problemColumn = -1;
};

// A table to read: the names of its columns and its rows, from a CSV file
// or from a sheet of an XLSX workbook. Refusals of the file itself are
// EInOutError.
class TableInput {
public:
    virtual ~TableInput() = default;
    virtual QStringList header() const = 0;
    virtual int headerLine() const = 0;
    virtual bool next(TableRow& row) = 0;
    // How far reading has gone, for a progress bar: done of total (0 and 0
    // when the input cannot tell).
    virtual qint64 done() const { return 0; }
    virtual qint64 total() const { return 0; }

    // A CSV file (see CsvReader).
    static std::unique_ptr<TableInput> csv(const QString& path);
    // The sheet `sheet` (or the first) of an XLSX workbook; the header is the
    // first row among the first ten that holds every name of `mustHave`
    // (case ignored), so a title may stand above it; lines are the sheet's
    // row numbers.
    static std::unique_ptr<TableInput> xlsx(const QString& path, const QString& sheet, const QStringList& mustHave);
    // By the file's name: ".xlsx" is a workbook, anything else CSV.
    static std::unique_ptr<TableInput> open(const QString& path, const QString& sheet, const QStringList& mustHave);
};

// Where the known columns are in a header: names matched with case and
// blanks around them ignored. Unknown, repeated and missing required
// columns are reported on the header's line.
class ColumnLayout {
public:
    ColumnLayout(const QStringList& header, int headerLine, const QStringList& known, const QStringList& required,
                 QList<LineError>& errors);

    // A known column found once, for the rows' loop: its name and where
    // it is (-1 when the header lacks it).
    struct Ref {
        QString name;
        int index = -1;
    };
    Ref column(const QString& name) const { return {name, m_index.value(name, -1)}; }

    bool has(const QString& name) const { return m_index.contains(name); }
    // The value of a known column in a row (empty when absent or beyond the row).
    TableCell cell(const TableRow& row, const Ref& column) const;
    QString text(const TableRow& row, const Ref& column) const { return cell(row, column).text.trimmed(); }
    // Values under unknown or unnamed columns, and extra values beyond the
    // header, reported for the row; the row's own problem too.
    void checkExtras(const TableRow& row, QList<LineError>& errors) const;
    // The header's name of a 0-based column ("colonna 7" when unnamed).
    QString nameOf(int column) const;

private:
    QStringList m_header;
    QHash<QString, int> m_index;
    QList<int> m_ignored; // unknown columns, already reported
    QList<bool> m_known;  // by column: one of the known ones
};

} // namespace ostrel
