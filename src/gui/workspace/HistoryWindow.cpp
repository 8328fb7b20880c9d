/*
 * Builds the Storia dialog, a heading label over a six-column read-only table, and fills both for
 * one residue key from ResidueHistory::entries. Each entry becomes one row in the order entries()
 * returns them. The entry's changes are split into three cells by column name: the Motivazione
 * column, columns named from "Caus" onward, and everything else as the parts. Each group is joined
 * one item per line, so a row grows as tall as its longest group.
 */
#include "HistoryWindow.h"

#include "gui/platform/GuideHelp.h"
#include "gui/platform/WindowFont.h"
#include "gui/platform/WindowPlacement.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Any column whose name starts with "Caus" counts as a cause, whatever follows, so several cause
// columns share one cell.
bool isCause(const QString& column)
{
    return column.startsWith(QStringLiteral("Caus"));
}

// Cells can be selected but not edited, because the flags leave out Qt::ItemIsEditable; the top
// alignment keeps short cells level with the first line of a tall one.
QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    return item;
}

} // namespace

TfStoria::TfStoria(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fStoria"));
    setWindowTitle(QStringLiteral("Storia"));
    GuideHelp::setPage(this, QStringLiteral("archivio-ufficio.html#storia"));
    setFont(windowFont(11));
    resize(900, 420);
    centreOnScreenWhenShown(this);
    auto* layout = new QVBoxLayout(this);
    lbResiduo = new QLabel(this);
    lbResiduo->setObjectName(QStringLiteral("lbResiduo"));
    lbResiduo->setFont(windowFont(12, true));
    layout->addWidget(lbResiduo);
    grStoria = new QTableWidget(0, 6, this);
    grStoria->setObjectName(QStringLiteral("grStoria"));
    grStoria->setHorizontalHeaderLabels({QStringLiteral("Quando"), QStringLiteral("Utente"),
                                         QStringLiteral("Programma"), QStringLiteral("Importo e ripartizione"),
                                         QStringLiteral("Causa"), QStringLiteral("Motivazione")});
    grStoria->verticalHeader()->hide();
    // Word wrap and the later resizeRowsToContents let the multi-line cells show whole instead of
    // being cut at one line.
    grStoria->setWordWrap(true);
    grStoria->horizontalHeader()->setStretchLastSection(true);
    grStoria->setColumnWidth(0, 130);
    grStoria->setColumnWidth(1, 100);
    grStoria->setColumnWidth(2, 80);
    grStoria->setColumnWidth(3, 280);
    grStoria->setColumnWidth(4, 140);
    layout->addWidget(grStoria);
    auto* close = new QPushButton(QStringLiteral("&Chiudi"), this);
    close->setObjectName(QStringLiteral("bbChiudi"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
}

void TfStoria::showResidue(LocalStore& store, const ResidueHistory::Key& key)
{
    const QList<ResidueHistory::Entry> entries = ResidueHistory::entries(store, key);
    // The heading's wording follows the count: none, one, or several, where 3 entries give "3
    // modifiche, dalla più recente".
    if (entries.isEmpty())
        lbResiduo->setText(
            QStringLiteral("Residuo %1: nessuna modifica registrata.").arg(key.text()));
    else if (entries.size() == 1)
        lbResiduo->setText(QStringLiteral("Residuo %1: una modifica.").arg(key.text()));
    else
        lbResiduo->setText(QStringLiteral("Residuo %1: %2 modifiche, dalla più recente.")
                               .arg(key.text())
                               .arg(entries.size()));
    // Setting the row count first drops the rows of a residue shown before; setItem then replaces
    // the cells of the rows that remain.
    grStoria->setRowCount(int(entries.size()));
    for (int r = 0; r < entries.size(); ++r) {
        const ResidueHistory::Entry& entry = entries[r];
        QStringList parts, causes, motivations;
        // Motivazione is tested before isCause, so a motivation never lands among the causes or
        // the parts.
        for (const ResidueHistory::Change& change : entry.changes)
            (change.column == u"Motivazione" ? motivations : isCause(change.column) ? causes : parts)
                .append(change.text());
        const QStringList row = {entry.whenText(), entry.who, entry.program, parts.join(u'\n'), causes.join(u'\n'),
                                 motivations.join(u'\n')};
        for (int c = 0; c < row.size(); ++c)
            grStoria->setItem(r, c, cell(row[c]));
    }
    // Rows are resized only after every cell is set, so each row takes the height of its tallest
    // wrapped cell.
    grStoria->resizeRowsToContents();
}

} // namespace ostrel
