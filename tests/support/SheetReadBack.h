#pragma once

#include "core/xlsx/XlsxReader.h"

#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cmath>
#include <stdexcept>

namespace ostrel {

// The report sheets read back as a user's spreadsheet program would show
// them: cells by row and column, number formats, and the formulas worked
// out again from the cells, to compare with the values they carry.
inline qint64 cents(double v)
{
    return std::llround(v * 100.0);
}

// A sheet read back whole: cells by row and column (both from 0).
struct Sheet {
    QMap<int, QMap<int, XlsxReader::Cell>> rows;
    QStringList formats; // number format by style, as far as used
    QByteArray xml;
    QByteArray workbook;

    // The first sheet, or the one named.
    explicit Sheet(const QString& path, const QString& name = QString())
    {
        XlsxReader reader(path);
        if (!name.isEmpty())
            reader.openSheet(name);
        XlsxReader::Row row;
        while (reader.nextRow(row))
            for (const XlsxReader::Cell& c : std::as_const(row.cells))
                rows[row.number - 1][c.column] = c;
        for (int s = 0; s < 64; ++s)
            formats.append(reader.numberFormat(s));
        xml = reader.part(QStringLiteral("xl/worksheets/sheet1.xml"));
        workbook = reader.part(QStringLiteral("xl/workbook.xml"));
    }
    const XlsxReader::Cell* cell(int row, int column) const
    {
        const auto r = rows.constFind(row);
        if (r == rows.cend())
            return nullptr;
        const auto c = r->constFind(column);
        return c == r->cend() ? nullptr : &*c;
    }
    QString text(int row, int column) const
    {
        const XlsxReader::Cell* c = cell(row, column);
        return c ? c->text : QString();
    }
    bool isNumber(int row, int column) const
    {
        const XlsxReader::Cell* c = cell(row, column);
        return c && c->type == XlsxReader::Cell::Type::Number;
    }
    // An amount cell in cents; -1 marks an empty cell.
    qint64 amount(int row, int column) const
    {
        const XlsxReader::Cell* c = cell(row, column);
        return c ? cents(c->text.toDouble()) : -1;
    }
    QString format(int row, int column) const
    {
        const XlsxReader::Cell* c = cell(row, column);
        return c ? formats.value(c->style) : QString();
    }
    // The row whose first cells read as given, from `from` on; -1 when none.
    int find(int column, const QString& text, int from = 0) const
    {
        for (auto it = rows.lowerBound(from); it != rows.cend(); ++it)
            if (it->contains(column) && it->value(column).text == text)
                return it.key();
        return -1;
    }
    int findStarting(int column, const QString& prefix, int from = 0) const
    {
        for (auto it = rows.lowerBound(from); it != rows.cend(); ++it)
            if (it->contains(column) && it->value(column).text.startsWith(prefix))
                return it.key();
        return -1;
    }
    // The column of the first cell that reads `title`; -1 when none.
    int column(const QString& title) const
    {
        for (const auto& r : rows)
            for (const XlsxReader::Cell& c : r)
                if (c.text == title)
                    return c.column;
        return -1;
    }
    QStringList header(int row) const
    {
        QStringList out;
        for (const XlsxReader::Cell& c : rows.value(row))
            out.append(c.text);
        return out;
    }
};

// The formulas the report sheets write, worked out from the cells read
// back: SUM, SUMIFS with a text criterion, MAX, + and - of cells.
class Formula {
public:
    Formula(const Sheet& sheet, const QString& text) : m_sheet(sheet), m_text(text) {}
    double value()
    {
        const double v = expression();
        if (m_at != m_text.size())
            throw std::runtime_error(("unread formula: " + m_text).toStdString());
        return v;
    }

private:
    static std::pair<int, int> reference(const QString& ref)
    {
        static const QRegularExpression re(QStringLiteral("^\\$?([A-Z]+)\\$?(\\d+)$"));
        const auto m = re.match(ref);
        if (!m.hasMatch())
            throw std::runtime_error(("bad reference: " + ref).toStdString());
        return {m.captured(2).toInt() - 1, XlsxReader::columnIndex(m.captured(1))};
    }
    // The cells of a range, row by row.
    QList<std::pair<int, int>> range(const QString& text) const
    {
        const QStringList ends = text.split(u':');
        const auto [r1, c1] = reference(ends.first());
        const auto [r2, c2] = reference(ends.last());
        QList<std::pair<int, int>> cells;
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c)
                cells.append({r, c});
        return cells;
    }
    QString token()
    {
        const qsizetype start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == u'"') {
            const qsizetype end = m_text.indexOf(u'"', m_at + 1);
            m_at = end + 1;
            return m_text.mid(start, end + 1 - start);
        }
        while (m_at < m_text.size() && (m_text[m_at].isLetterOrNumber() || m_text[m_at] == u'$' ||
                                        m_text[m_at] == u':' || m_text[m_at] == u'.'))
            ++m_at;
        return m_text.mid(start, m_at - start);
    }
    void expect(QChar c)
    {
        if (m_at >= m_text.size() || m_text[m_at] != c)
            throw std::runtime_error(("expected " + QString(c) + " in " + m_text).toStdString());
        ++m_at;
    }
    double numberAt(int row, int column) const { return m_sheet.text(row, column).toDouble(); }
    double term()
    {
        if (m_text[m_at] == u'-') {
            ++m_at;
            return -term();
        }
        const QString name = token();
        if (m_at < m_text.size() && m_text[m_at] == u'(') {
            ++m_at;
            double v = 0;
            if (name == u"SUM") {
                for (const auto& [r, c] : range(token()))
                    v += numberAt(r, c);
            } else if (name == u"SUMIFS") {
                const auto sums = range(token());
                expect(u',');
                const auto keys = range(token());
                expect(u',');
                // A text criterion in quotes, or a number.
                QString criterion = token();
                if (criterion.startsWith(u'"'))
                    criterion = criterion.mid(1).chopped(1);
                for (qsizetype i = 0; i < sums.size(); ++i)
                    if (m_sheet.text(keys[i].first, keys[i].second).compare(criterion, Qt::CaseInsensitive) == 0)
                        v += numberAt(sums[i].first, sums[i].second);
            } else if (name == u"MAX") {
                v = expression();
                while (m_at < m_text.size() && m_text[m_at] == u',') {
                    ++m_at;
                    v = std::max(v, expression());
                }
            } else {
                throw std::runtime_error(("unknown function " + name).toStdString());
            }
            expect(u')');
            return v;
        }
        if (!name.isEmpty() && name[0].isDigit())
            return name.toDouble();
        const auto [r, c] = reference(name);
        return numberAt(r, c);
    }
    double expression()
    {
        double v = term();
        while (m_at < m_text.size() && (m_text[m_at] == u'+' || m_text[m_at] == u'-')) {
            const bool minus = m_text[m_at++] == u'-';
            v += minus ? -term() : term();
        }
        return v;
    }

    const Sheet& m_sheet;
    QString m_text;
    qsizetype m_at = 0;
};

// Every formula of a sheet carries the value it works out (to the cent);
// returns how many there are.
inline int checkFormulas(const Sheet& sheet)
{
    int count = 0;
    for (auto r = sheet.rows.cbegin(); r != sheet.rows.cend(); ++r)
        for (const XlsxReader::Cell& c : *r) {
            if (c.formula.isEmpty())
                continue;
            ++count;
            const double computed = Formula(sheet, c.formula).value();
            if (cents(computed) != cents(c.text.toDouble()))
                qWarning("row %d: %s = %s, cached %s", r.key() + 1, qPrintable(c.formula),
                         qPrintable(QString::number(computed, 'f', 2)), qPrintable(c.text));
            if (cents(computed) != cents(c.text.toDouble()))
                return -1;
        }
    return count;
}

} // namespace ostrel
