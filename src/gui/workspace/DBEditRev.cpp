/*
 * Highlights the focused edit: DoEnter saves the current base colour and boldness, then sets
 * FColorRev and bold. DoExit restores both, so it relies on DoEnter having run first.
 */
#include "DBEditRev.h"

#include <QPalette>

namespace ostrel {

TDBEditRev::TDBEditRev(QWidget* parent) : DBEdit(parent), FColorRev(0, 255, 255) {}

void TDBEditRev::SetColor(const QColor& color)
{
    if (color == FColorRev)
        return;
    FColorRev = color; // shows from the next entry on
    update();
}

void TDBEditRev::DoEnter()
{
    DBEdit::DoEnter();
    // Saved before the palette changes, so the exit gets back the colour the edit had, not the
    // reverse one.
    Colore = palette().color(QPalette::Base);
    QPalette p = palette();
    p.setColor(QPalette::Base, FColorRev);
    setPalette(p);
    QFont f = fullFont();
    Stile = f.bold();
    f.setBold(true);
    setFont(f);
}

void TDBEditRev::DoExit()
{
    DBEdit::DoExit();
    QPalette p = palette();
    p.setColor(QPalette::Base, Colore);
    setPalette(p);
    QFont f = fullFont();
    f.setBold(Stile);
    setFont(f);
}

} // namespace ostrel
