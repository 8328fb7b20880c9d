/*
 * Builds a modal editor for a report template, with the text on the left and a picture of the
 * first prepared page on the right. Each edit restarts a half-second single-shot timer, so
 * refresh() runs only once typing pauses. refresh() prepares the report from the editor's text and
 * paints page one into a pixmap. It then puts the report's previous template text back, so only
 * Salva changes the report.
 */
#include "ReportDesigner.h"

#include "gui/platform/GuideHelp.h"

#include "core/platform/Errors.h"
#include "core/platform/MessageBoxes.h"
#include "reportengine/Report.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace ostrel {

ReportDesigner::ReportDesigner(Report& report, QWidget* parent)
    : QDialog(parent), m_report(report), m_editor(new QPlainTextEdit), m_preview(new QLabel),
      m_timer(new QTimer(this))
{
    GuideHelp::setPage(this, QStringLiteral("stampe.html#modelli"));
    setObjectName(QStringLiteral("frxDesigner"));
    setWindowTitle(QStringLiteral("Modello - ") + (report.fileName().isEmpty() ? QStringLiteral("nuovo")
                                                                               : report.fileName()));
    auto* layout = new QVBoxLayout(this);
    auto* split = new QHBoxLayout;
    m_editor->setPlainText(report.templateText());
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    split->addWidget(m_editor, 1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(m_preview);
    scroll->setWidgetResizable(false);
    split->addWidget(scroll, 1);
    layout->addLayout(split);
    auto* save = new QPushButton(QStringLiteral("&Salva"));
    auto* close = new QPushButton(QStringLiteral("&Chiudi"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    m_timer->setSingleShot(true);
    m_timer->setInterval(500);
    // The preview is rebuilt only after 500 ms with no further change, because each textChanged
    // below restarts the timer.
    connect(m_timer, &QTimer::timeout, this, guard([this] { refresh(); }));
    // qOverload picks the argument-less start(), which uses the 500 ms interval set above.
    connect(m_editor, &QPlainTextEdit::textChanged, m_timer, qOverload<>(&QTimer::start));
    connect(save, &QPushButton::clicked, this, guard([this] {
                QString file = m_report.fileName();
                // A report with no file name yet asks for one; cancelling that dialog leaves file
                // empty, and nothing is saved.
                if (file.isEmpty())
                    file = QFileDialog::getSaveFileName(this, QStringLiteral("Salva il modello"), QString(),
                                                        QStringLiteral("Modelli (*.html)"));
                if (!file.isEmpty()) {
                    m_report.setTemplateText(m_editor->toPlainText());
                    m_report.saveToFile(file);
                }
            }));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The first preview is built here, before any edit.
    refresh();
    // Last: on Windows this creates the window and sizes it at once.
    setWindowState(Qt::WindowMaximized);
}

void ReportDesigner::refresh()
{
    // The editor's text is swapped in only for preparing. The held text is restored at the end,
    // after success or an Error alike, so an unsaved edit never stays in the report.
    const QString saved = m_report.templateText();
    m_report.setTemplateText(m_editor->toPlainText());
    try {
        const auto prepared = m_report.prepare();
        const QSizeF points = prepared->pageLayout().fullRect(QPageLayout::Point).size();
        // The page size in points is scaled to 96 pixels an inch: an A4 page of 595 × 842 points
        // gives a 793 × 1122 pixmap.
        QPixmap page(int(points.width() * 96 / 72), int(points.height() * 96 / 72));
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.scale(96.0 / 72.0, 96.0 / 72.0);
        // A report with no pages leaves the pixmap plain white.
        if (prepared->pageCount() > 0)
            prepared->paintPage(painter, 0);
        painter.end();
        m_preview->setPixmap(page);
        m_preview->resize(page.size());
    } catch (const Error& e) {
        // A template that fails to prepare shows the error's message in place of the page.
        // adjustSize fits the label to the text, because the scroll area does not resize its
        // widget.
        m_preview->setText(e.message());
        m_preview->adjustSize();
    }
    m_report.setTemplateText(saved);
}

} // namespace ostrel
