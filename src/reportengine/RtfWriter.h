#pragma once

#include "Pages.h"

#include <QByteArray>
#include <QDate>
#include <QPageLayout>
#include <QString>
#include <vector>

class QIODevice;

namespace ostrel {

// Writes a report's items as RTF while they are read: paragraphs with
// their alignment and runs, tables with the columns the layout settled, the
// rows of one unit kept together, and the title, date and "Pagina N di M"
// as page header and footer. Pages break where the report's do, and a table
// is written as one table a page, each starting with its header rows: a
// word processor lays out a table of thousands of rows slowly or not at
// all, and LibreOffice does not repeat header rows (\trhdr) on its own.
class RtfWriter : public layout::Consumer {
public:
    // colors: the backgrounds and borders of every table of the report.
    // pages: where the report's pages start. pageHeader: written into the
    // page header, under the title.
    RtfWriter(QIODevice& device, const layout::Fonts& fonts, layout::ColumnWidths& widths,
              QList<QRgb> colors, QString title, QDate date, QPageLayout layout,
              std::vector<layout::PageStart> pages, const layout::RecordedFlow* pageHeader = nullptr);
    void begin();
    void end();

    void paragraph(const layout::Position& at, const layout::Paragraph& paragraph) override;
    void rule(const layout::Position& at, qreal before, qreal after) override;
    void tableStart(const layout::Position& at, const layout::Table& table) override;
    void rows(const layout::Position& at, const layout::Table& table, const QList<layout::Row>& rows) override;
    void tableEnd(const layout::Position& at, const layout::Table& table) override;
    void keepWithFollowing(const layout::Table& table, const QList<layout::Row>& rows) override;

    static QByteArray escaped(QStringView text);

private:
    // Whether a page starts at this item.
    bool pageStartsAt(const layout::Position& at);
    void writeHeader(const layout::Table& table);
    void writeRow(const layout::Table& table, const layout::Row& row, bool header, bool keepWithNext);
    void writeRuns(const layout::Paragraph& p, qreal scale);
    QByteArray fontSize(int style, qreal scale) const;
    int colorIndex(QRgb color);
    int fontIndex(const QString& family);
    void flush();

    QIODevice& m_device;
    const layout::Fonts& m_fonts;
    layout::ColumnWidths& m_widths;
    QString m_title;
    QDate m_date;
    QPageLayout m_layout;
    std::vector<layout::PageStart> m_pages;
    size_t m_nextPage = 1;
    const layout::RecordedFlow* m_pageHeader;
    QByteArray m_out;
    // The open table's header rows wait for its first rows, so that a page
    // that starts there takes them.
    bool m_headerOwed = false;
    int m_keepRows = 0; // rows still to keep with the ones after them
    QList<QRgb> m_colors;
    QStringList m_families;
};

} // namespace ostrel
