/*
 * Builds and runs the sectors dialog, which has three tabs. The first is an editable list of
 * sectors, the second a summary table with a progress chart, and the third closes or reopens one
 * sector's review. refresh() reads the sector standings once per call and fills both tables, the
 * chart and the sector combo from that single pass. showState() then updates the status label and
 * the close and reopen buttons for the chosen sector. Each button handler writes through Sectors
 * or SectorAct, then calls refresh() again. After closing or reopening it also calls the optional
 * `changed` callback so other windows can reread their data.
 */
#include "SectorsWindow.h"

#include "gui/platform/GuideHelp.h"

#include "core/app/DataModule.h"
#include "core/app/WorkFolder.h"
#include "core/platform/Errors.h"
#include "core/platform/MessageBoxes.h"
#include "core/platform/Money.h"
#include "core/app/StoreRights.h"
#include "core/sectors/Sectors.h"
#include "reports/SectorAct.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Creates a read-only cell unless `editable` is set. Only the name and head columns of the sectors
// grid pass true, so they are the only cells bbRegistraClick can pick up changes from. `right`
// right-aligns numbers and amounts.
QTableWidgetItem* cell(const QString& text, bool editable = false, bool right = false)
{
    auto* item = new QTableWidgetItem(text);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Amounts are kept as integer cents and divided by 100 only for display: 12345 cents becomes
// 123.45 before formatAmount formats it.
QString euros(qint64 cents)
{
    return formatAmount(double(cents) / 100.0);
}

} // namespace

SectorChart::SectorChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chRiepilogo"));
}

// updateGeometry is needed because sizeHint grows with the number of bars, so the layout must ask
// for the size again. update() then repaints with the new bars.
void SectorChart::setBars(const QList<Bar>& bars)
{
    m_bars = bars;
    updateGeometry();
    update();
}

// Each bar takes 22 pixels plus a 24-pixel margin, and at least one bar's height is reserved.
// Three bars ask for 24 + 66 = 90 pixels; no bars still ask for 46.
QSize SectorChart::sizeHint() const
{
    return {600, 24 + 22 * int(std::max<qsizetype>(1, m_bars.size()))};
}

void SectorChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The label column is a third of the width, capped at 220 pixels, and 90 pixels are left on
    // the right for the text after the bar. At width 600 the label gets 200 and the bar 600 - 200
    // - 90 = 310.
    const int labelWidth = std::min(width() / 3, 220);
    const int barWidth = width() - labelWidth - 90;
    int y = 8;
    for (const Bar& bar : m_bars) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(4, y, labelWidth - 8, 18), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(bar.label, Qt::ElideRight, labelWidth - 8));
        const QRect frame(labelWidth, y + 2, barWidth, 14);
        p.fillRect(frame, QColor(0xe6, 0xe6, 0xe6));
        // The fill is proportional to done over total, computed in 64 bits so the product cannot
        // overflow int. With 310 pixels, done 3 and total 4, the fill is 930 / 4 = 232 pixels. A
        // total of 0 draws an empty frame and avoids dividing by zero.
        const int filled = bar.total > 0 ? int(qint64(barWidth) * bar.done / bar.total) : 0;
        p.fillRect(QRect(frame.left(), frame.top(), filled, frame.height()),
                   bar.signedOff ? QColor(0x2e, 0x7d, 0x32) : QColor(0x1f, 0x6f, 0xb5));
        p.drawRect(frame.adjusted(0, 0, -1, -1));
        // A signed-off sector shows "firmato" and a green fill. Any other sector shows its count,
        // such as "3/4", and a blue fill.
        const QString text = bar.signedOff ? QStringLiteral("firmato")
                                           : QStringLiteral("%1/%2").arg(bar.done).arg(bar.total);
        p.drawText(QRect(frame.right() + 6, y, 84, 18), Qt::AlignVCenter | Qt::AlignLeft, text);
        // Keeps the 22-pixel row step that sizeHint assumes, so the painted bars fit the requested
        // height.
        y += 22;
    }
}

// Builds the three tabs and their widgets in order, then wires the buttons. No data is read here;
// the grids stay empty until refresh() is called.
TfSettori::TfSettori(TdTabelle& tables, QWidget* parent) : QDialog(parent), m_tables(tables)
{
    GuideHelp::setPage(this, QStringLiteral("riaccertamento-annuale.html#settori"));
    setObjectName(QStringLiteral("fSettori"));
    setWindowTitle(QStringLiteral("[fSettori] Settori"));
    resize(900, 560);
    auto* layout = new QVBoxLayout(this);
    pcSettori = new QTabWidget(this);
    pcSettori->setObjectName(QStringLiteral("pcSettori"));
    layout->addWidget(pcSettori);

    auto* sectorsPage = new QWidget(pcSettori);
    auto* sectorsLayout = new QVBoxLayout(sectorsPage);
    // On the office store the officers granted each sector too.
    const bool office = m_tables.cnOstrel.isServer();
    grSettori = new QTableWidget(0, office ? 5 : 4, sectorsPage);
    grSettori->setObjectName(QStringLiteral("grSettori"));
    QStringList headers = {QStringLiteral("Codice"), QStringLiteral("Nome"), QStringLiteral("Responsabile"),
                           QStringLiteral("Stato")};
    if (office)
        headers.append(QStringLiteral("Funzionari"));
    grSettori->setHorizontalHeaderLabels(headers);
    // Column 3 ("Stato") stretches to absorb extra width, because the closed-act text can be long.
    grSettori->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    grSettori->verticalHeader()->hide();
    sectorsLayout->addWidget(grSettori);
    bbRegistra = new QPushButton(QStringLiteral("&Registra nomi e responsabili"), sectorsPage);
    bbRegistra->setObjectName(QStringLiteral("bbRegistra"));
    sectorsLayout->addWidget(bbRegistra, 0, Qt::AlignRight);
    pcSettori->addTab(sectorsPage, QStringLiteral("Settori"));

    auto* summaryPage = new QWidget(pcSettori);
    GuideHelp::setPage(summaryPage, QStringLiteral("riaccertamento-annuale.html#riepilogo"));
    auto* summaryLayout = new QVBoxLayout(summaryPage);
    // Ten summary columns, in the same order as the `values` list built in refresh().
    grRiepilogo = new QTableWidget(0, 10, summaryPage);
    grRiepilogo->setObjectName(QStringLiteral("grRiepilogo"));
    grRiepilogo->setHorizontalHeaderLabels(
        {QStringLiteral("Settore"), QStringLiteral("Residui"), QStringLiteral("Riaccertati"),
         QStringLiteral("Da riaccertare"), QStringLiteral("Eliminati"), QStringLiteral("Reimputati"),
         QStringLiteral("Mantenuti"), QStringLiteral("Vecchi senza motivazione"), QStringLiteral("Firmato"),
         QStringLiteral("Atto")});
    grRiepilogo->verticalHeader()->hide();
    grRiepilogo->horizontalHeader()->setSectionResizeMode(9, QHeaderView::Stretch);
    // The table and chart share the page height 3:2.
    summaryLayout->addWidget(grRiepilogo, 3);
    chRiepilogo = new SectorChart(summaryPage);
    summaryLayout->addWidget(chRiepilogo, 2);
    pcSettori->addTab(summaryPage, QStringLiteral("Riepilogo"));

    auto* closePage = new QWidget(pcSettori);
    GuideHelp::setPage(closePage, QStringLiteral("riaccertamento-annuale.html#chiusura"));
    auto* grid = new QGridLayout(closePage);
    cbSettore = new QComboBox(closePage);
    cbSettore->setObjectName(QStringLiteral("cbSettore"));
    edNumero = new QLineEdit(closePage);
    edNumero->setObjectName(QStringLiteral("edNumero"));
    edNumero->setMaxLength(30);
    edData = new QDateEdit(QDate::currentDate(), closePage);
    edData->setObjectName(QStringLiteral("edData"));
    edData->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edData->setCalendarPopup(true);
    edAtto = new QLineEdit(closePage);
    edAtto->setObjectName(QStringLiteral("edAtto"));
    auto* browse = new QPushButton(QStringLiteral("Sfoglia..."), closePage);
    browse->setObjectName(QStringLiteral("bbSfogliaAtto"));
    lbStato = new QLabel(closePage);
    lbStato->setObjectName(QStringLiteral("lbStato"));
    lbStato->setWordWrap(true);
    bbChiudi = new QPushButton(QStringLiteral("&Chiudi ricognizione del settore"), closePage);
    bbChiudi->setObjectName(QStringLiteral("bbChiudi"));
    edMotivo = new QLineEdit(closePage);
    edMotivo->setObjectName(QStringLiteral("edMotivo"));
    edMotivo->setMaxLength(1000);
    bbRiapri = new QPushButton(QStringLiteral("Ria&pri il settore"), closePage);
    bbRiapri->setObjectName(QStringLiteral("bbRiapri"));
    const auto label = [&](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, closePage);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(QStringLiteral("&Settore:"), cbSettore), 0, 0);
    grid->addWidget(cbSettore, 0, 1, 1, 2);
    grid->addWidget(lbStato, 1, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("&Numero dell'atto:"), edNumero), 2, 0);
    grid->addWidget(edNumero, 2, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("&Data dell'atto:"), edData), 3, 0);
    grid->addWidget(edData, 3, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("&File dell'atto (.pdf, .rtf o .xlsx):"), edAtto), 4, 0);
    grid->addWidget(edAtto, 4, 1);
    grid->addWidget(browse, 4, 2);
    grid->addWidget(bbChiudi, 5, 1, 1, 2, Qt::AlignRight);
    grid->addWidget(label(QStringLiteral("&Motivo della riapertura:"), edMotivo), 6, 0);
    grid->addWidget(edMotivo, 6, 1, 1, 2);
    grid->addWidget(bbRiapri, 7, 1, 1, 2, Qt::AlignRight);
    grid->setRowStretch(8, 1);
    pcSettori->addTab(closePage, QStringLiteral("Chiusura"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(bbRegistra, &QPushButton::clicked, this, guard([this] { bbRegistraClick(); }));
    connect(bbChiudi, &QPushButton::clicked, this, guard([this] { bbChiudiClick(); }));
    connect(bbRiapri, &QPushButton::clicked, this, guard([this] { bbRiapriClick(); }));
    // Changing the chosen sector only redraws the status label and buttons; refresh() blocks this
    // signal while it refills the combo.
    connect(cbSettore, &QComboBox::currentIndexChanged, this, guard([this] { showState(); }));
    connect(browse, &QPushButton::clicked, this, guard([this] {
                // A save dialog is used because the act file is produced by the sign-off at this
                // path; it need not exist yet. It starts in the work folder when the field is
                // empty.
                const QString path = QFileDialog::getSaveFileName(
                    this, QStringLiteral("Atto del settore"),
                    edAtto->text().isEmpty() ? WorkFolder::path() : edAtto->text(),
                    QStringLiteral("PDF (*.pdf);;RTF (*.rtf);;Foglio di calcolo (*.xlsx)"));
                if (!path.isEmpty())
                    edAtto->setText(QDir::toNativeSeparators(path));
            }));
}

// Rebuilds both grids, the chart and the combo from Sectors::standings, which is read once. Row i
// of each grid and item i of the combo describe the same sector. Any unsaved edits in the sectors
// grid are lost.
void TfSettori::refresh(bool summary)
{
    LocalStore& store = m_tables.cnOstrel;
    const ReassessmentYear year = m_tables.reassessment();
    const QList<Sectors::Standing> standings = Sectors::standings(store, year);
    grSettori->setRowCount(0);
    grRiepilogo->setRowCount(0);
    // Remembers the chosen sector code before the combo is cleared. INT_MIN stands for "none
    // chosen", and findData falls back to the first sector when it finds no match.
    const int chosen = cbSettore->currentData().isValid() ? cbSettore->currentData().toInt() : INT_MIN;
    // Signals stay blocked while the combo is cleared and refilled. Otherwise every insertion
    // would call showState, which queries the store, for a partly built list.
    cbSettore->blockSignals(true);
    cbSettore->clear();
    QList<SectorChart::Bar> bars;
    for (const Sectors::Standing& s : standings) {
        const int row = grSettori->rowCount();
        grSettori->insertRow(row);
        grSettori->setItem(row, 0, cell(QString::number(s.sector.code), false, true));
        grSettori->setItem(row, 1, cell(s.sector.name, true));
        grSettori->setItem(row, 2, cell(s.sector.head, true));
        grSettori->setItem(row, 3, cell(s.signedAct ? Sectors::closedText(*s.signedAct) : QStringLiteral("aperto")));
        // Only when the grid was built with the officers column, that is, on the office store.
        if (grSettori->columnCount() > 4)
            grSettori->setItem(row, 4, cell(StoreRights::officersOf(store, s.sector.code).join(QStringLiteral(", "))));
        grRiepilogo->insertRow(row);
        // "Riaccertati" is residues minus those still to do: 40 residues with 12 to do gives 28.
        // "Firmato" shows the signer and the first ten characters of the record time, and "Atto"
        // shows the act reference.
        const QStringList values = {s.sector.label(),
                                    QString::number(s.residues),
                                    QString::number(s.residues - s.todo),
                                    QString::number(s.todo),
                                    euros(s.eliminatedCents),
                                    euros(s.reimputedCents),
                                    euros(s.keptCents),
                                    QString::number(s.oldWithoutMotivation),
                                    s.signedAct ? QStringLiteral("Sì, da %1 il %2").arg(s.signedAct->user, s.signedAct->recordedAt.left(10))
                                                : QStringLiteral("No"),
                                    s.signedAct ? s.signedAct->reference() : QString()};
        // Columns 1 to 7 (counts and euro amounts) are right-aligned; the label, signed flag and
        // act are not.
        for (int c = 0; c < values.size(); ++c)
            grRiepilogo->setItem(row, c, cell(values[c], false, c >= 1 && c <= 7));
        // The chart uses the same done/total as the "Riaccertati" and "Residui" columns, and marks
        // the bar signed when an act exists.
        bars.append({s.sector.label(), s.residues - s.todo, s.residues, s.signedAct.has_value()});
        cbSettore->addItem(s.sector.label(), s.sector.code);
    }
    grSettori->resizeColumnsToContents();
    grRiepilogo->resizeColumnsToContents();
    chRiepilogo->setBars(bars);
    // Restores the earlier sector if it still exists, otherwise selects index 0, or none when the
    // combo is empty.
    const int at = cbSettore->findData(chosen);
    cbSettore->setCurrentIndex(at >= 0 ? at : 0);
    cbSettore->blockSignals(false);
    // Called explicitly because the blocked signals did not fire for the new selection.
    showState();
    if (summary)
        pcSettori->setCurrentIndex(1);
}

// Shows the state of the sector chosen in the combo. When it is closed, the label shows its act
// and only reopening is offered. Otherwise the label lists what is still missing and only closing
// is offered.
void TfSettori::showState()
{
    const QVariant code = cbSettore->currentData();
    // An empty combo has no data, which means no sectors exist yet, so both actions are disabled.
    if (!code.isValid()) {
        lbStato->setText(QStringLiteral("Nessun settore: importare prima i residui."));
        bbChiudi->setEnabled(false);
        bbRiapri->setEnabled(false);
        return;
    }
    const auto closed = Sectors::closing(m_tables.cnOstrel, code.toInt());
    if (closed) {
        lbStato->setText(Sectors::closedText(*closed));
    } else {
        const QStringList missing = Sectors::missing(m_tables.cnOstrel, m_tables.reassessment(), code.toInt());
        // Lists at most five missing items. With 8 missing, the label shows the first five and
        // then " e altro (8 in tutto).". With 3 missing, it shows all three and a period.
        lbStato->setText(missing.isEmpty() ? QStringLiteral("Tutti i residui del settore sono riaccertati: la "
                                                            "ricognizione si può chiudere.")
                                           : QStringLiteral("Manca ancora: %1%2")
                                                 .arg(missing.mid(0, 5).join(QStringLiteral("; ")),
                                                      missing.size() > 5 ? QStringLiteral(" e altro (%1 in tutto).")
                                                                                   .arg(missing.size())
                                                                             : QStringLiteral(".")));
    }
    // Closing is offered even while items are missing; the label only reports them.
    bbChiudi->setEnabled(!closed);
    bbRiapri->setEnabled(closed.has_value());
}

// Writes code, name and head for every row through Sectors::set, changed or not. The code is
// parsed back from the read-only column 0. refresh() then reloads what the store holds.
void TfSettori::bbRegistraClick()
{
    for (int row = 0; row < grSettori->rowCount(); ++row)
        Sectors::set(m_tables.cnOstrel, grSettori->item(row, 0)->text().toInt(), grSettori->item(row, 1)->text(),
                     grSettori->item(row, 2)->text());
    refresh();
    messages().information(QStringLiteral("Nomi e responsabili dei settori registrati."));
}

// Closes the chosen sector's review: it checks the act number and file, asks before overwriting,
// then signs off through SectorAct.
void TfSettori::bbChiudiClick()
{
    const QString path = QDir::fromNativeSeparators(edAtto->text().trimmed());
    const QString lower = path.toLower();
    // The number must be non-blank and the file name must end in .pdf, .rtf or .xlsx, ignoring
    // case, so "ATTO.PDF" is accepted.
    if (edNumero->text().trimmed().isEmpty()
        || !(lower.endsWith(u".pdf") || lower.endsWith(u".rtf") || lower.endsWith(u".xlsx"))) {
        messages().error(QStringLiteral("Indicare il numero dell'atto e un file che finisca con .pdf, .rtf o .xlsx."));
        return;
    }
    // An existing file is replaced only after the user confirms; declining leaves everything
    // untouched.
    if (QFileInfo::exists(path)
        && !messages().confirm(QStringLiteral("Il file '%1' esiste già: lo sostituisco?").arg(QDir::toNativeSeparators(path))))
        return;
    // The act is signed for the combo's current sector with the typed number, the date picked, and
    // the path in internal separators.
    const Sectors::Act act = SectorAct::signOff(m_tables.cnOstrel, m_tables.reassessment(), cbSettore->currentData().toInt(),
                                                edNumero->text(), edData->date(), path);
    refresh();
    // `changed` is optional; it is called only when set, after the local refresh.
    if (changed)
        changed();
    messages().information(QStringLiteral("Ricognizione del settore %1 chiusa con l'atto %2, scritto in %3. I suoi "
                                          "residui non si possono più modificare finché non viene riaperto.")
                               .arg(act.sector)
                               .arg(act.reference(), QDir::toNativeSeparators(path)));
}

// Reopens the chosen sector after confirmation, passing the typed reason to Sectors::reopen.
void TfSettori::bbRiapriClick()
{
    const int code = cbSettore->currentData().toInt();
    if (!messages().confirm(QStringLiteral("Riapro il settore %1? Il suo atto non sarà più in vigore e andrà firmato "
                                           "un nuovo atto.")
                                .arg(code)))
        return;
    Sectors::reopen(m_tables.cnOstrel, code, edMotivo->text());
    // Clears the reason so it is not carried over to the next reopening.
    edMotivo->clear();
    refresh();
    if (changed)
        changed();
}

} // namespace ostrel
