#pragma once

#include <QDialog>
#include <QRectF>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;

namespace ostrel {

class PreparedReport;

// The modal preview of a prepared report: print (the system's dialog),
// page setup, zoom, page navigation, find, export to PDF and RTF. It opens
// maximised at the page's width.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreview(std::shared_ptr<PreparedReport> report, QWidget* parent = nullptr);
    ~ReportPreview() override;

    int currentPage() const { return m_page; }
    double zoom() const { return m_zoom; }
    void showPage(int index);
    void setZoom(double zoom);
    enum class Fit { None, Width, Page };
    // The zoom follows the window: the page's width, or the whole page.
    void setFit(Fit fit);
    // Moves to the first page from the current one on that holds the text,
    // all its matches on the page marked; false when no page holds it.
    bool find(const QString& text);
    // The same, from the page after the current one, round to the first.
    bool findNext();
    // Where the text found is marked on the current page, in points.
    const QList<QRectF>& matches() const { return m_matches; }

    void print();
    void pageSetup();
    void exportPdf();
    void exportRtf();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class PageView;
    bool findFrom(int page);
    void applyFit();
    void showZoom();

    std::shared_ptr<PreparedReport> m_report;
    PageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_pageLabel = nullptr;
    QLineEdit* m_findText = nullptr;
    QComboBox* m_zoomBox = nullptr;
    std::unique_ptr<QPrinter> m_printer; // keeps the page setup for printing
    int m_page = 0;
    double m_zoom = 1.0;
    Fit m_fit = Fit::Width;
    QString m_found;
    QList<QRectF> m_matches;
};

} // namespace ostrel
