/*
 * Dialog that draws an audit sample from a seed and a size and lists its residues in a
 * twelve-column table. It lets the auditor tick each one as checked and writes the sample to PDF
 * or XLSX. draw() fills m_sample and the table under m_filling, so that the itemChanged handler
 * ignores programmatic changes. Ticks in column 0 go to tickChanged, which saves them through
 * AuditSample::setChecked. Printing is enabled only after a first draw, and write() chooses XLSX
 * or a PDF report by the file's extension.
 */
#include "AuditSampleWindow.h"

#include "core/app/DataModule.h"
#include "core/app/WorkFolder.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/platform/MessageBoxes.h"
#include "gui/platform/GuideHelp.h"
#include "reportengine/Report.h"
#include "reports/AuditSampleReport.h"
#include "reports/ReportRules.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Read-only cell: enabled and selectable, but not editable or checkable.
QTableWidgetItem* cell(const QString& text, bool right = false)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    return item;
}

// Cents shown with two decimals in the Italian locale: 123456 gives 1234.56 written with Italian
// separators.
QString amount(qint64 cents)
{
    static const QLocale italian(QLocale::Italian, QLocale::Italy);
    return italian.toString(double(cents) / 100.0, 'f', 2);
}

} // namespace

TfCampione::TfCampione(TdTabelle& tables, QWidget* parent) : QDialog(parent), m_tables(tables)
{
    setObjectName(QStringLiteral("fCampione"));
    setWindowTitle(QStringLiteral("Campione del revisore"));
    GuideHelp::setPage(this, QStringLiteral("revisore.html#campione"));
    resize(980, 520);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* seedLabel = new QLabel(QStringLiteral("&Seme:"), this);
    grid->addWidget(seedLabel, 0, 0);
    edSeme = new QLineEdit(this);
    seedLabel->setBuddy(edSeme);
    edSeme->setObjectName(QStringLiteral("edSeme"));
    // Up to 20 digits are accepted, which can still exceed the quint64 range; draw() rejects such
    // values.
    edSeme->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,20}")), edSeme));
    grid->addWidget(edSeme, 0, 1);
    auto* sizeLabel = new QLabel(QStringLiteral("&Residui:"), this);
    grid->addWidget(sizeLabel, 0, 2);
    seDimensione = new QSpinBox(this);
    sizeLabel->setBuddy(seDimensione);
    seDimensione->setObjectName(QStringLiteral("seDimensione"));
    seDimensione->setRange(1, 10000);
    seDimensione->setValue(20);
    grid->addWidget(seDimensione, 0, 3);
    bbEstrai = new QPushButton(QStringLiteral("&Estrai"), this);
    bbEstrai->setObjectName(QStringLiteral("bbEstrai"));
    grid->addWidget(bbEstrai, 0, 4);
    bbStampa = new QPushButton(QStringLiteral("S&tampa..."), this);
    bbStampa->setObjectName(QStringLiteral("bbStampa"));
    // Stays disabled until a sample has been drawn, since write() needs one.
    bbStampa->setEnabled(false);
    grid->addWidget(bbStampa, 0, 5);
    grid->setColumnStretch(6, 1);
    layout->addLayout(grid);
    lbCampione = new QLabel(QStringLiteral("Indicare il seme e il numero di residui, poi \"Estrai\"."), this);
    lbCampione->setObjectName(QStringLiteral("lbCampione"));
    lbCampione->setWordWrap(true);
    layout->addWidget(lbCampione);
    grCampione = new QTableWidget(0, 12, this);
    grCampione->setObjectName(QStringLiteral("grCampione"));
    grCampione->setHorizontalHeaderLabels(
        {QStringLiteral("Controllato"), QStringLiteral("Residuo"), QStringLiteral("Descrizione"),
         QStringLiteral("Settore"), QStringLiteral("Importo"), QStringLiteral("Eliminato"), QStringLiteral("Causa"),
         QStringLiteral("Reimputato"), QStringLiteral("Mantenuto"), QStringLiteral("Motivazione"),
         QStringLiteral("Selezione"), QStringLiteral("Modifiche")});
    grCampione->verticalHeader()->hide();
    grCampione->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grCampione);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(bbEstrai, &QPushButton::clicked, this, guard([this] { draw(); }));
    connect(edSeme, &QLineEdit::returnPressed, this, guard([this] { draw(); }));
    connect(bbStampa, &QPushButton::clicked, this, guard([this] {
                // The proposed file name uses the seed of the sample last drawn.
                const QString path = QFileDialog::getSaveFileName(
                    this, QStringLiteral("Campione del revisore"),
                    QDir(WorkFolder::path()).filePath(QStringLiteral("campione-%1.pdf").arg(m_sample.seed)),
                    QStringLiteral("PDF (*.pdf);;Foglio di calcolo (*.xlsx)"));
                if (!path.isEmpty())
                    write(path);
            }));
    connect(grCampione, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Programmatic fills and reverts set m_filling, so only the user's ticks in column 0 reach
        // tickChanged.
        if (m_filling || item->column() != 0)
            return;
        const int row = item->row();
        guarded([this, row] { tickChanged(row); });
    });
}

bool TfCampione::draw()
{
    bool ok = false;
    // Fails on non-digits, an empty field or a value above the quint64 range.
    const quint64 seed = edSeme->text().toULongLong(&ok);
    if (!ok) {
        messages().error(QStringLiteral("Il seme è un numero intero da 0 a 18446744073709551615: lo stesso seme "
                                        "estrae di nuovo lo stesso campione."));
        return false;
    }
    LocalStore& store = m_tables.cnOstrel;
    {
        // One snapshot: the hash shown is that of the residues drawn.
        StoreTransaction transaction(store);
        // m_sample is replaced only if the draw returns. If it throws, the previous sample and
        // table stay as they were.
        m_sample = AuditSample::draw(store, seDimensione->value(), seed);
    }
    m_drawn = true;
    bbStampa->setEnabled(true);
    lbCampione->setText(QStringLiteral("Seme %1: %2 residui estratti su %3. Impronta dei residui (SHA-256): %4.")
                            .arg(QString::number(seed))
                            .arg(m_sample.items.size())
                            .arg(m_sample.population)
                            .arg(m_sample.residuesHash));
    // Suppresses itemChanged for the items set below, including the initial check states.
    m_filling = true;
    grCampione->setRowCount(int(m_sample.items.size()));
    for (int r = 0; r < m_sample.items.size(); ++r) {
        const AuditSample::Item& i = m_sample.items[r];
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(i.controllato ? Qt::Checked : Qt::Unchecked);
        grCampione->setItem(r, 0, tick);
        // The reimputed amount shown is the sum of the four reimputed shares.
        const qint64 reimputed = i.reimputatoCents[0] + i.reimputatoCents[1] + i.reimputatoCents[2] + i.reimputatoCents[3];
        const QStringList row = {i.key().text(),        i.descrizione,           QString::number(i.settore),
                                 amount(i.importoCents), amount(i.eliminatoCents), i.causa,
                                 amount(reimputed),      amount(i.mantenutoCents), i.motivazione,
                                 i.selezione,            i.changeLines().join(u'\n')};
        for (int c = 0; c < row.size(); ++c)
            grCampione->setItem(r, c + 1, cell(row[c], c >= 3 && c <= 7 && c != 5));
    }
    m_filling = false;
    grCampione->resizeRowsToContents();
    return true;
}

void TfCampione::tickChanged(int row)
{
    // Ignores rows outside the sample drawn, such as changes that arrive before any draw.
    if (!m_drawn || row < 0 || row >= m_sample.items.size())
        return;
    const bool checked = grCampione->item(row, 0)->checkState() == Qt::Checked;
    try {
        // The store is written first; the in-memory flag changes only if that succeeds.
        AuditSample::setChecked(m_tables.cnOstrel, m_sample.seed, m_sample.items[row], checked);
        m_sample.items[row].controllato = checked;
    } catch (...) {
        // Not on record: the tick shows what the store holds.
        m_filling = true;
        grCampione->item(row, 0)->setCheckState(m_sample.items[row].controllato ? Qt::Checked : Qt::Unchecked);
        m_filling = false;
        // Rethrown so the caller's guard reports the failure once the tick is reverted.
        throw;
    }
}

void TfCampione::write(const QString& path)
{
    // Does nothing before a first draw.
    if (!m_drawn)
        return;
    LocalStore& store = m_tables.cnOstrel;
    const ReassessmentYear year = m_tables.reassessment();
    // The choice goes by extension, ignoring case: anything not ending in ".xlsx" is written as
    // PDF.
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        AuditSampleReport::writeXlsx(store, m_sample, year, path);
    } else {
        Report report;
        AuditSampleReport::bind(report, store, m_sample, year);
        // A missing report template is reported before any PDF is prepared.
        if (const QString missing = ReportRules::missingTemplate(report); !missing.isEmpty())
            throw EReportError(missing);
        report.prepare()->writePdf(path);
    }
    messages().information(QStringLiteral("Campione scritto in %1.").arg(QDir::toNativeSeparators(path)));
}

} // namespace ostrel
