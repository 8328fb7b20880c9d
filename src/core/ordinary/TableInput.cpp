/*
 * Puts a CSV file and an XLSX sheet behind one row interface, where each row is a list of cells
 * with its source line and any malformation, and maps a header's names to column positions so
 * callers can read cells by name. TableInput::open picks the reader by the file's extension. The
 * caller then builds a ColumnLayout from header() and headerLine(), which collects the header's
 * errors. For each row from next(), the caller reads known columns through cell or text and passes
 * the rest to checkExtras. Each cell keeps its 0-based column position, and empty cells fill the
 * gaps a sheet leaves.
 */
#include "TableInput.h"

#include "core/platform/CsvReader.h"
#include "core/platform/Errors.h"
#include "core/xlsx/XlsxReader.h"

#include <QSet>

namespace ostrel {

namespace {

class CsvInput : public TableInput {
public:
    explicit CsvInput(const QString& path) : m_reader(path) {}
    QStringList header() const override { return m_reader.header(); }
    int headerLine() const override { return 1; }
    bool next(TableRow& row) override
    {
        if (!m_reader.next(m_record))
            return false;
        row.line = m_record.line;
        row.cells.clear();
        // Every CSV field becomes a text cell, never a number, and the record's malformation is
        // handed on with its column.
        for (const QString& f : std::as_const(m_record.fields))
            row.cells.append({f, false});
        row.problem = m_record.problem;
        row.problemColumn = m_record.problemField;
        return true;
    }
    qint64 done() const override { return m_reader.position(); }
    qint64 total() const override { return m_reader.size(); }

private:
    CsvReader m_reader;
    CsvReader::Record m_record;
};

class XlsxInput : public TableInput {
public:
    XlsxInput(const QString& path, const QString& sheet, const QStringList& mustHave) : m_reader(path)
    {
        m_reader.openSheet(sheet, true);
        XlsxReader::Row row;
        for (int seen = 0; seen < 10 && m_reader.nextRow(row); ++seen) {
            QStringList names;
            for (const XlsxReader::Cell& c : std::as_const(row.cells)) {
                // Sheet cells are sparse, so empty names fill the gap and each name sits at its
                // cell's column: a lone cell in column 2 gives the names "", "" and its text.
                while (names.size() < c.column)
                    names.append(QString());
                names.append(c.text.trimmed());
            }
            QSet<QString> lower;
            for (const QString& n : std::as_const(names))
                lower.insert(n.toLower());
            bool all = true;
            for (const QString& n : mustHave)
                all = all && lower.contains(n.toLower());
            if (all) {
                m_header = names;
                m_headerLine = row.number;
                return;
            }
        }
        throw EInOutError(XlsxReader::refusal(
            path, QStringLiteral("nelle prime dieci righe del foglio non c'è la riga dei nomi delle colonne (%1)")
                      .arg(mustHave.join(QStringLiteral(", ")))));
    }
    QStringList header() const override { return m_header; }
    int headerLine() const override { return m_headerLine; }
    bool next(TableRow& row) override
    {
        XlsxReader::Row r;
        if (!m_reader.nextRow(r))
            return false;
        row.line = r.number;
        row.cells.clear();
        row.problem.clear();
        row.problemColumn = -1;
        for (const XlsxReader::Cell& c : std::as_const(r.cells)) {
            // The same padding as for the header, so that row.cells[i] lines up with header column
            // i.
            while (row.cells.size() < c.column)
                row.cells.append(TableCell());
            // Only the first error cell of the row becomes its problem; that cell is still kept
            // with its text.
            if (c.type == XlsxReader::Cell::Type::Error && row.problem.isEmpty()) {
                row.problem = QStringLiteral("la cella contiene l'errore %1 del foglio di calcolo").arg(c.text);
                row.problemColumn = c.column;
            }
            row.cells.append({c.text, c.type == XlsxReader::Cell::Type::Number});
        }
        return true;
    }

private:
    XlsxReader m_reader;
    QStringList m_header;
    int m_headerLine = 1;
};

QString normal(const QString& name)
{
    // Every header name is compared in this form, so the known and required lists must already be
    // lower-case and trimmed to match.
    return name.trimmed().toLower();
}

} // namespace

std::unique_ptr<TableInput> TableInput::csv(const QString& path)
{
    return std::make_unique<CsvInput>(path);
}

std::unique_ptr<TableInput> TableInput::xlsx(const QString& path, const QString& sheet, const QStringList& mustHave)
{
    return std::make_unique<XlsxInput>(path, sheet, mustHave);
}

std::unique_ptr<TableInput> TableInput::open(const QString& path, const QString& sheet, const QStringList& mustHave)
{
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return xlsx(path, sheet, mustHave);
    return csv(path);
}

ColumnLayout::ColumnLayout(const QStringList& header, int headerLine, const QStringList& known,
                           const QStringList& required, QList<LineError>& errors)
    : m_header(header)
{
    for (int c = 0; c < header.size(); ++c) {
        const QString name = normal(header[c]);
        // Unnamed columns are neither known nor reported here; checkExtras reports a value under
        // one, row by row.
        if (name.isEmpty())
            continue;
        if (!known.contains(name)) {
            errors.append({headerLine, header[c].trimmed(),
                           QStringLiteral("colonna sconosciuta (le colonne sono: %1)").arg(known.join(QStringLiteral(", ")))});
            m_ignored.append(c);
            continue;
        }
        // For a repeated column the first occurrence keeps the index; later ones are reported once
        // here and then ignored in the rows.
        if (m_index.contains(name)) {
            errors.append({headerLine, name, QStringLiteral("la colonna è ripetuta")});
            m_ignored.append(c);
            continue;
        }
        m_index.insert(name, c);
    }
    // m_known marks the positions of matched columns; checkExtras leaves their values to the
    // callers.
    m_known.fill(false, header.size());
    for (const int c : std::as_const(m_index))
        m_known[c] = true;
    for (const QString& name : required)
        if (!m_index.contains(name))
            errors.append({headerLine, name, QStringLiteral("manca la colonna, che è obbligatoria")});
}

TableCell ColumnLayout::cell(const TableRow& row, const Ref& column) const
{
    // A missing column (index -1) or a row shorter than the header yields an empty cell that is
    // not a number.
    if (column.index < 0 || column.index >= row.cells.size())
        return TableCell();
    return row.cells[column.index];
}

QString ColumnLayout::nameOf(int column) const
{
    if (column >= 0 && column < m_header.size() && !m_header[column].trimmed().isEmpty())
        return normal(m_header[column]);
    // Positions are 0-based but are shown 1-based, so an unnamed column 6 reads "colonna 7".
    return QStringLiteral("colonna %1").arg(column + 1);
}

void ColumnLayout::checkExtras(const TableRow& row, QList<LineError>& errors) const
{
    // The row's own malformation is reported first, under the column where it was found.
    if (!row.problem.isEmpty())
        errors.append({row.line, nameOf(row.problemColumn), row.problem});
    for (int c = 0; c < row.cells.size(); ++c) {
        // A known column's value is checked where it is read.
        if (c < m_known.size() && m_known[c])
            continue;
        // Blank values pass, and so do values under unknown columns, which were already reported
        // on the header line.
        if (row.cells[c].text.trimmed().isEmpty() || m_ignored.contains(c))
            continue;
        if (c >= m_header.size())
            errors.append({row.line, nameOf(c),
                           QStringLiteral("c'è un valore oltre le %1 colonne dell'intestazione")
                               .arg(m_header.size())});
        else if (m_header[c].trimmed().isEmpty())
            errors.append({row.line, nameOf(c), QStringLiteral("c'è un valore in una colonna senza nome")});
        else
            continue;
        return; // one such report a row is enough
    }
}

} // namespace ostrel
