/*
 * Runs the sector worksheet dialog, which has two halves. One writes a chosen sector's open
 * residues to an .xlsx or .csv file; the other reads a filled file back as outcomes. refresh()
 * loads the sectors into the combo, and choosing a sector proposes a default file name in the work
 * folder. Writing looks the sector up again by code and passes its entries to Worklist::write.
 * Reading runs OutcomesImport, through the optional runAlone wrapper when it is set, and calls the
 * optional `imported` callback only when the import was not aborted.
 */
#include "WorklistWindow.h"

#include "gui/platform/GuideHelp.h"

#include "core/app/DataModule.h"
#include "core/app/WorkFolder.h"
#include "core/ordinary/OutcomesImport.h"
#include "core/ordinary/Worklist.h"
#include "core/ordinary/YearStore.h"
#include "core/platform/Errors.h"
#include "core/platform/MessageBoxes.h"
#include "gui/platform/ProgressFeedback.h"
#include "gui/platform/WindowPlacement.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// The object name is set from a Latin-1 literal, which lets the two browse buttons be told apart.
QPushButton* browseButton(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(QStringLiteral("Sfoglia..."), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TfFogli::TfFogli(TdTabelle& tables, QWidget* parent) : QDialog(parent), m_tables(tables)
{
    GuideHelp::setPage(this, QStringLiteral("riaccertamento-annuale.html#fogli-dei-settori"));
    setObjectName(QStringLiteral("fFogli"));
    setWindowTitle(QStringLiteral("[fFogli] Fogli dei settori"));
    auto* layout = new QVBoxLayout(this);

    auto* out = new QGroupBox(QStringLiteral("Foglio di lavoro da mandare a un settore"), this);
    auto* outGrid = new QGridLayout(out);
    cbSettore = new QComboBox(out);
    cbSettore->setObjectName(QStringLiteral("cbSettore"));
    auto* sectorLabel = new QLabel(QStringLiteral("&Settore:"), out);
    sectorLabel->setBuddy(cbSettore);
    outGrid->addWidget(sectorLabel, 0, 0);
    outGrid->addWidget(cbSettore, 0, 1, 1, 2);
    edFoglio = new QLineEdit(out);
    edFoglio->setObjectName(QStringLiteral("edFoglio"));
    edFoglio->setMinimumWidth(420);
    auto* fileLabel = new QLabel(QStringLiteral("&File (.xlsx o .csv):"), out);
    fileLabel->setBuddy(edFoglio);
    QPushButton* browseOut = browseButton(out, "bbSfogliaFoglio");
    outGrid->addWidget(fileLabel, 1, 0);
    outGrid->addWidget(edFoglio, 1, 1);
    outGrid->addWidget(browseOut, 1, 2);
    bbScrivi = new QPushButton(QStringLiteral("Sc&rivi il foglio"), out);
    bbScrivi->setObjectName(QStringLiteral("bbScrivi"));
    outGrid->addWidget(bbScrivi, 2, 2);
    layout->addWidget(out);

    auto* in = new QGroupBox(QStringLiteral("Foglio compilato da un settore"), this);
    auto* inGrid = new QGridLayout(in);
    edEsiti = new QLineEdit(in);
    edEsiti->setObjectName(QStringLiteral("edEsiti"));
    auto* inLabel = new QLabel(QStringLiteral("Fi&le (.xlsx o .csv):"), in);
    inLabel->setBuddy(edEsiti);
    QPushButton* browseIn = browseButton(in, "bbSfogliaEsiti");
    inGrid->addWidget(inLabel, 0, 0);
    inGrid->addWidget(edEsiti, 0, 1);
    inGrid->addWidget(browseIn, 0, 2);
    bbLeggi = new QPushButton(QStringLiteral("&Leggi gli esiti"), in);
    bbLeggi->setObjectName(QStringLiteral("bbLeggi"));
    inGrid->addWidget(bbLeggi, 1, 2);
    layout->addWidget(in);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("&Chiudi"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("bbChiudi"));
    layout->addWidget(buttons);

    // Each change of sector proposes "settore-<code>.xlsx" in the work folder and overwrites
    // whatever was typed. A cleared combo has no data, so the field is left alone.
    connect(cbSettore, &QComboBox::currentIndexChanged, this, [this] {
        const QVariant code = cbSettore->currentData();
        if (code.isValid())
            edFoglio->setText(QDir::toNativeSeparators(
                WorkFolder::file(QStringLiteral("settore-%1.xlsx").arg(code.toInt()))));
    });
    connect(browseOut, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getSaveFileName(
            this, QStringLiteral("Foglio di lavoro del settore"), edFoglio->text(),
            QStringLiteral("Cartella di lavoro Excel (*.xlsx);;File CSV (*.csv)"));
        if (!chosen.isEmpty())
            edFoglio->setText(QDir::toNativeSeparators(chosen));
    });
    // The open dialog starts in the folder of the file already named, or in the work folder when
    // the field is empty.
    connect(browseIn, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getOpenFileName(
            this, QStringLiteral("Foglio compilato dal settore"),
            edEsiti->text().isEmpty() ? WorkFolder::path() : QFileInfo(edEsiti->text()).absolutePath(),
            QStringLiteral("Fogli dei settori (*.xlsx *.csv *.XLSX *.CSV);;Tutti i file (*)"));
        if (!chosen.isEmpty())
            edEsiti->setText(QDir::toNativeSeparators(chosen));
    });
    connect(bbScrivi, &QPushButton::clicked, this, guard([this] { bbScriviClick(); }));
    connect(bbLeggi, &QPushButton::clicked, this, guard([this] { bbLeggiClick(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    centreOnScreenWhenShown(this);
}

// Refills the combo with "code - head (N residues)" entries. The residue count is formatted for
// the locale, so 1234 may show as "1.234" in Italian.
void TfFogli::refresh()
{
    // Keeps the current sector so the same one stays selected after the refill, when it still
    // exists.
    const QVariant was = cbSettore->currentData();
    cbSettore->clear();
    const QLocale locale;
    // Refilling fires currentIndexChanged, so the file field is reset to the default name of the
    // selected sector.
    guarded([&] {
        for (const YearStore::Sector& s : YearStore::sectors(m_tables.cnOstrel))
            cbSettore->addItem(QStringLiteral("%1 - %2 (%3 residui)").arg(s.code).arg(s.responsible,
                                                                             locale.toString(s.residues)),
                               s.code);
    });
    const int index = cbSettore->findData(was);
    cbSettore->setCurrentIndex(index >= 0 ? index : 0);
    // Writing needs a sector, so the button is disabled while the store lists none.
    bbScrivi->setEnabled(cbSettore->count() > 0);
}

// Writes the chosen sector's worksheet after checking the sector and extension and confirming any
// overwrite.
void TfFogli::bbScriviClick()
{
    const QVariant code = cbSettore->currentData();
    const QString path = QDir::fromNativeSeparators(edFoglio->text().trimmed());
    const QString lower = path.toLower();
    // The path must end in .xlsx or .csv, ignoring case; the ending is what tells the two formats
    // apart.
    if (!code.isValid() || !(lower.endsWith(u".xlsx") || lower.endsWith(u".csv"))) {
        messages().error(QStringLiteral("Scegliere il settore e un file che finisca con .xlsx o .csv."));
        return;
    }
    if (QFileInfo::exists(path)
        && !messages().confirm(QStringLiteral("Il file '%1' esiste già: lo sostituisco?").arg(QDir::toNativeSeparators(path))))
        return;
    // The sectors are read again rather than taken from the combo, to get the sector's head for
    // the file and the message.
    const QList<YearStore::Sector> sectors = YearStore::sectors(m_tables.cnOstrel);
    const auto sector = std::find_if(sectors.begin(), sectors.end(),
                                     [&](const YearStore::Sector& s) { return s.code == code.toInt(); });
    // A sector that is no longer in the store ends the action without writing or reporting
    // anything.
    if (sector == sectors.end())
        return;
    const QList<Worklist::Entry> entries = YearStore::sectorEntries(m_tables.cnOstrel, sector->code);
    Worklist::write(path, m_tables.reassessment(), {sector->code, sector->responsible}, entries);
    messages().information(QStringLiteral("Foglio di lavoro del settore %1 (%2): %3 residui scritti in %4.")
                               .arg(sector->code)
                               .arg(sector->responsible, QLocale().toString(entries.size()),
                                    QDir::toNativeSeparators(path)));
}

// Reads a filled worksheet as outcomes. Progress and the final notice go through the same
// ProgressFeedback.
void TfFogli::bbLeggiClick()
{
    const QString path = QDir::fromNativeSeparators(edEsiti->text().trimmed());
    if (path.isEmpty()) {
        messages().error(QStringLiteral("Indicare il foglio compilato da leggere."));
        return;
    }
    ProgressFeedback feedback(this, QStringLiteral("Esiti dei settori"));
    // Starts at -1 and is set only when run() returns, so the count always comes from a completed
    // import.
    int written = -1;
    const auto reading = [&] {
        OutcomesImport import(m_tables, feedback);
        import.run(path);
        written = import.rows();
    };
    // When runAlone is set, it runs the import while this program alone holds the store. An EAbort
    // means the user was already told or stopped the import, so the method returns without calling
    // `imported` or reporting. Other exceptions are not caught here.
    try {
        if (runAlone)
            runAlone(reading);
        else
            reading();
    } catch (const EAbort&) {
        return; // told already, or stopped: nothing written
    }
    // Lets the other windows reread the store now that the outcomes are written.
    if (imported)
        imported();
    feedback.tell(OperationFeedback::Notice::Information,
                  QStringLiteral("Esiti registrati: %1 residui da %2.")
                      .arg(QLocale().toString(written), QDir::toNativeSeparators(path)));
}

} // namespace ostrel
