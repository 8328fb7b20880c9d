/*
 * Shows a prepared report one page at a time in a scroll area, painted by the report at the chosen
 * zoom, with a toolbar for printing, page setup, exports, zoom, page moves and find. The dialog
 * holds the state: the current page, the zoom, the fit mode, the text found and its rectangles on
 * the page. The inner PageView reads that state at each paint. showPage, setZoom and applyFit
 * change it and then resize or repaint the view, and resizeEvent reapplies a fit so it follows the
 * window. Printing, exporting and searching run under a ReportProgressDialog.
 */
#include "ReportPreview.h"

#include "gui/platform/GuideHelp.h"

#include "Glyphs.h"
#include "ReportProgressDialog.h"
#include "core/platform/Errors.h"
#include "core/platform/MessageBoxes.h"
#include "reportengine/Report.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Pixels a point at 100 %: 96 pixels an inch on screen.
constexpr double kScreen = 96.0 / 72.0;
// These bounds hold for the zoom buttons, typed percentages and fits alike: from 25 % to 400 %.
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 4.0;
// Translucent yellow, alpha 110 of 255, so the text under a match stays readable.
const QColor kMatch(255, 214, 0, 110);

} // namespace

// One page, painted by the report itself at the preview's zoom, with the
// text found marked.
class ReportPreview::PageView : public QWidget {
public:
    explicit PageView(ReportPreview& preview) : m_preview(preview) {}
    void updateSize()
    {
        // The widget's size is the page in points times the zoom times 96/72: an A4 page 595
        // points wide is 793 pixels at 100 % and 396 at 50 %.
        const QSizeF points = m_preview.m_report->pageLayout().fullRect(QPageLayout::Point).size();
        const double scale = m_preview.m_zoom * kScreen;
        setFixedSize(int(points.width() * scale), int(points.height() * scale));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        // With this scale the report paints in points, and the match rectangles, also in points,
        // land on the same spots.
        painter.scale(m_preview.m_zoom * kScreen, m_preview.m_zoom * kScreen);
        try {
            m_preview.m_report->paintPage(painter, m_preview.m_page);
        } catch (const Error& e) {
            // Not a box from inside a paint: the page says it.
            painter.drawText(QRectF(20, 20, 500, 200), Qt::TextWordWrap, e.message());
        }
        // The matches are filled after the page so they lie over its text.
        for (const QRectF& match : m_preview.m_matches)
            painter.fillRect(match, kMatch);
    }

private:
    ReportPreview& m_preview;
};

ReportPreview::ReportPreview(std::shared_ptr<PreparedReport> report, QWidget* parent)
    : QDialog(parent), m_report(std::move(report)), m_printer(std::make_unique<QPrinter>())
{
    GuideHelp::setPage(this, QStringLiteral("stampe.html#anteprima"));
    // The printer starts from the report's page layout; page setup later changes only the
    // printer's copy, not the preview.
    m_printer->setPageLayout(m_report->pageLayout());
    setObjectName(QStringLiteral("frxPreview"));
    setWindowTitle(QStringLiteral("Anteprima - ") + m_report->title());
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    // add creates an iconed action, connects its slot through guard, and returns the action so the
    // find field can trigger it.
    auto add = [&](Glyph glyph, const QString& text, auto slot) {
        QAction* action = bar->addAction(glyphIcon(glyph, 24), text);
        connect(action, &QAction::triggered, this, guard(slot));
        return action;
    };
    add(Glyph::Print, QStringLiteral("Stampa"), [this] { print(); });
    add(Glyph::Edit, QStringLiteral("Imposta pagina"), [this] { pageSetup(); });
    add(Glyph::Export, QStringLiteral("Esporta PDF"), [this] { exportPdf(); });
    add(Glyph::TextFile, QStringLiteral("Esporta RTF"), [this] { exportRtf(); });
    bar->addSeparator();
    // Each step divides or multiplies by 1.25, and setZoom clamps the result: three steps down
    // from 100 % give 51 %.
    bar->addAction(QStringLiteral("Zoom -"), this, [this] { setZoom(m_zoom / 1.25); });
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("zoom"));
    m_zoomBox->setEditable(true);
    // A typed value is applied but not added to the list.
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    m_zoomBox->addItems({QStringLiteral("Larghezza pagina"), QStringLiteral("Pagina intera"), QStringLiteral("50 %"),
                         QStringLiteral("75 %"), QStringLiteral("100 %"), QStringLiteral("125 %"),
                         QStringLiteral("150 %"), QStringLiteral("200 %"), QStringLiteral("400 %")});
    m_zoomBox->setMinimumContentsLength(14);
    // Text maps to a fit mode or a percentage: "150 %" and "150" both give 1.5. Text that reads as
    // no positive number only rewrites the box with the current zoom.
    auto chooseZoom = [this](const QString& text) {
        if (text == u"Larghezza pagina")
            setFit(Fit::Width);
        else if (text == u"Pagina intera")
            setFit(Fit::Page);
        else if (const double percent = QString(text).remove(u'%').trimmed().toDouble(); percent > 0)
            setZoom(percent / 100);
        else
            showZoom();
    };
    connect(m_zoomBox, &QComboBox::textActivated, this, chooseZoom);
    bar->addWidget(m_zoomBox);
    bar->addAction(QStringLiteral("Zoom +"), this, [this] { setZoom(m_zoom * 1.25); });
    bar->addSeparator();
    add(Glyph::First, QStringLiteral("Prima pagina"), [this] { showPage(0); });
    add(Glyph::Prior, QStringLiteral("Pagina precedente"), [this] { showPage(m_page - 1); });
    m_pageLabel = new QLabel(this);
    bar->addWidget(m_pageLabel);
    add(Glyph::Next, QStringLiteral("Pagina successiva"), [this] { showPage(m_page + 1); });
    add(Glyph::Last, QStringLiteral("Ultima pagina"), [this] { showPage(m_report->pageCount() - 1); });
    bar->addSeparator();
    m_findText = new QLineEdit(this);
    m_findText->setObjectName(QStringLiteral("findText"));
    m_findText->setPlaceholderText(QStringLiteral("Testo da cercare"));
    m_findText->setMaximumWidth(220);
    bar->addWidget(m_findText);
    // A message appears only when a search fails; a success just moves to the page.
    auto notFound = [this](bool found) {
        if (!found)
            messages().information(QStringLiteral("Testo non trovato: ") + m_findText->text());
    };
    QAction* findAction = add(Glyph::Search, QStringLiteral("Trova"), [=, this] { notFound(find(m_findText->text())); });
    QAction* nextAction = bar->addAction(QStringLiteral("Trova successivo"));
    connect(nextAction, &QAction::triggered, this, guard([=, this] { notFound(findNext()); }));
    nextAction->setShortcut(QKeySequence::FindNext);
    // Return in the field runs Trova, a fresh search from the current page.
    connect(m_findText, &QLineEdit::returnPressed, findAction, &QAction::trigger);
    bar->addSeparator();
    add(Glyph::Close, QStringLiteral("Chiudi"), [this] { accept(); });

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PageView(*this);
    m_scroll->setWidget(m_view);
    layout->addWidget(m_scroll);
    // The view is sized at the starting zoom of 1.0. m_fit starts as Width, so the first resize
    // replaces that zoom with the width fit.
    m_view->updateSize();
    showZoom();
    showPage(0);
    // Last: on Windows this creates the window, maximised, and resizes it at
    // once, which lays the page out in the scroll area.
    setWindowState(Qt::WindowMaximized);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::showPage(int index)
{
    const int count = m_report->pageCount();
    // The index is clamped to existing pages, so Previous on the first page and Next on the last
    // stay put. With no pages the index is 0 and the label reads "0 di 0".
    m_page = std::clamp(index, 0, qMax(0, count - 1));
    m_pageLabel->setText(QStringLiteral(" Pagina %1 di %2 ").arg(count ? m_page + 1 : 0).arg(count));
    // Matches are recomputed for each page shown, so moving by the buttons still marks the last
    // text found.
    m_matches = m_found.isEmpty() ? QList<QRectF>() : m_report->findOnPage(m_page, m_found);
    if (!m_matches.isEmpty()) {
        // The first match's centre, in points, is taken to widget pixels with the paint's scale,
        // then scrolled into view with margins of 50 and 80 pixels.
        const QPointF at = m_matches.first().center() * m_zoom * kScreen;
        m_scroll->ensureVisible(int(at.x()), int(at.y()), 50, 80);
    }
    m_view->update();
}

void ReportPreview::setZoom(double zoom)
{
    // An explicit zoom drops any fit, so a later resize does not override it.
    m_fit = Fit::None;
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    m_view->updateSize();
    showZoom();
}

void ReportPreview::setFit(Fit fit)
{
    m_fit = fit;
    applyFit();
}

void ReportPreview::applyFit()
{
    // Also returns for calls made before the scroll area exists.
    if (m_fit == Fit::None || !m_scroll)
        return;
    const QSizeF page = m_report->pageLayout().fullRect(QPageLayout::Point).size() * kScreen;
    // Room for the scroll bar, so that fitting the width does not need one.
    const QSize room = m_scroll->viewport()->size() - QSize(m_scroll->verticalScrollBar()->sizeHint().width() + 8, 8);
    // For example, a 1000-pixel viewport with a 17-pixel scroll bar leaves 975. Against an A4 page
    // 793.3 pixels wide, that gives a zoom of about 1.229, shown as 123 %.
    double zoom = room.width() / page.width();
    // A whole-page fit takes the smaller ratio, so the height fits too.
    if (m_fit == Fit::Page)
        zoom = std::min(zoom, room.height() / page.height());
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    m_view->updateSize();
    showZoom();
}

void ReportPreview::showZoom()
{
    m_zoomBox->setEditText(QStringLiteral("%1 %").arg(qRound(m_zoom * 100)));
}

void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The base handler runs first, so the viewport already has its new size when the fit is
    // computed.
    applyFit();
}

bool ReportPreview::findFrom(int start)
{
    // One progress dialog serves both passes of the search.
    ReportProgressDialog progress(this);
    int page = m_report->findPage(m_found, start, &progress);
    // A search from a later page that finds nothing wraps once to the first page. A start at 0
    // already covered every page, so it is not repeated.
    if (page < 0 && start > 0)
        page = m_report->findPage(m_found, 0, &progress);
    if (page < 0) {
        // Nothing found: the old marks go, so no stale highlight stays on the page.
        m_matches.clear();
        m_view->update();
        return false;
    }
    showPage(page);
    return true;
}

bool ReportPreview::find(const QString& text)
{
    m_findText->setText(text);
    // The text is stored even when empty, so later page moves mark nothing.
    m_found = text;
    if (text.isEmpty())
        return false;
    return findFrom(m_page);
}

bool ReportPreview::findNext()
{
    // If the text was edited since the last search, it is a new search from the current page
    // rather than the next one.
    if (m_findText->text() != m_found)
        return find(m_findText->text());
    if (m_found.isEmpty())
        return false;
    // After the last page, the search starts again at page 0.
    return findFrom(m_page + 1 < m_report->pageCount() ? m_page + 1 : 0);
}

void ReportPreview::print()
{
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The printer's page numbers start at 1, with 0 meaning no range. They become 0-based indexes,
    // and "to" is passed as -1 when no range is set.
    const int from = m_printer->fromPage() > 0 ? m_printer->fromPage() - 1 : 0;
    const int to = m_printer->toPage() > 0 ? m_printer->toPage() - 1 : -1;
    ReportProgressDialog progress(this);
    m_report->paintAll(*m_printer, from, to, &progress);
}

void ReportPreview::pageSetup()
{
    QPageSetupDialog dialog(m_printer.get(), this);
    dialog.exec();
}

void ReportPreview::exportPdf()
{
    // The report suggests a file name with the extension given.
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Esporta in PDF"), m_report->fileName(QStringLiteral("pdf")),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    ReportProgressDialog progress(this);
    m_report->writePdf(file, &progress);
}

void ReportPreview::exportRtf()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Esporta in RTF"), m_report->fileName(QStringLiteral("rtf")),
                                                      QStringLiteral("RTF (*.rtf)"));
    if (file.isEmpty())
        return;
    ReportProgressDialog progress(this);
    m_report->writeRtf(file, &progress);
}

} // namespace ostrel
