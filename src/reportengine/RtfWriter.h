#pragma once

#include "Pages.h"

#include <QByteArray>
#include <QDate>
#include <QPageLayout>
#include <QString>

class QIODevice;

namespace ostrel {

// Writes a report's items as RTF while they are read: paragraphs with
// their alignment and runs, tables with the columns the layout settled,
// their header rows repeated on every page (\trhdr), the rows of one unit
// kept together, and the title, date and "Pagina N di M" as page header and
// footer. Pagination is left to the word processor.
class RtfWriter : public layout::Consumer {
public:
    // colors: the backgrounds and borders of every table of the report.
    // pageHeader: written into the page header, under the title.
    RtfWriter(QIODevice& device, const layout::Fonts& fonts, layout::ColumnWidths& widths,
              QList<QRgb> colors, QString title, QDate date, QPageLayout layout,
              const layout::RecordedFlow* pageHeader = nullptr);
    void begin();
    void end();

    void paragraph(const layout::Position& at, const layout::Paragraph& paragraph) override;
    void rule(const layout::Position& at, qreal before, qreal after) override;
    void tableStart(const layout::Position& at, const layout::Table& table) override;
    void rows(const layout::Position& at, const layout::Table& table, const QList<layout::Row>& rows) override;
    void tableEnd(const layout::Position& at, const layout::Table& table) override;

    static QByteArray escaped(QStringView text);

private:
    void writeRow(const layout::Table& table, const layout::Row& row, bool header, bool keepWithNext);
    void writeRuns(const layout::Paragraph& p, qreal scale);
    int colorIndex(QRgb color);
    int fontIndex(const QString& family);
    void flush();

    QIODevice& m_device;
    const layout::Fonts& m_fonts;
    layout::ColumnWidths& m_widths;
    QString m_title;
    QDate m_date;
    QPageLayout m_layout;
    const layout::RecordedFlow* m_pageHeader;
    QByteArray m_out;
    bool m_firstBlock = true;
    QList<QRgb> m_colors;
    QStringList m_families;
};

} // namespace ostrel
