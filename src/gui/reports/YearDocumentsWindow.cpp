/*
 * Builds the year documents dialog: one button per YearDocuments document, the header edits on
 * attachments.tEnte, and print(). print first asks YearDocuments for a refusal. For Fpv, Variation
 * and Checks it computes the data, then writes a spreadsheet or binds frxReport1. Every other
 * document goes through a YearListing held in m_listing. showEvent refreshes the reassessment
 * title and reopens tEnte, and done drops the listing.
 */
#include "YearDocumentsWindow.h"

#include "gui/platform/GuideHelp.h"

#include "AuthorityHeader.h"
#include "SheetOutput.h"

#include "reports/ReportSheets.h"
#include "reports/YearChecks.h"
#include "reports/YearFund.h"

#include "core/app/DataModule.h"
#include "core/platform/MessageBoxes.h"
#include "gui/platform/Glyphs.h"
#include "gui/platform/ReportPreview.h"
#include "gui/platform/ReportProgressDialog.h"
#include "gui/platform/WindowFont.h"
#include "gui/workspace/DBEditRev.h"

#include <QLabel>
#include <QPushButton>

namespace ostrel {

using Document = YearDocuments::Document;

TfStampeEsercizio::TfStampeEsercizio(TdTabelle& tables, QWidget* parent)
    : QDialog(parent), attachments(&tables.cnOstrel), m_tables(tables)
{
    GuideHelp::setPage(this, QStringLiteral("stampe.html#documenti-dell-esercizio"));
    setObjectName(QStringLiteral("fStampeEsercizio"));
    setWindowTitle(QStringLiteral("[fStampeEsercizio]"));
    setFont(windowFont(11));
    setFixedSize(670, 400);
    preview = [this](std::shared_ptr<PreparedReport> report) { ReportPreview(std::move(report), this).exec(); };

    Riaccertamento = new QLabel(this);
    Riaccertamento->setObjectName(QStringLiteral("lRiaccertamento"));
    Riaccertamento->setGeometry(10, 10, 430, 24);
    Riaccertamento->setFont(windowFont(12, true));
    StampaSu = new SheetOutput(this);
    StampaSu->setGeometry(10, 40, 220, 62);
    auto* quit = new QPushButton(glyphIcon(Glyph::Exit, 24), QStringLiteral("&Esci"), this);
    quit->setObjectName(QStringLiteral("bbEsci"));
    quit->setGeometry(560, 10, 100, 40);

    // The lists, then the fund and the variation, then the checks.
    const QList<Document> documents = YearDocuments::all();
    // Three buttons per row: i=4 is at x=10+215=225, y=112+56=168.
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const Document document = documents[i];
        auto* button = new QPushButton(YearDocuments::caption(document), this);
        // The object name is "b" followed by the document's name without its hyphens, and buttons
        // is keyed by the document's int value.
        button->setObjectName(QStringLiteral("b") + YearDocuments::name(document).remove(u'-'));
        button->setGeometry(10 + int(i % 3) * 215, 112 + int(i / 3) * 56, 205, 46);
        button->setFont(windowFont(12, true));
        buttons.insert(int(document), button);
        // The document is captured by value, so each button keeps its own.
        connect(button, &QPushButton::clicked, this, guard([this, document] { print(document); }));
    }

    // The header of every document, stored as each edit is left.
    dsEnte.setDataSet(&attachments.tEnte);
    addAuthorityHeader(this, QStringLiteral("Intestazione delle stampe"), dsEnte, [this] { attachments.EnteExit(); })
        ->setGeometry(10, 290, 650, 70);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
}

// The children are deleted before dsEnte, which QWidget's own destructor would run them after.
TfStampeEsercizio::~TfStampeEsercizio()
{
    // The edits unlink from their data source, a member that goes first.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void TfStampeEsercizio::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The title comes from the current reassessment each time the window is shown.
    Riaccertamento->setText(m_tables.reassessment().title());
    guarded([this] {
        // Closing and reopening tEnte reloads it, so the header shows what is stored now.
        attachments.tEnte.close();
        attachments.tEnte.open();
    });
}

void TfStampeEsercizio::done(int result)
{
    // Esc and the close box leave the edit the user is in, so a value typed
    // there is stored; a refused one keeps the window open.
    if (auto* edit = qobject_cast<DBEdit*>(focusWidget()); edit && edit->hasFocus()) {
        setFocus(Qt::OtherFocusReason);
        if (edit->hasFocus())
            return;
    }
    // The listing kept for a preview is released when the window closes.
    m_listing.reset();
    QDialog::done(result);
}

void TfStampeEsercizio::print(Document document)
{
    const ReassessmentYear year = m_tables.reassessment();
    // A non-empty refusal is shown as an error and nothing is printed.
    if (const QString refused = YearDocuments::refusal(YearDocuments::name(document), year); !refused.isEmpty()) {
        messages().error(refused);
        return;
    }
    LocalStore& store = m_tables.cnOstrel;
    // The title uses the residues year; it names the spreadsheet file.
    const QString title = YearDocuments::title(document, year.residuesYear());
    const bool sheet = StampaSu->sheetChosen();
    switch (document) {
    case Document::Fpv: {
        const FpvChain chain = YearFund::chain(store, year);
        if (sheet) {
            // Capturing by reference works because write runs the writer before returning.
            StampaSu->write(title, [&](const QString& path, ReportProgress*) {
                ReportSheets::writeFpv(store, chain, year, path);
            });
            return;
        }
        YearFund::bindFpv(frxReport1, store, chain, year);
        break;
    }
    case Document::Variation: {
        const BudgetVariation variation = YearFund::variation(store, year);
        if (sheet) {
            StampaSu->write(title, [&](const QString& path, ReportProgress*) {
                ReportSheets::writeVariation(store, variation, year, path);
            });
            return;
        }
        YearFund::bindVariation(frxReport1, store, variation, year);
        break;
    }
    case Document::Checks: {
        const QList<Checks::Check> checks = YearChecks::run(store, year);
        if (sheet) {
            StampaSu->write(title, [&](const QString& path, ReportProgress* progress) {
                ReportSheets::writeYearChecks(checks, year, path, progress);
            });
            return;
        }
        YearChecks::bind(frxReport1, store, checks, year);
        break;
    }
    default:
        // In the preview branch the listing stays alive after binding, until the next print
        // replaces it or done resets it; the spreadsheet branch drops it as soon as the file is
        // written.
        m_listing = std::make_unique<YearListing>(&store, year, document);
        if (sheet) {
            StampaSu->write(title, [this](const QString& path, ReportProgress* progress) {
                ReportSheets::writeYearListing(*m_listing, path, progress);
            });
            m_listing.reset();
            return;
        }
        m_listing->bind(frxReport1);
        break;
    }
    // The three data documents and the listings all reach the same preview.
    preview(ReportProgressDialog::prepare(frxReport1, this));
}

} // namespace ostrel
