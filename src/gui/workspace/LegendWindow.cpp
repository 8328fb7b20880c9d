/*
 * Builds a fixed-size legend with two rows, revenues and expenditures, crossed with two columns,
 * current part and capital account. Each of the four cells is a read-only text box that lists the
 * budget titles belonging to it. All positions are absolute: columns start at x 92 and 268, rows
 * at y 40 and 160. An Escape pressed inside any text box closes the dialog through the event
 * filter, because the boxes would otherwise take the key for themselves.
 */
#include "LegendWindow.h"

#include "gui/platform/GuideHelp.h"

#include "gui/platform/WindowFont.h"
#include "gui/platform/WindowPlacement.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

namespace ostrel {

namespace {

// A sunken bold caption panel; vertical centring is always added to the horizontal alignment the
// caller gives.
QLabel* heading(QWidget* parent, const QString& text, const QRect& rect, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(rect);
    label->setFont(windowFont(13, true));
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

} // namespace

TfLegenda::TfLegenda(QWidget* parent) : QDialog(parent)
{
    GuideHelp::setPage(this, QStringLiteral("finestra-principale.html#legenda"));
    setObjectName(QStringLiteral("fLegenda"));
    setWindowTitle(QStringLiteral("[fLegenda]"));
    setFont(windowFont(11));
    setFixedSize(447, 280);
    centreOnScreenWhenShown(this);

    heading(this, QStringLiteral("PARTE CORRENTE"), QRect(92, 8, 172, 24), Qt::AlignHCenter);
    heading(this, QStringLiteral("CONTO CAPITALE"), QRect(268, 8, 172, 24), Qt::AlignHCenter);
    const int rowTop[2] = {40, 160};
    const QString rows[2] = {QStringLiteral("ENTRATE "), QStringLiteral("USCITE ")};
    // Indexed [row][column]: the first row holds revenues, the second expenditures. The empty
    // strings leave blank lines between titles once each list is joined with newlines.
    const QStringList cells[2][2] = {
        {{"Titolo 1: Tutto", "", "Titolo 2: Tutto", "", "Titolo 3: Tutto"},
         {"Titolo 4: Tutto", "", "Titolo 5: Categorie 3 e 4"}},
        {{"Titolo 1: Tutto", "", "Titolo 3: Interventi 3, 4 e 5", ""}, {"Titolo 2: Tutto"}},
    };
    for (int r = 0; r < 2; ++r) {
        auto* bevel = new QFrame(this);
        // The raised frame starts 4 pixels above and left of the row, so it encloses both the row
        // caption and its two text boxes.
        bevel->setGeometry(4, rowTop[r] - 4, 439, 116);
        bevel->setFrameStyle(QFrame::Box | QFrame::Raised);
        heading(this, rows[r], QRect(8, rowTop[r], 80, 24), Qt::AlignRight);
        for (int c = 0; c < 2; ++c) {
            auto* text = new QPlainTextEdit(this);
            // Names run Memo1 to Memo4: row 0 gives Memo1 and Memo2, row 1 gives Memo3 and Memo4.
            text->setObjectName(QStringLiteral("Memo%1").arg(r * 2 + c + 1));
            // Column c starts at 92 + 176c, so the second box starts at 268, under its heading.
            text->setGeometry(92 + c * 176, rowTop[r], 172, 104);
            text->setFont(windowFont(13));
            text->setReadOnly(true);
            text->setPlainText(cells[r][c].join(u'\n'));
            text->installEventFilter(this);
        }
    }
}

bool TfLegenda::eventFilter(QObject* watched, QEvent* event)
{
    // An Escape key press in any watched box closes the dialog and is consumed there. Every other
    // event goes on to the dialog's own filtering.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ostrel
