/*
 * Builds the residue import dialog from a list of ImportSource objects. Each source adds a title
 * to the combo box and a page to the stacked widget in the same call, so one combo index selects
 * both the page and the source. ResidueFilesSource keeps two paths, revenues and expenditures,
 * while ResidueCsvSource keeps one. Each source updates its paths from its own line edits, and
 * notReady and run read those paths back. On Importa, the chosen source is checked, then run under
 * a ProgressFeedback, through runAlone when that is set. The dialog is accepted only when the run
 * returned without throwing.
 */
#include "ImportWindow.h"

#include "gui/platform/GuideHelp.h"

#include "core/app/DataModule.h"
#include "core/app/WorkFolder.h"
#include "core/import/ResidueImport.h"
#include "core/ordinary/ResidueCsvImport.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ostrel {

QString ResidueFilesSource::title() const
{
    return QStringLiteral("I due file di testo dei residui (accertamenti e impegni)");
}

QWidget* ResidueFilesSource::createPage(QWidget* parent)
{
    // The page is built fresh on each call, but the paths already held in files are reused as the
    // initial text.
    auto* page = new QWidget(parent);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* hint = new QLabel(QStringLiteral("I file scritti dal programma di contabilità, un residuo per riga: "
                                           "entrambi sostituiscono i residui dell'archivio."),
                            page);
    hint->setWordWrap(true);
    grid->addWidget(hint, 0, 0, 1, 3);
    const QString captions[2] = {QStringLiteral("Accertamenti (entrate):"), QStringLiteral("Impegni (uscite):")};
    const char* names[2] = {"edEntrate", "edUscite"};
    const char* browseNames[2] = {"bbSfogliaEntrate", "bbSfogliaUscite"};
    for (const ResidueKind kind : ResidueKind::both()) {
        // Index 0 is always revenue and 1 expenditure, whatever order both() yields. The captions
        // and object names follow the same order.
        const int i = kind.isRevenue() ? 0 : 1;
        // Only an empty slot takes the default file for its kind. A path set before createPage is
        // kept.
        if (files[i].isEmpty())
            files[i] = QDir::toNativeSeparators(ResidueImport::fileFor(kind));
        auto* label = new QLabel(captions[i], page);
        auto* edit = new QLineEdit(files[i], page);
        edit->setObjectName(QString::fromLatin1(names[i]));
        edit->setMinimumWidth(420);
        label->setBuddy(edit);
        auto* browse = new QPushButton(QStringLiteral("Sfoglia..."), page);
        browse->setObjectName(QString::fromLatin1(browseNames[i]));
        // Each edit writes straight into files[i], so notReady and run never read the widgets. The
        // lambda captures this, so the source must outlive the page.
        QObject::connect(edit, &QLineEdit::textChanged, page, [this, i](const QString& text) { files[i] = text; });
        // The file dialog opens in the folder of the current text. Cancelling returns an empty
        // name and leaves the field unchanged.
        QObject::connect(browse, &QPushButton::clicked, page, [edit, page, i] {
            const QString chosen = QFileDialog::getOpenFileName(
                page, i == 0 ? QStringLiteral("File degli accertamenti") : QStringLiteral("File degli impegni"),
                QFileInfo(edit->text()).absolutePath(), QStringLiteral("File di testo (*.txt *.TXT);;Tutti i file (*)"));
            if (!chosen.isEmpty())
                edit->setText(QDir::toNativeSeparators(chosen));
        });
        grid->addWidget(label, 1 + i, 0);
        grid->addWidget(edit, 1 + i, 1);
        grid->addWidget(browse, 1 + i, 2);
    }
    return page;
}

QString ResidueFilesSource::notReady() const
{
    // Returns the message for the first blank entry in both() order. For example, with both
    // entries empty only one file is named.
    for (const ResidueKind kind : ResidueKind::both()) {
        const QString& file = files[kind.isRevenue() ? 0 : 1];
        if (file.trimmed().isEmpty())
            return QStringLiteral("Indicare il file %1.").arg(kind.isRevenue() ? QStringLiteral("degli accertamenti")
                                                                               : QStringLiteral("degli impegni"));
    }
    return QString();
}

void ResidueFilesSource::run(TdTabelle& tables, OperationFeedback& feedback)
{
    ResidueImport import(tables, feedback);
    for (const ResidueKind kind : ResidueKind::both())
        import.setFile(kind, QDir::fromNativeSeparators(files[kind.isRevenue() ? 0 : 1].trimmed()));
    import.importBoth();
    const QLocale locale;
    // The counts use the default locale's digit grouping. Each file is shown with native
    // separators.
    feedback.tell(OperationFeedback::Notice::Information,
                  QStringLiteral("Importati %1 accertamenti da %2 e %3 impegni da %4.")
                      .arg(locale.toString(import.rows(ResidueKind::Revenue)),
                           QDir::toNativeSeparators(import.file(ResidueKind::Revenue)),
                           locale.toString(import.rows(ResidueKind::Expenditure)),
                           QDir::toNativeSeparators(import.file(ResidueKind::Expenditure))));
}

QString ResidueCsvSource::title() const
{
    return QStringLiteral("Il file CSV dei residui (riaccertamento ordinario)");
}

QWidget* ResidueCsvSource::createPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* hint = new QLabel(QStringLiteral("Il file scritto dal programma di contabilità con i residui attivi e "
                                           "passivi al 31/12 dell'esercizio dell'archivio: sostituisce i residui "
                                           "dell'archivio."),
                            page);
    hint->setWordWrap(true);
    grid->addWidget(hint, 0, 0, 1, 3);
    // Only an empty field takes the default CSV. A path kept from before is left as is.
    if (file.isEmpty())
        file = QDir::toNativeSeparators(ResidueCsvImport::defaultFile());
    auto* label = new QLabel(QStringLiteral("File CSV:"), page);
    auto* edit = new QLineEdit(file, page);
    edit->setObjectName(QStringLiteral("edFileCsv"));
    edit->setMinimumWidth(420);
    label->setBuddy(edit);
    auto* browse = new QPushButton(QStringLiteral("Sfoglia..."), page);
    browse->setObjectName(QStringLiteral("bbSfogliaCsv"));
    // Edits go straight into file, which notReady and run read instead of the widget.
    QObject::connect(edit, &QLineEdit::textChanged, page, [this](const QString& text) { file = text; });
    QObject::connect(browse, &QPushButton::clicked, page, [edit, page] {
        const QString chosen = QFileDialog::getOpenFileName(page, QStringLiteral("File CSV dei residui"),
                                                            QFileInfo(edit->text()).absolutePath(),
                                                            QStringLiteral("File CSV (*.csv *.CSV);;Tutti i file (*)"));
        if (!chosen.isEmpty())
            edit->setText(QDir::toNativeSeparators(chosen));
    });
    grid->addWidget(label, 1, 0);
    grid->addWidget(edit, 1, 1);
    grid->addWidget(browse, 1, 2);
    return page;
}

QString ResidueCsvSource::notReady() const
{
    // A path of only spaces counts as missing, since run also trims it.
    return file.trimmed().isEmpty() ? QStringLiteral("Indicare il file CSV dei residui.") : QString();
}

void ResidueCsvSource::run(TdTabelle& tables, OperationFeedback& feedback)
{
    // setFile takes the trimmed, '/'-separated path before run, and run may throw past the
    // summary.
    ResidueCsvImport import(tables, feedback);
    import.setFile(QDir::fromNativeSeparators(file.trimmed()));
    import.run();
    const QLocale locale;
    feedback.tell(OperationFeedback::Notice::Information,
                  QStringLiteral("Importati %1 accertamenti e %2 impegni da %3.")
                      .arg(locale.toString(import.rows(ResidueKind::Revenue)),
                           locale.toString(import.rows(ResidueKind::Expenditure)),
                           QDir::toNativeSeparators(import.file())));
}

TfImporta::TfImporta(TdTabelle& tables, QWidget* parent) : QDialog(parent), m_tables(tables)
{
    GuideHelp::setPage(this, QStringLiteral("importazione.html#importa-residui"));
    setObjectName(QStringLiteral("fImporta"));
    setWindowTitle(QStringLiteral("[fImporta] Importa residui"));
    auto* layout = new QVBoxLayout(this);
    auto* choice = new QHBoxLayout;
    auto* from = new QLabel(QStringLiteral("Da &importare:"), this);
    cbSorgente = new QComboBox(this);
    cbSorgente->setObjectName(QStringLiteral("cbSorgente"));
    from->setBuddy(cbSorgente);
    choice->addWidget(from);
    choice->addWidget(cbSorgente, 1);
    layout->addLayout(choice);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    auto* buttons = new QDialogButtonBox(this);
    bbImporta = buttons->addButton(QStringLiteral("&Importa"), QDialogButtonBox::AcceptRole);
    bbImporta->setObjectName(QStringLiteral("bbImporta"));
    bbImporta->setDefault(true);
    QPushButton* close = buttons->addButton(QStringLiteral("&Chiudi"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("bbChiudi"));
    layout->addWidget(buttons);
    // The page follows the combo. This works only because addSource appends the title and the page
    // together.
    connect(cbSorgente, &QComboBox::currentIndexChanged, m_pages, &QStackedWidget::setCurrentIndex);
    connect(bbImporta, &QPushButton::clicked, this, guard([this] { bbImportaClick(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Source order is fixed: the text files are index 0 and the CSV index 1, which showEvent
    // relies on.
    addSource(std::make_unique<ResidueFilesSource>());
    addSource(std::make_unique<ResidueCsvSource>());
    centreOnScreenWhenShown(this);
}

TfImporta::~TfImporta() = default;

// This runs on every show, so a source picked during an earlier opening is reset to the one
// matching the store's kind.
void TfImporta::showEvent(QShowEvent* event)
{
    // The source of the store's kind first: the text files for the
    // extraordinary store, the CSV for a store of year N.
    cbSorgente->setCurrentIndex(m_tables.reassessment().isOrdinary() ? 1 : 0);
    QDialog::showEvent(event);
}

// createPage is called exactly once per source, here. The title, page and source land at the same
// index in the three containers.
void TfImporta::addSource(std::unique_ptr<ImportSource> source)
{
    cbSorgente->addItem(source->title());
    m_pages->addWidget(source->createPage(m_pages));
    m_sources.push_back(std::move(source));
}

void TfImporta::bbImportaClick()
{
    // The current combo index picks the source at the same position in m_sources.
    ImportSource& chosen = source(cbSorgente->currentIndex());
    // A refusal is shown as an error and nothing runs; the dialog stays open for corrections.
    if (const QString why = chosen.notReady(); !why.isEmpty()) {
        messages().error(why);
        return;
    }
    ProgressFeedback feedback(this, QStringLiteral("Importa residui"));
    bool changed = false;
    // The busy state is cleared on every path out. Success sets changed, EAbort returns with
    // changed false, and any other exception is rethrown after clearing busy.
    const auto importing = [&] {
        feedback.setBusy(true);
        try {
            chosen.run(m_tables, feedback);
        } catch (const EAbort&) {
            // Told already, or stopped with "Annulla": nothing was changed.
            changed = false;
            feedback.setBusy(false);
            return;
        } catch (...) {
            feedback.setBusy(false);
            throw;
        }
        changed = true;
        feedback.setBusy(false);
    };
    // With runAlone set, the import runs inside it; otherwise it runs directly on this thread.
    try {
        if (runAlone)
            runAlone(importing);
        else
            importing();
    } catch (...) {
        // A refusal changes nothing, but a missing expenditure file comes
        // after tEntrate was replaced: the windows read the store again.
        if (imported)
            imported();
        throw;
    }
    // imported is called even after an EAbort. So the windows reread the store whether or not
    // anything changed.
    if (imported)
        imported();
    // The dialog closes only after a completed import. After an abort it stays open for another
    // try.
    if (changed)
        accept();
}

} // namespace ostrel
