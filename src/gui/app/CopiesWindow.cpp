/*
 * Lists the copies of the store that StoreCopies finds, one row per copy with its date, its two
 * counts and its path, and restores the chosen one on request. The constructor builds the widgets,
 * connects the restore button to bbRipristinaClick and fills the list through refresh. Each row
 * keeps its raw path in Qt::UserRole of column 0, and bbRipristinaClick restores from that path.
 * After a restore that finished, refresh runs again. The restore button is enabled only while some
 * row is current.
 */
#include "CopiesWindow.h"

#include "gui/platform/GuideHelp.h"

#include "core/app/DataModule.h"
#include "core/app/StoreCopies.h"
#include "core/app/WorkFolder.h"
#include "core/platform/Errors.h"
#include "core/platform/MessageBoxes.h"
#include "gui/platform/ProgressFeedback.h"
#include "gui/platform/WindowPlacement.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ostrel {

TfCopie::TfCopie(TdTabelle& tables, QWidget* parent) : QDialog(parent), m_tables(tables)
{
    GuideHelp::setPage(this, QStringLiteral("copie.html#copie"));
    setObjectName(QStringLiteral("fCopie"));
    setWindowTitle(QStringLiteral("[fCopie] Copie dell'archivio"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("Le copie fatte prima che un'importazione o un ripristino sostituisse il "
                                           "lavoro registrato, nella cartella %1 (le ultime dieci).")
                                .arg(QDir::toNativeSeparators(WorkFolder::path())),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    lvCopie = new QTreeWidget(this);
    lvCopie->setObjectName(QStringLiteral("lvCopie"));
    lvCopie->setHeaderLabels({QStringLiteral("Fatta il"), QStringLiteral("Residui"), QStringLiteral("Riaccertati"),
                              QStringLiteral("File")});
    lvCopie->setRootIsDecorated(false);
    lvCopie->setMinimumSize(640, 240);
    lvCopie->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(lvCopie);
    auto* buttons = new QDialogButtonBox(this);
    bbRipristina = buttons->addButton(QStringLiteral("&Ripristina"), QDialogButtonBox::ActionRole);
    bbRipristina->setObjectName(QStringLiteral("bbRipristina"));
    QPushButton* close = buttons->addButton(QStringLiteral("&Chiudi"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("bbChiudi"));
    layout->addWidget(buttons);
    connect(bbRipristina, &QPushButton::clicked, this, guard([this] { bbRipristinaClick(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Each change of the current row re-checks the button, so it stays disabled whenever nothing
    // is selected.
    connect(lvCopie, &QTreeWidget::currentItemChanged, this,
            [this] { bbRipristina->setEnabled(lvCopie->currentItem() != nullptr); });
    centreOnScreenWhenShown(this);
    // Filling the list here means the dialog opens with the first row already selected, when there
    // is one.
    refresh();
}

void TfCopie::refresh()
{
    lvCopie->clear();
    const QLocale locale;
    QStringList paths = StoreCopies::list(m_tables.cnOstrel);
    // The order StoreCopies::list gives is flipped, so its last path appears at the top of the
    // list.
    std::reverse(paths.begin(), paths.end());
    for (const QString& path : paths) {
        // Each copy is described on its own. A copy that cannot be read comes back with a
        // non-empty problem instead of counts.
        const StoreCopies::Copy copy = StoreCopies::describe(m_tables.cnOstrel, path);
        auto* item = new QTreeWidgetItem(lvCopie);
        item->setText(0, copy.made.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
        item->setText(3, QDir::toNativeSeparators(path));
        // Restore uses the path exactly as StoreCopies gave it, not the native-separator text
        // shown in column 3.
        item->setData(0, Qt::UserRole, path);
        // An unusable copy shows "non utilizzabile" in column 1, with the problem as its tooltip,
        // and leaves column 2 empty. The row can still be selected and restored.
        if (copy.problem.isEmpty()) {
            item->setText(1, locale.toString(copy.residues));
            item->setText(2, locale.toString(copy.registered));
        } else {
            item->setText(1, QStringLiteral("non utilizzabile"));
            item->setToolTip(1, copy.problem);
        }
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    // With no copies, nothing is current and the button below ends up disabled.
    if (lvCopie->topLevelItemCount() > 0)
        lvCopie->setCurrentItem(lvCopie->topLevelItem(0));
    bbRipristina->setEnabled(lvCopie->currentItem() != nullptr);
}

void TfCopie::bbRipristinaClick()
{
    QTreeWidgetItem* item = lvCopie->currentItem();
    if (!item)
        return;
    const QString path = item->data(0, Qt::UserRole).toString();
    // The question defaults to no, so pressing Enter does not replace the store.
    if (!messages().confirmWarningDefaultNo(
            QStringLiteral("L'archivio verrà sostituito con la copia del %1 (%2): quanto registrato dopo non sarà "
                           "più nell'archivio, che viene prima copiato a sua volta. Proseguo?")
                .arg(item->text(0), QDir::toNativeSeparators(path))))
        return;
    ProgressFeedback feedback(this, QStringLiteral("Ripristino"));
    bool done = false;
    // done becomes true only when restore returns normally. An EAbort is swallowed and leaves done
    // false.
    const auto restoring = [&] {
        feedback.setBusy(true);
        try {
            // The last argument tells the core whether this restore is running through runAlone.
            StoreCopies::restore(m_tables.cnOstrel, path, feedback, runAlone != nullptr);
            done = true;
        } catch (const EAbort&) {
        }
        feedback.setBusy(false);
    };
    // Any other exception clears the busy state and propagates to the caller unchanged.
    try {
        if (runAlone)
            runAlone(restoring);
        else
            restoring();
    } catch (...) {
        feedback.setBusy(false);
        throw;
    }
    // After an abort, restored is not called and the list keeps its old rows.
    if (!done)
        return;
    if (restored)
        restored();
    // The item's date is read before refresh, because refresh clears the list and deletes this
    // item.
    feedback.tell(OperationFeedback::Notice::Information,
                  QStringLiteral("L'archivio è stato ripristinato dalla copia del %1.").arg(item->text(0)));
    refresh();
}

} // namespace ostrel
