/*
 * A fixed-size dialog with three picture buttons: two start an export and one closes the dialog.
 * Each export click builds a WindowFeedback on the stack, wraps the export in a guard, and hands
 * the feedback to a TextExport or DatabaseExport object made just for that click. The feedback
 * turns the export's busy state into a wait cursor, its per-table counts into a window-modal
 * progress dialog, and a request for the parameters into opening the parameters window. The
 * feedback lives only as long as the click handler, so its destructor ends any cursor or dialog
 * the export left behind.
 */
#include "ExportWindow.h"

#include "gui/platform/GuideHelp.h"

#include "core/export/DatabaseExport.h"
#include "core/export/TextExport.h"

#include "core/app/DataModule.h"
#include "core/platform/MessageBoxes.h"
#include "core/platform/OperationFeedback.h"
#include "gui/app/ParametersWindow.h"
#include "gui/platform/Glyphs.h"
#include "gui/platform/WindowFont.h"
#include "gui/platform/WindowPlacement.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>

namespace ostrel {

namespace {

// The message boxes, the hourglass, a progress dialog counting the
// residues, and the parameters window when the session cannot be opened.
class WindowFeedback : public BoxFeedback {
public:
    // The base is built on messages(). parameters may be null, and then showParameters does
    // nothing.
    WindowFeedback(QWidget* window, TfParam* parameters)
        : BoxFeedback(messages()), m_window(window), m_parameters(parameters)
    {
    }
    // Qt's override cursor is a stack. If the export ends or throws while busy, the one cursor
    // pushed here is popped, so the wait cursor does not outlive the click.
    ~WindowFeedback() override
    {
        if (m_busy)
            QApplication::restoreOverrideCursor();
    }

    void setBusy(bool busy) override
    {
        // A second setBusy(true) would push a second wait cursor that one restore could not pop.
        // The early return keeps each set paired with one restore.
        if (busy == m_busy)
            return;
        m_busy = busy;
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
            // Leaving the busy state also closes any progress dialog that is still open.
            m_progress.reset();
        }
    }
    void progress(const QString& table, int done, int total) override
    {
        // The dialog is made on the first report and reused by the reports that follow, until the
        // count of a table is complete.
        if (!m_progress) {
            m_progress = std::make_unique<QProgressDialog>(m_window);
            m_progress->setWindowTitle(QStringLiteral("Esportazione"));
            m_progress->setCancelButton(nullptr);
            // Qt shows the dialog only once the work seems to take longer than 300 ms, so short
            // tables never flash it.
            m_progress->setMinimumDuration(300);
            m_progress->setWindowModality(Qt::WindowModal);
        }
        m_progress->setLabelText(QStringLiteral("%1: residuo %2 di %3").arg(table).arg(done).arg(total));
        // A total of 0 would make a zero maximum. With 0 of 0, the maximum becomes 1, the value 0,
        // and the test below then closes the dialog.
        m_progress->setMaximum(qMax(total, 1));
        // The value is clamped to the maximum, so a report of 12 of 10 shows as 10 of 10.
        m_progress->setValue(qMin(done, qMax(total, 1)));
        // At the end of a table the dialog is destroyed. The next table's first report makes a new
        // one.
        if (done >= total)
            m_progress.reset();
    }
    void showParameters() override
    {
        if (m_parameters)
            m_parameters->exec();
    }

private:
    QWidget* m_window;
    TfParam* m_parameters;
    bool m_busy = false;
    std::unique_ptr<QProgressDialog> m_progress;
};

// An empty caption gives an icon-only button; any other caption is drawn under a 48-pixel glyph.
QToolButton* pictureButton(QWidget* parent, const char* name, Glyph glyph, const QString& caption,
                           const QString& hint, const QRect& rect)
{
    auto* button = new QToolButton(parent);
    button->setIcon(glyphIcon(glyph, 48));
    button->setText(caption);
    button->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
    button->setObjectName(QString::fromLatin1(name));
    button->setIconSize(QSize(48, 48));
    button->setToolTip(hint);
    button->setGeometry(rect);
    return button;
}

} // namespace

TfExport::TfExport(TdTabelle& tables, TfParam& parameters, QString settingsBaseName, QWidget* parent)
    : QDialog(parent), m_tables(tables), m_parameters(parameters),
      m_settingsBaseName(std::move(settingsBaseName))
{
    GuideHelp::setPage(this, QStringLiteral("esportazioni.html#esportazione"));
    setObjectName(QStringLiteral("fExport"));
    setWindowTitle(QStringLiteral("[fExport]"));
    setFont(windowFont(11)); // 8 points
    setFixedSize(506, 126);
    centreOnScreenWhenShown(this);
    QToolButton* file = pictureButton(this, "bbExportFile", Glyph::TextFile, QString(),
                                      QStringLiteral("Esportazione dati verso programma kemo (dovenia)"),
                                      QRect(8, 24, 69, 79));
    QToolButton* quit = pictureButton(this, "bbEsci", Glyph::Exit, QStringLiteral("&Esci"), QString(),
                                      QRect(369, 24, 129, 79));
    QToolButton* db = pictureButton(this, "bbExportDb", Glyph::Database, QStringLiteral("Brenvale"),
                                    QStringLiteral("Esportazione dati verso programma Brenvale (Kestra)"),
                                    QRect(91, 24, 69, 79));
    // The tab order is the export to file, then Esci, then the database export, not the
    // left-to-right order of the buttons (x 8, 91, 369).
    setTabOrder(file, quit);
    setTabOrder(quit, db);
    connect(file, &QToolButton::clicked, this, guard([this] { bbExportFileClick(); }));
    connect(db, &QToolButton::clicked, this, guard([this] { bbExportDbClick(); }));
    connect(quit, &QToolButton::clicked, this, &QDialog::reject);
}

void TfExport::bbExportFileClick()
{
    // The text export gets no parameters window, so showParameters does nothing for it.
    WindowFeedback feedback(this, nullptr);
    // This export receives only the cnOstrel member of the tables.
    TextExport(m_tables.cnOstrel).bbExportFileClick(feedback);
}

void TfExport::bbExportDbClick()
{
    // The database export can ask the feedback to open the parameters window.
    WindowFeedback feedback(this, &m_parameters);
    DatabaseExport(m_tables, m_settingsBaseName).bbExportDbClick(feedback);
}

} // namespace ostrel
