/*
 * Builds the attachments dialog: two buttons for attachments 5/1 and 5/2, nine currency edits on
 * tFondiVincoli, the authority header on attachments.tEnte, and the checks and detail buttons.
 * Each print button looks at StampaSu first. With the spreadsheet chosen it hands a writer to
 * StampaSu::write and stops there. Otherwise it has frxReport1 filled, prepares it under a
 * progress dialog and passes the result to preview. The edits store their values through the
 * attachments' exit handlers, while showEvent runs attachments.FormShow and done runs FormClose
 * once the focused edit has been left.
 */
#include "AttachmentsWindow.h"

#include "gui/platform/GuideHelp.h"

#include "AuthorityHeader.h"
#include "SheetOutput.h"

#include "reports/Checks.h"
#include "reports/ReportRules.h"
#include "reports/ReportSheets.h"

#include "core/app/DataModule.h"
#include "core/platform/Field.h"
#include "core/platform/MessageBoxes.h"
#include "gui/platform/Glyphs.h"
#include "gui/platform/ReportDesigner.h"
#include "gui/platform/ReportPreview.h"
#include "gui/platform/ReportProgressDialog.h"
#include "gui/platform/WindowFont.h"
#include "gui/workspace/DBEditRev.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace ostrel {

namespace {

// One fund edit: its object name, the tFondiVincoli column it edits, and the caption shown above
// it and also given to the edit itself.
struct FundEdit {
    const char* name;
    const char* column;
    const char* caption;
};

// The index picks the place, not the name: entry 0 stands alone above the boxes, entries 1 and 2
// go into "Parte accantonata" and entries 3 to 8 into "Parte vincolata", which is why DBEditRev8
// comes first.
const FundEdit kFunds[9] = {
    {"DBEditRev8", "Punto_a", "Risultato di amministrazione al 31 dicembre 2014"},
    {"DBEditRev1", "FondoCredito", "Fondo crediti di dubbia e difficile esazione"},
    {"DBEditRev2", "FondoAl", "Fondo al 31/12/2014"},
    {"DBEditRev3", "VincoloLeggi", "Vincoli derivanti da leggi e dai principi contabili"},
    {"DBEditRev4", "VincoloTrasf", "Vincoli derivanti da trasferimenti"},
    {"DBEditRev5", "VincoloMutui", "Vincoli derivanti dalla contrazione di mutui"},
    {"DBEditRev6", "VincoloEnte", "Vincoli formalmente attribuiti dall'ente"},
    {"DBEditRev7", "VincoloAltro", "Altri vincoli da specificare"},
    {"DBEditRev9", "Punto_m", "Totale parte destinata agli investimenti"},
};

} // namespace

// The tables are held by reference, so they must outlive the window; attachments works on the
// tables.cnOstrel connection.
TfStampe::TfStampe(TdTabelle& tables, QWidget* parent)
    : QDialog(parent), attachments(&tables.cnOstrel), m_tables(tables)
{
    GuideHelp::setPage(this, QStringLiteral("stampe.html#stampe"));
    setObjectName(QStringLiteral("fStampe"));
    setWindowTitle(QStringLiteral("[fStampe]"));
    setFont(windowFont(11));
    setFixedSize(670, 536);
    // By default a report is shown in a modal preview parented on this window; tests can replace
    // this.
    preview = [this](std::shared_ptr<PreparedReport> report) { ReportPreview(std::move(report), this).exec(); };

    auto* b51 = new QPushButton(QStringLiteral("Allegato 5/1"), this);
    b51->setObjectName(QStringLiteral("bAll51"));
    b51->setGeometry(10, 10, 150, 50);
    b51->setFont(windowFont(14, true));
    auto* b52 = new QPushButton(QStringLiteral("Allegato 5/2"), this);
    b52->setObjectName(QStringLiteral("bAll52"));
    b52->setGeometry(170, 10, 150, 50);
    b52->setFont(windowFont(14, true));
    // bAll51Click, bAll52Click and bVerificheClick all read StampaSu to choose between the
    // spreadsheet and the preview.
    StampaSu = new SheetOutput(this);
    StampaSu->setGeometry(330, 2, 220, 62);
    auto* quit = new QPushButton(glyphIcon(Glyph::Exit, 24), QStringLiteral("&Esci"), this);
    quit->setObjectName(QStringLiteral("bbEsci"));
    quit->setGeometry(560, 10, 100, 40);
    // Button1 and Button2 open the designer on the 5/1 and 5/2 templates; showEvent decides on
    // each showing whether they are visible.
    Button1 = new QPushButton(QStringLiteral("Report"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(10, 64, 150, 24);
    Button2 = new QPushButton(QStringLiteral("Report"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(170, 64, 150, 24);

    // The fund amounts: typing starts editing (or the table's first row).
    dsFondiVincoli.setDataSet(&tables.tFondiVincoli);
    // Currency formatting is set only if the table is already open when the window is built, and a
    // listed column the table lacks is skipped.
    if (tables.tFondiVincoli.isActive())
        for (const QString& column : Attachments::fundColumns())
            if (Field* f = tables.tFondiVincoli.findField(column))
                f->setCurrency(true);
    auto* accantonata = new QGroupBox(
        QStringLiteral("Parte accantonata (Non comprende il fondo pluriennale vincolato)"), this);
    accantonata->setGeometry(10, 150, 650, 70);
    auto* vincolata = new QGroupBox(QStringLiteral("Parte vincolata"), this);
    vincolata->setGeometry(10, 226, 650, 178);
    // Worked places: i=0 is at (10,100) on the dialog itself; i=2 gives x=10+320=330, y=18 in
    // accantonata; i=8 gives (8-3)%2=1, so x=330, and (8-3)/2=2, so y=18+104=122 in vincolata,
    // whose height of 178 still holds the edit ending at 164.
    for (int i = 0; i < 9; ++i) {
        // The cast gives the nested conditional one pointer type, since TfStampe* and QGroupBox*
        // have no common type of their own.
        QWidget* parentBox = i == 0 ? static_cast<QWidget*>(this) : i <= 2 ? accantonata : vincolata;
        QRect rect;
        if (i == 0)
            rect = QRect(10, 100, 320, 44);
        else if (i <= 2)
            rect = QRect(10 + (i - 1) * 320, 18, 310, 44);
        else
            rect = QRect(10 + ((i - 3) % 2) * 320, 18 + ((i - 3) / 2) * 52, 310, 44);
        auto* label = new QLabel(QString::fromUtf8(kFunds[i].caption), parentBox);
        // The label takes the top 18 pixels of the slot; the edit, 200 wide, sits directly under
        // it.
        label->setGeometry(rect.x(), rect.y(), rect.width(), 18);
        auto* edit = new TDBEditRev(parentBox);
        edit->setObjectName(QString::fromLatin1(kFunds[i].name));
        edit->setGeometry(rect.x(), rect.y() + 18, 200, 24);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit->setDataSource(&dsFondiVincoli);
        edit->setDataField(QString::fromLatin1(kFunds[i].column));
        edit->setCaption(QString::fromUtf8(kFunds[i].caption));
        // Every fund edit shares one exit handler, which is given the whole tFondiVincoli table
        // rather than the edit's own field.
        edit->onExit = [this] { attachments.DBEditRev1Exit(m_tables.tFondiVincoli); };
    }
    // The header of both attachments, stored as each edit is left.
    dsEnte.setDataSet(&attachments.tEnte);
    // The header's group box is returned so it can be placed here, under the fund boxes.
    addAuthorityHeader(this, QStringLiteral("Intestazione degli allegati"), dsEnte, [this] { attachments.EnteExit(); })
        ->setGeometry(10, 410, 650, 70);
    auto* checks = new QPushButton(QStringLiteral("Verifiche"), this);
    checks->setObjectName(QStringLiteral("bVerifiche"));
    checks->setGeometry(350, 488, 150, 40);
    checks->setFont(windowFont(14, true));
    auto* detail = new QPushButton(QStringLiteral("Dettaglio"), this);
    detail->setObjectName(QStringLiteral("Button3"));
    detail->setGeometry(510, 488, 150, 40);
    detail->setFont(windowFont(14, true));

    connect(b51, &QPushButton::clicked, this, guard([this] { bAll51Click(); }));
    connect(b52, &QPushButton::clicked, this, guard([this] { bAll52Click(); }));
    connect(checks, &QPushButton::clicked, this, guard([this] { bVerificheClick(); }));
    // Esci goes through reject and so through done, the same path as Esc and the close box.
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, guard([this] { design(QStringLiteral("All-51.html")); }));
    connect(Button2, &QPushButton::clicked, this, guard([this] { design(QStringLiteral("All-52.html")); }));
    // Until showDetail is set, "Dettaglio" does nothing.
    connect(detail, &QPushButton::clicked, this, guard([this] {
                if (showDetail)
                    showDetail();
            }));
}

// QWidget's own destructor would delete the children only after dsFondiVincoli and dsEnte are
// destroyed, so they are deleted here first.
TfStampe::~TfStampe()
{
    // The edits unlink from their data sources, which are members and go first.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void TfStampe::showEvent(QShowEvent* event)
{
    // The base handler runs first; the visibility and FormShow are then redone on every showing,
    // not only the first.
    QDialog::showEvent(event);
    guarded([this] {
        Button1->setVisible(ReportRules::designerAllowed());
        // isVisibleTo(this) reads the flag just set on Button1 even while the dialog itself is not
        // yet visible, so the two buttons always agree.
        Button2->setVisible(Button1->isVisibleTo(this));
        attachments.FormShow();
    });
}

void TfStampe::done(int result)
{
    // Esc and the close box leave the edit the user is in, as a click on
    // Esci does, so a value typed there is stored, not left pending behind a
    // closed window; a refused one keeps the window open.
    if (auto* edit = qobject_cast<DBEdit*>(focusWidget()); edit && edit->hasFocus()) {
        // Moving the focus onto the dialog is what makes the edit leave and store its value; if
        // the edit still has the focus afterwards, done returns early.
        setFocus(Qt::OtherFocusReason);
        if (edit->hasFocus())
            return;
    }
    // FormClose runs only when the close goes ahead, and before the dialog is actually closed.
    guarded([this] { attachments.FormClose(); });
    QDialog::done(result);
}

// The spreadsheet branch returns before frxReport1 is touched; only the preview branch has
// attachments fill the report.
void TfStampe::bAll51Click()
{
    if (StampaSu->sheetChosen()) {
        StampaSu->write(QStringLiteral("Allegato 5-1 - Determinazione del fondo pluriennale vincolato"),
                        [this](const QString& path, ReportProgress*) {
                            // This writer never uses the progress pointer.
                            ReportSheets::writeAttachment51(attachments, path);
                        });
        return;
    }
    attachments.bAll51Click(frxReport1);
    preview(ReportProgressDialog::prepare(frxReport1, this));
}

// The same two branches as bAll51Click, for attachment 5/2.
void TfStampe::bAll52Click()
{
    if (StampaSu->sheetChosen()) {
        StampaSu->write(QStringLiteral("Allegato 5-2 - Risultato di amministrazione"),
                        [this](const QString& path, ReportProgress*) {
                            ReportSheets::writeAttachment52(attachments, path);
                        });
        return;
    }
    attachments.bAll52Click(frxReport1);
    preview(ReportProgressDialog::prepare(frxReport1, this));
}

void TfStampe::bVerificheClick()
{
    // The checks run once, before the branch, so both outputs use the same list; the writer can
    // capture it by reference because write calls the writer before returning.
    const QList<Checks::Check> checks = Checks::run(m_tables.cnOstrel);
    if (StampaSu->sheetChosen()) {
        StampaSu->write(QStringLiteral("Verifiche prima della firma degli allegati 5-1 e 5-2"),
                        [&checks](const QString& path, ReportProgress* progress) {
                            ReportSheets::writeChecks(checks, path, progress);
                        });
        return;
    }
    // The checks are bound into frxReport1 and previewed like the attachments.
    Checks::bind(frxReport1, checks);
    preview(ReportProgressDialog::prepare(frxReport1, this));
}

// The template is loaded into the same frxReport1 that the prints use, then the designer runs
// modally.
void TfStampe::design(const QString& name)
{
    frxReport1.loadFromFile(ReportRules::templatePath(name));
    ReportDesigner(frxReport1, this).exec();
}

} // namespace ostrel
