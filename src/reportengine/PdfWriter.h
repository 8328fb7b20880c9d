#pragma once

#include "Pages.h"

#include <QByteArray>
#include <QRawFont>
#include <QSizeF>
#include <QString>
#include <vector>

class QIODevice;

namespace ostrel::layout {

// Writes the pages as they are drawn straight into a PDF: each run of text
// is one string in the font the layout measured (no shaping, the font's own
// widths), the fonts embedded with only the glyphs used and a map back to
// the characters, so that the text can be searched and copied. A page is
// compressed and written when the next one starts; only the fonts wait for
// the end.
class PdfWriter : public Canvas {
public:
    PdfWriter(QIODevice& device, const Fonts& fonts, QSizeF paper, const QString& title);
    ~PdfWriter() override;
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Whether every font of these styles can be embedded so: TrueType
    // outlines, as the system's fonts usually are.
    static bool canWrite(const Fonts& fonts);
    // The document's Subject in its information dictionary; none when empty.
    void setSubject(const QString& subject) { m_subject = subject; }

    void text(qreal x, qreal baseline, QStringView text, int style, qreal scale) override;
    void fill(const QRectF& rect, const QColor& color) override;
    void lines(const QList<QLineF>& lines, const QColor& color, qreal width) override;
    void newPage() override;
    // The last page, the fonts and the cross-reference table.
    void finish();

private:
    struct Face;
    Face& faceOf(int style);
    void endPage();
    int newObject();
    void beginObject(int number);
    void write(const QByteArray& bytes);
    void writeStream(int number, const QByteArray& data, const QByteArray& extra = QByteArray());
    void writeFont(Face& face);
    void setFill(QRgb color);
    void endText();

    QIODevice& m_device;
    const Fonts& m_fonts;
    QSizeF m_paper;
    QString m_title;
    QString m_subject;
    qint64 m_written = 0;
    std::vector<qint64> m_offsets; // per object number, from 1
    int m_pagesObject;
    std::vector<int> m_pageObjects;
    std::vector<std::unique_ptr<Face>> m_faces;
    std::vector<int> m_faceOfStyle;
    QByteArray m_content;
    std::vector<bool> m_facesOnPage;
    QRgb m_fill = 0;
    bool m_fillSet = false;
    bool m_inText = false;
    int m_textFace = -1;
    qreal m_textSize = 0;
    bool m_finished = false;
};

} // namespace ostrel::layout
