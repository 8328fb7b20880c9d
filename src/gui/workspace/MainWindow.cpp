/*
 * Builds and drives the main window: a toolbar with the navigator, sector choice and tool buttons,
 * two tabs for revenues (qEntrate/dsEntrate) and expenditures (qUscite/dsUscite), and a status
 * bar. Each tab shows one residue's header and its split into elimination, re-imputation by year
 * and conservation. applyReassessment switches the widgets between the extraordinary store and a
 * store of year N. The navigator hooks, the correction buttons and reset check rights and the
 * split before any write. Each amount typed recomputes the remainder in Importo. Many widgets are
 * found again by object name, so the names given here must match every child<> lookup.
 */
#include "MainWindow.h"

#include "gui/platform/GuideHelp.h"

#include "core/sectors/Sectors.h"

#include "DBEditRev.h"
#include "HistoryWindow.h"

#include "core/app/DataModule.h"
#include "core/app/WorkFolder.h"
#include "core/import/ResidueImport.h"
#include "core/ordinary/ResidueCsvImport.h"
#include "core/workspace/YearSplit.h"
#include "core/platform/ExecutableVersion.h"
#include "core/platform/MessageBoxes.h"
#include "core/platform/OperationFeedback.h"
#include "gui/platform/DBComboBox.h"
#include "gui/platform/DBText.h"
#include "gui/platform/FocusButton.h"
#include "gui/platform/Glyphs.h"
#include "gui/platform/Growth.h"
#include "gui/platform/PageControl.h"
#include "gui/platform/ProgressFeedback.h"
#include "gui/platform/WindowFont.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QShortcut>
#include <QToolButton>
#include <QToolTip>

namespace ostrel {

namespace {

// A Post in the extraordinary store is refused unless the remainder label's text equals this
// string exactly, so it must match how that label shows a zero amount.
const char kZeroText[] = "€ ,00";

// Every toolbar and header tool button is built here with a 40-pixel glyph; callers may shrink the
// icon afterwards, as the correction buttons do.
QToolButton* glyphButton(QWidget* parent, const char* name, Glyph glyph, const QString& hint)
{
    auto* button = new FocusToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(glyphIcon(glyph, 40));
    button->setIconSize(QSize(40, 40));
    button->setToolTip(hint);
    // Reached with Tab, never focused by a click: a click leaves the focus in
    // the edit the user is in.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QGroupBox* groupBox(QWidget* parent, const char* name, const QString& caption, const QRect& rect)
{
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(rect);
    return box;
}

QLabel* label(QWidget* parent, const QString& text, const QRect& rect,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, const char* name = nullptr)
{
    auto* l = new QLabel(text, parent);
    // The name is set only when given, because most labels are never looked up again.
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(rect);
    l->setAlignment(alignment);
    return l;
}

// A data-aware text bound to one field; long text is elided unless the caller asks it to shrink,
// as the two amount displays do.
DBText* dbText(QWidget* parent, const char* name, DataSource* source, const QString& field,
               const QRect& rect, DBText::Overflow overflow = DBText::Overflow::Elide)
{
    auto* t = new DBText(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setDataSource(source);
    t->setDataField(field);
    t->setGeometry(rect);
    t->setOverflow(overflow);
    return t;
}

// Amounts are right-aligned; every other field is forced to capitals, which is why the yearly
// motivation edit is built by hand in yearPanel.
TDBEditRev* dbEdit(QWidget* parent, const char* name, DataSource* source, const QString& field,
                   const QString& caption, const QRect& rect, bool amount)
{
    auto* e = new TDBEditRev(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDataSource(source);
    e->setDataField(field);
    e->setCaption(caption);
    e->setGeometry(rect);
    if (amount)
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else
        e->setUpperCase();
    return e;
}

// A light-blue panel with rounded corners, as the residue's description and
// remainder are shown.
QFrame* roundedPanel(QWidget* parent, const QRect& rect)
{
    auto* frame = new QFrame(parent);
    frame->setGeometry(rect);
    frame->setObjectName(QStringLiteral("roundedPanel"));
    // The style is keyed to the object name, so the fill, border and rounding stay on the panel
    // and do not pass down to the labels inside it.
    frame->setStyleSheet(QStringLiteral(
        "QFrame#roundedPanel { background: #dcebfa; border: 1px solid #8fb0d6; border-radius: 8px; }"));
    return frame;
}

// A window larger than its design size gives the header's texts (the
// description, the chapter's and the responsible) most of the extra width,
// and the header half the extra height, most of it to the description; the
// split boxes follow the header, the causes come a little lower.
constexpr qreal kTexts = 0.75;
// Each Growth lists four fractions of the window's extra size, {left, right, top, bottom}, telling
// how far each edge moves. With a window 200 pixels taller than designed, the header's bottom
// moves 100 pixels (kHeader), the description's bottom moves 70 (kDescriptionHeight), and the
// causes move down 150 (kCauses).
constexpr qreal kHeader = 0.5;
constexpr qreal kDescriptionHeight = 0.35;
constexpr qreal kCauses = 0.75;

// The three causes under the split boxes, full width, capitals only.
void causeEdits(GrowthLayout& growth, QWidget* page, DataSource* source, int top, const char* const names[3])
{
    const QString captions[3] = {QStringLiteral("Causale eliminazione"),
                                 QStringLiteral("Causale reimputazione"),
                                 QStringLiteral("Causale conservazione")};
    // Each cause takes 46 pixels: the caption at top + 46i and its edit 19 pixels lower. The
    // caption is named "lb" plus the edit's name, which applyReassessment relies on to hide both
    // together.
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = QByteArray("lb") + names[i];
        // The caption only moves down with the causes; the edit below it also widens to the full
        // extra width.
        growth.add(label(page, captions[i], QRect(12, top + i * 46, 400, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         name.constData()),
                   {0, 0, kCauses, kCauses});
        // The caption doubles as the edit's caption in messages. The fields come from
        // Reassessment::causes() in the same order as the three captions.
        growth.add(dbEdit(page, names[i], source, Reassessment::causes()[i], captions[i],
                          QRect(12, top + 19 + i * 46, 896, 26), false),
                   {0, 1, kCauses, kCauses});
    }
}

// The residue's identification, the same on both tabs.
struct HeaderNames {
    // Object names for one tab's header. Later lookups such as DBText3, sbModificaE or DBEditRev22
    // find the widgets only through these names.
    const char* box;
    QString caption;
    const char* label;     // clAccertamento / clImpegno
    const char* labelField;
    const char* description;
    const char* chapter;
    const char* ueb;
    const char* modify;
    const char* save;
    // The residue as imported, bound to field ImportoBak.
    const char* original;
    // The remainder still to split, bound to field Importo.
    const char* remainder;
    // The hidden editor shown in place of the remainder while the residue amount is corrected.
    const char* amountEditor;
    const char* chapterBox;
    const char* chapterDescription;
    const char* responsibleCode;
    const char* responsible;
    const char* uebCaption;
};

// Builds a tab's header in a 908 x 272 box. The left side holds the residue label, description,
// chapter details and responsible. The right side holds the chapter and UEB, the original amount
// with its modify and save buttons, and the remainder with its hidden editor.
void residueHeader(GrowthLayout& growth, QWidget* page, DataSource* source, const HeaderNames& n)
{
    QGroupBox* box = groupBox(page, n.box, n.caption, QRect(6, 4, 908, 272));
    growth.add(box, {0, 1, 0, kHeader});
    // The box's large bold title font is inherited by its children; plain() gives the panels the
    // normal size back, so their contents start from it.
    box->setFont(windowFont(16, true));
    const QFont normal = windowFont(13);
    auto plain = [&](QWidget* w) {
        w->setFont(normal);
        return w;
    };

    DBText* residue = dbText(box, n.label, source, n.labelField, QRect(14, 28, 300, 26));
    residue->setFont(windowFont(18, true));

    QFrame* descriptionPanel = roundedPanel(box, QRect(14, 60, 570, 92));
    plain(descriptionPanel);
    growth.add(descriptionPanel, {0, kTexts, 0, kDescriptionHeight});
    DBText* description = dbText(descriptionPanel, n.description, source, "Descrizione",
                                 QRect(10, 6, 550, 80));
    growth.add(description, {0, kTexts, 0, kDescriptionHeight});
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description->setFont(windowFont(14, true));

    QGroupBox* chapterBox = groupBox(box, n.chapterBox, QStringLiteral("Descrizione Capitolo:"),
                                     QRect(14, 156, 570, 60));
    plain(chapterBox);
    // Its top follows the description's bottom (0.35) and its bottom follows the header's (0.5),
    // so the two share the header's extra height without overlapping.
    growth.add(chapterBox, {0, kTexts, kDescriptionHeight, kHeader});
    DBText* chapterDescription = dbText(chapterBox, n.chapterDescription, source, "Oggetto",
                                        QRect(10, 18, 550, 38));
    // Its fractions are relative to the chapter box, which itself grows by 0.5 − 0.35 = 0.15 of
    // the extra height, so the text fills the box.
    growth.add(chapterDescription, {0, kTexts, 0, kHeader - kDescriptionHeight});
    chapterDescription->setWordWrap(true);
    chapterDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The responsible's lines move down with the header's bottom and never grow taller.
    growth.add(plain(label(box, QStringLiteral("Responsabile:"), QRect(14, 222, 110, 20))), {0, 0, kHeader, kHeader});
    DBText* code = dbText(box, n.responsibleCode, source, "CodResp", QRect(126, 222, 60, 20));
    code->setFont(windowFont(13, true));
    growth.add(code, {0, 0, kHeader, kHeader});
    growth.add(plain(dbText(box, n.responsible, source, "Responsabile", QRect(14, 242, 570, 20))),
               {0, kTexts, kHeader, kHeader});

    // Right column: chapter, original residue, remainder, spread over the
    // header's height.
    constexpr qreal amounts = 1 - kTexts;
    // The right column takes the remaining quarter of the extra width. Its frames move right by
    // 0.75 and reach 1, while their contents widen by the 0.25 difference.
    QFrame* chapterFrame = new QFrame(box);
    chapterFrame->setGeometry(596, 24, 300, 56);
    chapterFrame->setFrameShape(QFrame::StyledPanel);
    plain(chapterFrame);
    growth.add(chapterFrame, {kTexts, 1, 0, 0});
    label(chapterFrame, QStringLiteral("Capitolo:"), QRect(10, 6, 80, 20));
    DBText* chapter = dbText(chapterFrame, n.chapter, source, "clCapitolo", QRect(92, 6, 200, 20));
    chapter->setFont(windowFont(13, true));
    growth.add(chapter, {0, amounts, 0, 0});
    label(chapterFrame, QStringLiteral("UEB:"), QRect(10, 28, 80, 20), Qt::AlignLeft | Qt::AlignVCenter, n.uebCaption);
    DBText* ueb = dbText(chapterFrame, n.ueb, source, "UEB", QRect(92, 28, 200, 20));
    ueb->setFont(windowFont(13, true));
    growth.add(ueb, {0, amounts, 0, 0});

    QFrame* originalFrame = new QFrame(box);
    originalFrame->setGeometry(596, 86, 300, 62);
    originalFrame->setFrameShape(QFrame::StyledPanel);
    plain(originalFrame);
    // The original amount's frame moves down by a quarter of the extra height, halfway between the
    // chapter frame and the remainder panel.
    growth.add(originalFrame, {kTexts, 1, kHeader / 2, kHeader / 2});
    label(originalFrame, QStringLiteral("Residuo originario"), QRect(10, 4, 200, 18));
    DBText* original = dbText(originalFrame, n.original, source, "ImportoBak", QRect(10, 24, 230, 30),
                              DBText::Overflow::Shrink);
    original->setFont(windowFont(16, true));
    original->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    growth.add(original, {0, amounts, 0, 0});
    QToolButton* modify = glyphButton(originalFrame, n.modify, Glyph::Pencil,
                                      QStringLiteral("Modifica l'importo residuo"));
    modify->setIconSize(QSize(28, 28));
    modify->setAutoRaise(true);
    modify->setGeometry(252, 14, 40, 40);
    growth.add(modify, {amounts, amounts, 0, 0});
    QToolButton* save = glyphButton(originalFrame, n.save, Glyph::Save,
                                    QStringLiteral("Registra l'importo residuo"));
    save->setIconSize(QSize(28, 28));
    save->setAutoRaise(true);
    // Save takes the modify button's exact spot; showAmountCorrection shows one of the two at a
    // time, and save starts hidden.
    save->setGeometry(252, 14, 40, 40);
    growth.add(save, {amounts, amounts, 0, 0});
    save->hide();

    QFrame* remainderPanel = roundedPanel(box, QRect(596, 154, 300, 108));
    plain(remainderPanel);
    growth.add(remainderPanel, {kTexts, 1, kHeader, kHeader});
    label(remainderPanel, QStringLiteral("Residuo"), QRect(12, 8, 200, 20))->setFont(windowFont(14, true));
    DBText* remainder = dbText(remainderPanel, n.remainder, source, "Importo", QRect(12, 40, 276, 44),
                               DBText::Overflow::Shrink);
    remainder->setFont(windowFont(26, true));
    remainder->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    growth.add(remainder, {0, amounts, 0, 0});
    // Bound to Importo like the remainder text beneath it, and shown over it only while a
    // correction is open.
    TDBEditRev* editor = dbEdit(remainderPanel, n.amountEditor, source, "Importo", QStringLiteral("Residuo"),
                                QRect(12, 44, 276, 36), true);
    editor->setFont(windowFont(20, true));
    growth.add(editor, {0, amounts, 0, 0});
    editor->hide();
}

// One column of amounts: caption above, edit below, both widening as
// `across` says. The field's messages name it by the caption, or by
// fieldCaption where the caption alone says too little.
TDBEditRev* amountColumn(GrowthLayout& growth, Growth across, QGroupBox* box, const QString& caption,
                         const char* name, DataSource* source, const QString& field, int left, int width,
                         const char* captionName = nullptr, const QString& fieldCaption = QString())
{
    // Caption and edit share the same growth, the caption at y 22 and the edit at y 42, so each
    // column widens as one piece.
    growth.add(label(box, caption, QRect(left, 22, width, 18), Qt::AlignCenter, captionName), across);
    // Without fieldCaption, a caption such as " Oltre " is trimmed to "Oltre"; the re-imputation
    // columns pass reimputationName instead.
    TDBEditRev* edit = dbEdit(box, name, source, field, fieldCaption.isEmpty() ? caption.trimmed() : fieldCaption,
                              QRect(left, 42, width, 26), true);
    growth.add(edit, across);
    return edit;
}

// The i-th of `count` columns sharing a box's extra width `share`.
Growth column(int i, int count, qreal share)
{
    // Fractions are relative to the box, which itself widens by share. For example, column 1 of 4
    // with share 0.56 has its edges move 0.14 and 0.28 of the extra width.
    return {share * i / count, share * (i + 1) / count, 0, 0};
}

// The re-imputation columns' captions and the names the messages give them.
QStringList reimputationCaptions()
{
    // The build-time captions; applyReassessment sets them again from the store's year, always
    // with " Oltre " as the fourth.
    return Reassessment::yearCaptions() << QStringLiteral(" Oltre ");
}

QString reimputationName(const QString& caption)
{
    // " Oltre " gives "Reimputazione oltre"; a year caption gives "Reimputazione" followed by the
    // year in lower case.
    return QStringLiteral("Reimputazione ") + caption.trimmed().toLower();
}

// Where the causes are, in a store of year N: what cannot be done with the
// residue, the cause of its elimination (with, on revenues, the doubtful
// flag) and the motivation.
struct YearNames {
    const char* panel;
    const char* notes;
    const char* cause;
    const char* doubtful; // nullptr on expenditures
    const char* motivation;
};

// Builds the year-N outcome panel, which stays hidden until applyReassessment shows it for a store
// of year N. It holds a red notes line, the cause combo with choices from YearSplit::causeChoices,
// the doubtful flag on revenues only, and the motivation edit.
void yearPanel(GrowthLayout& growth, QWidget* page, DataSource* source, ResidueKind kind, int top,
               const YearNames& n)
{
    auto* panel = new QWidget(page);
    panel->setObjectName(QString::fromLatin1(n.panel));
    panel->setGeometry(6, top, 908, 130);
    growth.add(panel, {0, 1, kCauses, kCauses});
    // Left empty here; showYearNotes writes YearSplit::notes into it whenever the record changes.
    QLabel* notes = label(panel, QString(), QRect(6, 0, 896, 32), Qt::AlignLeft | Qt::AlignTop, n.notes);
    notes->setWordWrap(true);
    notes->setStyleSheet(QStringLiteral("color: #9c1f1f;"));
    growth.add(notes, {0, 1, 0, 0});
    label(panel, QStringLiteral("Causa dell'eliminazione"), QRect(6, 34, 300, 18));
    auto* cause = new DBComboBox(panel);
    cause->setObjectName(QString::fromLatin1(n.cause));
    cause->setGeometry(6, 53, 300, 26);
    cause->setAccessibleName(QStringLiteral("Causa dell'eliminazione"));
    cause->setChoices(YearSplit::causeChoices(kind));
    cause->setDataSource(source);
    cause->setDataField(QStringLiteral("Causa"));
    if (n.doubtful) {
        auto* doubtful = new DBCheckBox(QStringLiteral("Dubbia esigibilità"), panel);
        doubtful->setObjectName(QString::fromLatin1(n.doubtful));
        doubtful->setToolTip(QStringLiteral("Residuo mantenuto di dubbia esigibilità, per il fondo crediti"));
        doubtful->setDataSource(source);
        doubtful->setDataField(QStringLiteral("Dubbio"));
        // Room for the caption in the window's font, which is set after the panel is built.
        doubtful->setGeometry(330, 53, 260, 26);
    }
    label(panel, QStringLiteral("Motivazione"), QRect(6, 82, 400, 18));
    // Written as a sentence: not in capitals as the causes of the extraordinary store.
    auto* motivation = new TDBEditRev(panel);
    // Built directly rather than through dbEdit, so it is neither right-aligned nor forced to
    // capitals.
    motivation->setObjectName(QString::fromLatin1(n.motivation));
    motivation->setDataSource(source);
    motivation->setDataField(QStringLiteral("Motivazione"));
    motivation->setCaption(QStringLiteral("Motivazione"));
    motivation->setGeometry(6, 101, 896, 26);
    growth.add(motivation, {0, 1, 0, 0});
    panel->hide();
}

} // namespace

// Tells the status bar where the navigator's data set is.
class TfMain::PositionLink : public DataLink {
public:
    // Linked to both data sources, so the hidden tab's set is heard too. The destructor removes
    // both links before the sources can go.
    explicit PositionLink(TfMain& window) : m_window(window)
    {
        m_window.dsEntrate.addLink(this);
        m_window.dsUscite.addLink(this);
    }
    ~PositionLink() override
    {
        m_window.dsEntrate.removeLink(this);
        m_window.dsUscite.removeLink(this);
    }
    void activeChanged() override { m_window.showPosition(); }
    // Besides the position, the year notes of both tabs are refreshed, because a new record can
    // open or close their re-imputation columns.
    void dataSetChanged() override
    {
        m_window.showPosition();
        m_window.showYearNotes(ResidueKind::Revenue);
        m_window.showYearNotes(ResidueKind::Expenditure);
    }
    void recordChanged(Field* field) override
    {
        // A call naming one field returns at once, so typing into a field does not refresh the
        // position and notes; only calls without a field do.
        if (field)
            return;
        m_window.showPosition();
        m_window.showYearNotes(ResidueKind::Revenue);
        m_window.showYearNotes(ResidueKind::Expenditure);
    }

private:
    TfMain& m_window;
};

// The order of construction matters. The queries get their SQL before the sources attach, and the
// pages exist before child<> looks up their widgets. The position link comes after the status bar
// it writes to, and the handlers are connected before FormCreate loads any data.
TfMain::TfMain(TdTabelle& tables, bool importResidues, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      qEntrate(ResidueKind::Revenue.query(), &tables.cnOstrel),
      qUscite(ResidueKind::Expenditure.query(), &tables.cnOstrel), m_tables(tables)
{
    GuideHelp::setPage(this, QStringLiteral("finestra-principale.html#finestra-principale"));
    setObjectName(QStringLiteral("fMain"));
    setFont(windowFont(13));
    // Laid out at 928 x 723, the size it starts at; it may be maximised or
    // made larger, never smaller.
    resize(928, 723);
    m_growth = new GrowthLayout(this, QSize(928, 723));
    // Each query is given its kind's SQL before dsEntrate and dsUscite attach to it.
    for (const ResidueKind kind : ResidueKind::both())
        Reassessment::defineQuery(query(kind), kind);
    // Typing does not start an edit. The refusal hooks set in connectHandlers then point the user
    // to F2.
    dsEntrate.autoEdit = false;
    dsUscite.autoEdit = false;
    dsEntrate.setDataSet(&qEntrate);
    dsUscite.setDataSet(&qUscite);

    createToolbar();
    PageControl1 = new PageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(4, 109, 920, 586);
    m_growth->add(PageControl1, {0, 1, 0, 1});
    PageControl1->addTab(createRevenuePage(), QStringLiteral("Entrate"));
    PageControl1->addTab(createExpenditurePage(), QStringLiteral("Uscite"));
    // A child of the tab control, so it can lie over the pages; showHowToStart sizes and shows it,
    // and applyReassessment rewrites its text by store kind.
    lbComeIniziare = new QLabel(PageControl1);
    lbComeIniziare->setObjectName(QStringLiteral("lbComeIniziare"));
    lbComeIniziare->setWordWrap(true);
    lbComeIniziare->setAlignment(Qt::AlignCenter);
    lbComeIniziare->setAutoFillBackground(true);
    lbComeIniziare->setMargin(40);
    lbComeIniziare->setFont(windowFont(16));
    lbComeIniziare->setText(
        QStringLiteral("<p><b>Nessun residuo in questo archivio.</b></p><p>Per cominciare si importano i residui "
                       "scritti dal programma di contabilità: pulsante <b>Archivio</b> qui sopra, "
                       "<b>Importa residui...</b>, e si scelgono i due file di testo, quello degli accertamenti "
                       "(97RIAE14.TXT) e quello degli impegni (97RIAU14.TXT), che di solito sono nella cartella "
                       "%1.</p>")
            .arg(QDir::toNativeSeparators(WorkFolder::path()).toHtmlEscaped()));
    lbComeIniziare->hide();
    // Watched for resizes, so the hint keeps covering the page when the window grows.
    PageControl1->installEventFilter(this);
    // These four lookups depend on the names passed to residueHeader; they serve the remainder
    // colour and the correction state.
    DBText3 = child<DBText>("DBText3");
    DBText10 = child<DBText>("DBText10");
    sbModificaE = child<QToolButton>("sbModificaE");
    sbModificaU = child<QToolButton>("sbModificaU");
    createStatusBar();
    m_positionLink = std::make_unique<PositionLink>(*this);
    connectHandlers();
    guarded([&] { FormCreate(importResidues); });
    // Runs after FormCreate, so the buttons reflect whether the store loaded and holds residues.
    enableBrowseControls(true);
}

TfMain::~TfMain()
{
    // The filters are removed first, so no event reaches this window's handlers while its children
    // are being deleted.
    for (const char* name : {"DBEditRev22", "DBEditRev23"})
        child<TDBEditRev>(name)->removeEventFilter(this);
    PageControl1->removeEventFilter(this);
    // The controls unlink from their data sources, which are members and
    // would otherwise go first.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void TfMain::createToolbar()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 928, 105);
    m_growth->add(Panel1, {0, 1, 0, 0});
    static_cast<QFrame*>(Panel1)->setFrameShape(QFrame::StyledPanel);
    DBNavigator1 = new DBNavigator(Panel1);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    // Eight 44-pixel navigator buttons plus a 6-pixel margin.
    DBNavigator1->setGeometry(8, 28, 8 * 44 + 6, 50);
    DBNavigator1->setDataSource(&dsEntrate);
    auto* sectorLabel = new QLabel(QStringLiteral("Se&ttore:"), Panel1);
    sectorLabel->setObjectName(QStringLiteral("lbSettore"));
    sectorLabel->setGeometry(8, 81, 56, 20);
    cbSettore = new QComboBox(Panel1);
    cbSettore->setObjectName(QStringLiteral("cbSettore"));
    cbSettore->setGeometry(64, 80, 300, 22);
    cbSettore->setToolTip(QStringLiteral("Limita i residui mostrati, la ricerca e la barra di stato a un settore"));
    sectorLabel->setBuddy(cbSettore);
    // Hidden until applyReassessment finds a store of year N.
    sectorLabel->setVisible(false);
    cbSettore->setVisible(false);
    connect(cbSettore, &QComboBox::activated, this, guard([this] { cbSettoreChange(); }));
    // Tool buttons go left to right from x 380, 72 apart: each is 64 wide with an 8-pixel gap.
    int left = 380;
    auto place = [&](QToolButton* b) {
        b->setGeometry(left, 20, 64, 64);
        left += 72;
        return b;
    };
    bbReset = place(glyphButton(Panel1, "bbReset", Glyph::Reset,
                                QStringLiteral("Resetta l'accertamento/impegno riportandolo allo stato originario")));
    bbExport = place(glyphButton(Panel1, "bbExport", Glyph::Export, QStringLiteral("Esportazione dati")));
    bbCerca = place(glyphButton(Panel1, "bbCerca", Glyph::Search,
                                QStringLiteral("Effettuare ricerche e raggruppare i dati in modi diversi")));
    bbStampe = place(glyphButton(Panel1, "bbStampe", Glyph::Print, QStringLiteral("Stampe")));
    bbLegenda = place(glyphButton(Panel1, "bbLegenda", Glyph::Legend, QStringLiteral("Legenda")));
    bbArchivio = place(glyphButton(Panel1, "bbArchivio", Glyph::Database,
                                   QStringLiteral("Archivio: importa i residui, copie dell'archivio")));
    bbArchivio->setPopupMode(QToolButton::InstantPopup);
    auto* archive = new QMenu(bbArchivio);
    archive->setObjectName(QStringLiteral("mnArchivio"));
    QAction* importAction = archive->addAction(QStringLiteral("&Importa residui..."));
    importAction->setObjectName(QStringLiteral("acImporta"));
    QAction* copiesAction = archive->addAction(QStringLiteral("&Copie dell'archivio..."));
    copiesAction->setObjectName(QStringLiteral("acCopie"));
    QAction* sheetsAction = archive->addAction(QStringLiteral("&Fogli dei settori..."));
    sheetsAction->setObjectName(QStringLiteral("acFogli"));
    sheetsAction->setVisible(false); // a store of year N only
    // Each action calls its window function only when one has been set from outside; an unset one
    // does nothing.
    connect(sheetsAction, &QAction::triggered, this, guard([this] {
                if (showWorklists)
                    showWorklists();
            }));
    QAction* sectorsAction = archive->addAction(QStringLiteral("&Settori e chiusura della ricognizione..."));
    sectorsAction->setObjectName(QStringLiteral("acSettori"));
    sectorsAction->setVisible(false);
    connect(sectorsAction, &QAction::triggered, this, guard([this] {
                if (showSectors)
                    showSectors(false);
            }));
    QAction* summaryAction = archive->addAction(QStringLiteral("&Riepilogo dei settori..."));
    summaryAction->setObjectName(QStringLiteral("acRiepilogo"));
    summaryAction->setVisible(false);
    connect(summaryAction, &QAction::triggered, this, guard([this] {
                // The summary is checked against the officer's rights before it opens; the sheets
                // and the sample are opened without a check.
                if (refused(StoreRights::Task::Summary))
                    return;
                if (showSectors)
                    showSectors(true);
            }));
    QAction* sampleAction = archive->addAction(QStringLiteral("Ca&mpione del revisore..."));
    sampleAction->setObjectName(QStringLiteral("acCampione"));
    sampleAction->setVisible(false);
    connect(sampleAction, &QAction::triggered, this, guard([this] {
                if (showAuditSample)
                    showAuditSample();
            }));
    QAction* historyAction = archive->addAction(QStringLiteral("S&toria del residuo..."));
    historyAction->setObjectName(QStringLiteral("acStoria"));
    historyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    // The key works with the menu closed, too.
    addAction(historyAction);
    // Uses the tab shown, not the navigator's set; showHistory explains when there is no residue
    // to show.
    connect(historyAction, &QAction::triggered, this, guard([this] { showHistory(); }));
    archive->addSeparator();
    QAction* guideAction = archive->addAction(QStringLiteral("&Guida di Ostrel"));
    guideAction->setObjectName(QStringLiteral("acGuida"));
    guideAction->setShortcut(QKeySequence(Qt::Key_F1));
    guideAction->setShortcutContext(Qt::WidgetShortcut); // F1 itself is the application's
    connect(guideAction, &QAction::triggered, this, [this] { GuideHelp::open(GuideHelp::pageFor(this)); });
    bbArchivio->setMenu(archive);
    // Import and copies are refused up front, with the reason, when the officer may not do them.
    connect(importAction, &QAction::triggered, this, guard([this] {
                if (refused(StoreRights::Task::Import))
                    return;
                if (showImport)
                    showImport();
            }));
    connect(copiesAction, &QAction::triggered, this, guard([this] {
                if (refused(StoreRights::Task::Restore))
                    return;
                if (showCopies)
                    showCopies();
            }));
    bbEsci = new QPushButton(glyphIcon(Glyph::Exit, 32), QStringLiteral("&Esci"), Panel1);
    bbEsci->setObjectName(QStringLiteral("bbEsci"));
    bbEsci->setIconSize(QSize(32, 32));
    // Its right edge sits 8 pixels in from the design width; growth {1,1,0,0} keeps it at the
    // right as the window widens.
    bbEsci->setGeometry(928 - 8 - 110, 24, 110, 56);
    m_growth->add(bbEsci, {1, 1, 0, 0});
    bbEsci->setToolTip(QStringLiteral("Esci dal programma"));
    bbEsci->setFocusPolicy(Qt::TabFocus);
}

void TfMain::createStatusBar()
{
    StatusBar1 = new QFrame(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // Its top at 697 puts it at the foot of the 723-pixel design; growth {0,1,1,1} moves it down
    // without making it taller.
    StatusBar1->setGeometry(0, 697, 928, 26);
    m_growth->add(StatusBar1, {0, 1, 1, 1});
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    // Fixed places: a label whose text changes then repaints alone, without
    // laying the bar out again at every move.
    auto part = [this](const char* name, int left, int width, Qt::Alignment alignment) {
        auto* text = new QLabel(StatusBar1);
        text->setObjectName(QString::fromLatin1(name));
        text->setGeometry(left, 1, width, 24);
        text->setAlignment(alignment | Qt::AlignVCenter);
        return text;
    };
    stPosizione = part("stPosizione", 8, 196, Qt::AlignLeft);
    stArchivio = part("stArchivio", 208, 104, Qt::AlignLeft);
    stRiaccertati = part("stRiaccertati", 316, 160, Qt::AlignRight);
    stDaRiaccertare = part("stDaRiaccertare", 480, 180, Qt::AlignRight);
    stDaAssegnare = part("stDaAssegnare", 664, 256, Qt::AlignRight);
    // The three counts move right with the window, while the position and the store kind stay at
    // the left.
    for (QLabel* counts : {stRiaccertati, stDaRiaccertare, stDaAssegnare})
        m_growth->add(counts, {1, 1, 0, 0});
}

QWidget* TfMain::createRevenuePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    GrowthLayout& growth = *m_growth;
    residueHeader(growth, page, &dsEntrate,
                  {"GroupBox1",
                   QStringLiteral("Residuo attivo al 31/12/2014 determinato con le vecchie regole - Accertamento:"),
                   "DBText1", "clAccertamento", "DBText4", "DBText5", "DBText7", "sbModificaE",
                   "sbRegistraE", "DBText6", "DBText3", "DBEditRev22", "GroupBox9", "DBText17", "DBText8",
                   "DBText2", "lbUEBE"});
    // Just below the 272-pixel header box, which starts at y 4.
    const int top = 282;
    // The three boxes share the extra width as they share the page.
    constexpr qreal eliminationShare = 0.22;
    // 0.22 + 0.56 leaves 0.22 for conservation, so the three boxes share the whole extra width.
    constexpr qreal reimputationShare = 0.56;
    QGroupBox* elimination = groupBox(page, "GroupBox6", QStringLiteral("Eliminazione"), QRect(6, top, 200, 82));
    growth.add(elimination, {0, eliminationShare, kHeader, kHeader});
    amountColumn(growth, column(0, 1, eliminationShare), elimination, QStringLiteral("Residuo attivo eliminato"),
                 "DBEditRev1", &dsEntrate, "ResEliminato", 10, 180);
    QGroupBox* reimputation = groupBox(page, "GroupBox2", QStringLiteral("Reimputazione: residuo reimputato"),
                                       QRect(212, top, 496, 82));
    growth.add(reimputation, {eliminationShare, eliminationShare + reimputationShare, kHeader, kHeader});
    const char* names[4] = {"DBEditRev3", "DBEditRev4", "DBEditRev5", "DBEditRev6"};
    const char* captionNames[4] = {"stAnno1", "stAnno2", "stAnno3", "stAnnoO"};
    const QStringList captions = reimputationCaptions();
    // The columns take destinations 1 to 4 of the revenue list, 120 pixels apart inside the box.
    for (int i = 0; i < 4; ++i)
        amountColumn(growth, column(i, 4, reimputationShare), reimputation, captions[i], names[i], &dsEntrate,
                     Reassessment::destinations(ResidueKind::Revenue)[1 + i], 10 + i * 120, 114, captionNames[i],
                     reimputationName(captions[i]));
    QGroupBox* conservation = groupBox(page, "GroupBox7", QStringLiteral("Conservazione"), QRect(714, top, 200, 82));
    growth.add(conservation, {eliminationShare + reimputationShare, 1, kHeader, kHeader});
    amountColumn(growth, column(0, 1, 1 - eliminationShare - reimputationShare), conservation,
                 QStringLiteral("Mantenuto a residuo"), "DBEditRev2", &dsEntrate, "ResMantenuto", 10, 180);
    const char* const causes[3] = {"DBEditRev7", "DBEditRev8", "DBEditRev9"};
    // The causes at top + 110 and the year panel at top + 100 overlap; applyReassessment shows
    // only one of them at a time.
    causeEdits(growth, page, &dsEntrate, top + 110, causes);
    yearPanel(growth, page, &dsEntrate, ResidueKind::Revenue, top + 100,
              {"pnEsitoE", "lbNoteE", "cbCausaE", "ckDubbioE", "edMotivazioneE"});
    return page;
}

QWidget* TfMain::createExpenditurePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet2"));
    GrowthLayout& growth = *m_growth;
    residueHeader(growth, page, &dsUscite,
                  {"GroupBox3",
                   QStringLiteral("Residuo passivo al 31/12/2014 determinato con le vecchie regole - Impegno:"),
                   "DBText9", "clImpegno", "DBText11", "DBText12", "DBText13", "sbModificaU", "sbRegistraU",
                   "DBText15", "DBText10", "DBEditRev23", "GroupBox10", "DBText18", "DBText16", "DBText14",
                   "lbUEBU"});
    const int top = 282;
    QGroupBox* elimination = groupBox(page, "GroupBox5",
                                      QStringLiteral("Eliminazione: residuo passivo mandato in economia. Avanzo:"),
                                      QRect(6, top, 372, 128));
    // 0.4 + 0.44 leaves 0.16 for conservation.
    constexpr qreal eliminationShare = 0.4;
    constexpr qreal reimputationShare = 0.44;
    growth.add(elimination, {0, eliminationShare, kHeader, kHeader});
    QFont titleFont = windowFont(13);
    // The long caption is drawn at 12 pixels inside a 372-pixel box; the edits below get the
    // 13-point font back one by one.
    titleFont.setPixelSize(12);
    elimination->setFont(titleFont);
    const char* eliminated[4] = {"DBEditRev10", "DBEditRev19", "DBEditRev20", "DBEditRev21"};
    const QString eliminatedCaptions[4] = {QStringLiteral("Libero"), QStringLiteral(" Accanton."),
                                           QStringLiteral(" Vincolato"), QStringLiteral(" Destinato")};
    const QString quotas[4] = {QStringLiteral("Avanzo libero"), QStringLiteral("Avanzo accantonato"),
                               QStringLiteral("Avanzo vincolato"), QStringLiteral("Avanzo destinato")};
    // Expenditure destinations 0 to 3 are the four surplus quotas, each named in messages by its
    // quota rather than by its short caption.
    for (int i = 0; i < 4; ++i)
        amountColumn(growth, column(i, 4, eliminationShare), elimination, eliminatedCaptions[i], eliminated[i],
                     &dsUscite, Reassessment::destinations(ResidueKind::Expenditure)[i], 8 + i * 90, 86, nullptr,
                     quotas[i])
            ->setFont(windowFont(13));
    QGroupBox* reimputation = groupBox(page, "GroupBox4", QStringLiteral("Reimputazione: residuo reimputato"),
                                       QRect(384, top, 376, 128));
    growth.add(reimputation, {eliminationShare, eliminationShare + reimputationShare, kHeader, kHeader});
    const char* reimputed[4] = {"DBEditRev11", "DBEditRev12", "DBEditRev13", "DBEditRev14"};
    const char* checks[4] = {"DBCheckBox2", "DBCheckBox3", "DBCheckBox4", "DBCheckBox5"};
    const char* captionNames[4] = {"stAnnoU1", "stAnnoU2", "stAnnoU3", "stAnnoUO"};
    const QStringList years = reimputationCaptions();
    for (int i = 0; i < 4; ++i) {
        const int left = 8 + i * 91;
        const Growth across = column(i, 4, reimputationShare);
        // Re-imputed years take expenditure destinations 4 to 7, after the four quotas.
        amountColumn(growth, across, reimputation, years[i], reimputed[i], &dsUscite,
                     Reassessment::destinations(ResidueKind::Expenditure)[4 + i], left, 86, captionNames[i],
                     reimputationName(years[i]));
        // The caption wraps on two lines beside the box, as the column is narrow.
        auto* check = new DBCheckBox(QString(), reimputation);
        check->setObjectName(QString::fromLatin1(checks[i]));
        check->setToolTip(QStringLiteral("Coperto da fondo"));
        check->setAccessibleName(QStringLiteral("Coperto da fondo"));
        check->setDataSource(&dsUscite);
        // expenditureFlags()[1 + i] pairs each year column with its own "covered by a fund" flag.
        check->setDataField(Reassessment::expenditureFlags()[1 + i]);
        check->setGeometry(left, 72, 20, 30);
        // With left and right both at the column's left fraction, the check moves with its column
        // but never widens.
        growth.add(check, {across.left, across.left, 0, 0});
        QLabel* caption = label(reimputation, QStringLiteral("Coperto da fondo"), QRect(left + 20, 70, 66, 34));
        caption->setWordWrap(true);
        caption->setToolTip(QStringLiteral("Coperto da fondo"));
        growth.add(caption, across);
    }
    auto* gara = new DBCheckBox(QStringLiteral("Gare formalmente indette"), reimputation);
    gara->setObjectName(QStringLiteral("DBCheckBox1"));
    gara->setToolTip(QStringLiteral("Da usare per impegni cancellati in assenza di obbligazione"));
    gara->setDataSource(&dsUscite);
    gara->setDataField(QStringLiteral("Gara"));
    gara->setGeometry(8, 102, 360, 22);
    QGroupBox* conservation = groupBox(page, "GroupBox8", QStringLiteral("Conservazione"), QRect(766, top, 148, 128));
    growth.add(conservation, {eliminationShare + reimputationShare, 1, kHeader, kHeader});
    amountColumn(growth, column(0, 1, 1 - eliminationShare - reimputationShare), conservation,
                 QStringLiteral("Mantenuto a residuo"), "DBEditRev15", &dsUscite, "ResMantenuto", 6, 136);
    const char* const causes[3] = {"DBEditRev16", "DBEditRev17", "DBEditRev18"};
    causeEdits(growth, page, &dsUscite, top + 134, causes);
    // In a store of year N the eliminated part is one amount with its cause.
    QGroupBox* yearElimination = groupBox(page, "gbEliminazioneU", QStringLiteral("Eliminazione"),
                                          QRect(6, top, 372, 128));
    growth.add(yearElimination, {0, eliminationShare, kHeader, kHeader});
    amountColumn(growth, column(0, 1, eliminationShare), yearElimination, QStringLiteral("Residuo passivo eliminato"),
                 "edEliminatoU", &dsUscite, "ResEliminato", 10, 180);
    // It covers the same rectangle as GroupBox5; applyReassessment shows exactly one of the two by
    // store kind.
    yearElimination->hide();
    yearPanel(growth, page, &dsUscite, ResidueKind::Expenditure, top + 134,
              {"pnEsitoU", "lbNoteU", "cbCausaU", nullptr, "edMotivazioneU"});
    return page;
}

void TfMain::connectHandlers()
{
    // Any setting of abandon in DBNavigator1BeforeAction stops the navigator's action.
    DBNavigator1->beforeAction = [this](DBNavigator::Button b, bool& abandon) {
        DBNavigator1BeforeAction(b, abandon);
    };
    DBNavigator1->onClick = [this](DBNavigator::Button b) { DBNavigator1Click(b); };
    // The tab stays put while the navigator's set is being edited.
    PageControl1->onChanging = [this] { return PageControl1Changing(); };
    connect(PageControl1, &QTabWidget::currentChanged, this, guard([this] { PageControl1Change(); }));

    // Every split edit recomputes the remainder as it is typed; the six revenue edits also do so
    // on leaving.
    auto recompute = guard([this] { DBEditRev1Change(); });
    for (const char* name : {"DBEditRev1", "DBEditRev2", "DBEditRev3", "DBEditRev4", "DBEditRev5", "DBEditRev6"}) {
        TDBEditRev* edit = child<TDBEditRev>(name);
        connect(edit, &QLineEdit::textChanged, this, recompute);
        edit->onExit = [this] { DBEditRev1Change(); };
    }
    // The cause and quota edits are connected as well; a recompute there is harmless and keeps the
    // remainder current.
    for (const char* name : {"DBEditRev7", "DBEditRev8", "DBEditRev9", "DBEditRev10", "DBEditRev11",
                             "DBEditRev12", "DBEditRev13", "DBEditRev14", "DBEditRev15", "DBEditRev16",
                             "DBEditRev17", "DBEditRev18", "DBEditRev19", "DBEditRev20", "DBEditRev21",
                             "edEliminatoU"})
        connect(child<TDBEditRev>(name), &QLineEdit::textChanged, this, recompute);
    for (const char* name : {"cbCausaE", "cbCausaU"})
        child<DBComboBox>(name)->onChangeRefused = [this, combo = child<DBComboBox>(name)] { tellHowToEdit(combo); };

    qEntrate.fieldByName("Importo").onChange = [this](Field& f) { qEntrateImportoChange(f); };
    // Both amount fields share one handler, which picks DBText3 or DBText10 from the field's data
    // set.
    qUscite.fieldByName("Importo").onChange = [this](Field& f) { qEntrateImportoChange(f); };
    // Registrations, resets and deletes all end in one of these; the write
    // is done, whatever happens to the counting. A post inside a transaction
    // (a correction's two writes) is counted once the transaction commits.
    for (DataSet* q : {&qEntrate, &qUscite}) {
        // Keeps the status counts current; within a transaction the count is left to the code that
        // commits.
        q->afterPost = [this](DataSet&) {
            if (!m_tables.cnOstrel.inTransaction())
                guarded([this] { showProgress(); });
        };
        // A delete changes the counts as well.
        q->afterDelete = [this](DataSet&) { guarded([this] { showProgress(); }); };
        // Another copy changed the residue meanwhile (its amount perhaps): the
        // remainder is worked out again on what is stored now, so that a
        // second "Registra" cannot store the parts against the old amount.
        q->afterConflict = [this](DataSet& ds) {
            // Importo is reset from the stored residue before the remainder is worked out again.
            Importo = Amount::fromVariant(ds.fieldByName("ImportoBak").value());
            DBEditRev1Change();
        };
    }
    // Esc in the amount editor gives the correction up.
    for (const char* name : {"DBEditRev22", "DBEditRev23"})
        child<TDBEditRev>(name)->installEventFilter(this);
    // F4 fills the focused split edit with what is left of the residue.
    connect(new QShortcut(QKeySequence(Qt::Key_F4), this), &QShortcut::activated, this,
            guard([this] { putRemainderHere(); }));
    // Every data edit suggests F2 when typing is refused. Enter acts as Tab in edits whose field
    // is a split destination, under the default list or ordinary year 2015, because these widgets
    // serve both kinds of store.
    for (TDBEditRev* edit : findChildren<TDBEditRev*>()) {
        edit->onTypingRefused = [this, edit] { tellHowToEdit(edit); };
        // Any edit not on dsEntrate is taken as an expenditure one.
        const ResidueKind kind = edit->dataSource() == &dsEntrate ? ResidueKind::Revenue : ResidueKind::Expenditure;
        if (Reassessment::destinations(kind).contains(edit->dataField())
            || Reassessment::destinations(kind, *ReassessmentYear::ordinary(2015)).contains(edit->dataField()))
            connect(edit, &QLineEdit::returnPressed, this, [edit] { nextField(edit); });
    }

    connect(child<QToolButton>("sbModificaE"), &QToolButton::clicked, this,
            guard([this] { sbModificaClick(ResidueKind::Revenue); }));
    connect(child<QToolButton>("sbModificaU"), &QToolButton::clicked, this,
            guard([this] { sbModificaClick(ResidueKind::Expenditure); }));
    connect(child<QToolButton>("sbRegistraE"), &QToolButton::clicked, this,
            guard([this] { sbRegistraClick(ResidueKind::Revenue); }));
    connect(child<QToolButton>("sbRegistraU"), &QToolButton::clicked, this,
            guard([this] { sbRegistraClick(ResidueKind::Expenditure); }));
    connect(bbReset, &QToolButton::clicked, this, guard([this] { bbResetClick(); }));
    connect(bbEsci, &QPushButton::clicked, this, guard([this] { bbEsciClick(); }));
    // Of these four buttons only export checks the officer's rights; each calls its function only
    // if one has been set.
    const std::pair<QToolButton*, std::function<void()>*> windows[] = {
        {bbExport, &showExport}, {bbCerca, &showSearch}, {bbStampe, &showReports}, {bbLegenda, &showLegend}};
    for (const auto& [button, show] : windows)
        connect(button, &QToolButton::clicked, this, guard([this, button = button, show = show] {
                    if (button == bbExport && refused(StoreRights::Task::Export))
                        return;
                    if (*show)
                        (*show)();
                }));
}

QString TfMain::LeggiVersione()
{
    return versionText(executableFileVersion());
}

void TfMain::FormCreate(bool importResidues)
{
    // Title and tab are set even when the start failed, so the window still shows what it is.
    move(10, 10);
    setWindowTitle(QStringLiteral("[fMain] Ostrel v") + LeggiVersione());
    PageControl1->setCurrentIndex(0);
    // A start that failed has said why: the window stays empty rather than
    // saying it again in other words.
    if (!m_tables.tEntrate.isActive())
        return;
    // A refused import leaves the store as it was: it is shown all the same.
    std::exception_ptr refused;
    // An exception from the import is held until reload has shown the store, then rethrown to the
    // caller.
    if (importResidues) {
        try {
            // The feedback ends with the try block, before the reload starts.
            ProgressFeedback feedback(this, QStringLiteral("Importa residui"));
            ResidueImport(m_tables, feedback).importBoth();
        } catch (...) {
            refused = std::current_exception();
        }
    }
    reload();
    if (refused)
        std::rethrow_exception(refused);
}

void TfMain::reload()
{
    // applyReassessment comes first because it rewrites the queries' SQL with the sector filter
    // that the reopen then uses.
    applyReassessment();
    for (DataSet* q : {&qEntrate, &qUscite}) {
        // Cancel drops any pending edit before close. A failed open is reported and the other
        // query still opens.
        q->cancel();
        q->close();
        guarded([q] { q->open(); });
    }
    enableBrowseControls(true);
    showPosition();
    guarded([this] { showProgress(); });
    // Colours the remainder labels for the records now current on both tabs.
    qEntrateImportoChange(qEntrate.fieldByName("Importo"));
    qEntrateImportoChange(qUscite.fieldByName("Importo"));
    for (const ResidueKind kind : ResidueKind::both())
        showYearNotes(kind);
}

void TfMain::othersChanged(const StoreChange& change)
{
    bool shown = false;
    // follow runs before the ||, so both queries follow the change even after the first has
    // already shown it.
    for (DataSet* q : {&qEntrate, &qUscite})
        guarded([&] { shown = q->follow(change) || shown; });
    // Nothing on screen moved, so the status bar and colours are left as they were.
    if (!shown)
        return;
    showPosition();
    guarded([this] { showProgress(); });
    // A record in edit keeps its colour; only browsed records are recoloured from their stored
    // amount.
    for (DataSet* q : {&qEntrate, &qUscite})
        if (!q->isEditing())
            qEntrateImportoChange(q->fieldByName("Importo"));
}

void TfMain::applyReassessment()
{
    m_year = m_tables.reassessment();
    const bool year = m_year.isOrdinary();
    const QString base = QStringLiteral("[fMain] Ostrel v") + LeggiVersione();
    setWindowTitle(year ? base + QStringLiteral(" - ") + m_year.title() : base);
    stArchivio->setText(year ? QStringLiteral("Ordinario %1").arg(m_year.residuesYear())
                             : QStringLiteral("Straordinario"));
    stArchivio->setToolTip(m_year.title());
    // These four archive actions exist only in a store of year N.
    for (const char* name : {"acFogli", "acSettori", "acRiepilogo", "acCampione"})
        bbArchivio->menu()->findChild<QAction*>(QLatin1String(name))->setVisible(year);
    {
        // The chosen sector is kept across the refill. It is found again by code; if it is absent,
        // findData gives −1 and the choice falls back to index 0, all sectors.
        const std::optional<int> chosen = sector();
        cbSettore->clear();
        // A sector officer's list holds its sectors only (the server shows no other).
        cbSettore->addItem(m_tables.officer.kind == OfficerKind::Sector ? QStringLiteral("tutti i miei")
                                                                        : QStringLiteral("tutti"));
        // In the extraordinary store the list holds only the "all" entry, so sector() gives none
        // and restrictToSector removes any filter.
        if (year)
            for (const Sectors::Sector& s : Sectors::list(m_tables.cnOstrel))
                cbSettore->addItem(s.label(), s.code);
        const int at = chosen ? cbSettore->findData(*chosen) : 0;
        cbSettore->setCurrentIndex(at > 0 ? at : 0);
        cbSettore->setVisible(year);
        child<QLabel>("lbSettore")->setVisible(year);
        restrictToSector();
    }
    bbArchivio->setToolTip(year ? QStringLiteral("Archivio: importa i residui, fogli dei settori, copie dell'archivio")
                                : QStringLiteral("Archivio: importa i residui, copie dell'archivio"));
    // What the officer may not do stays in sight, saying why when chosen.
    const std::pair<const char*, StoreRights::Task> closable[] = {{"acImporta", StoreRights::Task::Import},
                                                                  {"acCopie", StoreRights::Task::Restore},
                                                                  {"acRiepilogo", StoreRights::Task::Summary}};
    // An empty refusal means the task is allowed, so allowed actions carry an empty tip.
    for (const auto& [name, task] : closable) {
        const QString why = StoreRights::refusal(m_tables.officer, task);
        QAction* action = bbArchivio->menu()->findChild<QAction*>(QLatin1String(name));
        action->setToolTip(why);
        action->setStatusTip(why);
    }
    bbArchivio->menu()->setToolTipsVisible(true);
    // The export tip changes only when export is refused; otherwise it keeps the tip it was built
    // with.
    if (const QString why = StoreRights::refusal(m_tables.officer, StoreRights::Task::Export); !why.isEmpty())
        bbExport->setToolTip(QStringLiteral("Esportazione dati: ") + why);
    const QString at = QString::number(m_year.residuesYear());
    child<QGroupBox>("GroupBox1")->setTitle(
        year ? QStringLiteral("Residuo attivo al 31/12/%1 - Accertamento:").arg(at)
             : QStringLiteral("Residuo attivo al 31/12/2014 determinato con le vecchie regole - Accertamento:"));
    child<QGroupBox>("GroupBox3")->setTitle(
        year ? QStringLiteral("Residuo passivo al 31/12/%1 - Impegno:").arg(at)
             : QStringLiteral("Residuo passivo al 31/12/2014 determinato con le vecchie regole - Impegno:"));
    // The chapter's classification and, where the extraordinary store has
    // the chapter's description, the residue's own data.
    for (const char* name : {"lbUEBE", "lbUEBU"})
        child<QLabel>(name)->setText(year ? QStringLiteral("Classif.:") : QStringLiteral("UEB:"));
    // The UEB field of the extraordinary store is replaced by the classification in year N,
    // matching the caption set just above.
    for (const char* name : {"DBText7", "DBText13"})
        child<DBText>(name)->setDataField(year ? QStringLiteral("clClassificazione") : QStringLiteral("UEB"));
    for (const char* name : {"GroupBox9", "GroupBox10"})
        child<QGroupBox>(name)->setTitle(year ? QStringLiteral("Soggetto, vincolo, piano dei conti:")
                                              : QStringLiteral("Descrizione Capitolo:"));
    for (const char* name : {"DBText17", "DBText18"})
        child<DBText>(name)->setDataField(year ? QStringLiteral("clDettagli") : QStringLiteral("Oggetto"));
    // The years the quotas go to.
    const QStringList captions = Reassessment::yearCaptions(m_year) << QStringLiteral(" Oltre ");
    const char* revenueCaptions[4] = {"stAnno1", "stAnno2", "stAnno3", "stAnnoO"};
    const char* expenditureCaptions[4] = {"stAnnoU1", "stAnnoU2", "stAnnoU3", "stAnnoUO"};
    const char* revenueEdits[4] = {"DBEditRev3", "DBEditRev4", "DBEditRev5", "DBEditRev6"};
    const char* expenditureEdits[4] = {"DBEditRev11", "DBEditRev12", "DBEditRev13", "DBEditRev14"};
    // Captions and message names of both tabs are updated together, so a message always names the
    // year shown.
    for (int i = 0; i < 4; ++i) {
        child<QLabel>(revenueCaptions[i])->setText(captions[i]);
        child<QLabel>(expenditureCaptions[i])->setText(captions[i]);
        child<TDBEditRev>(revenueEdits[i])->setCaption(reimputationName(captions[i]));
        child<TDBEditRev>(expenditureEdits[i])->setCaption(reimputationName(captions[i]));
    }
    // The extraordinary store's quotas, flags and causes, or the yearly one's
    // single eliminated amount, cause, motivation and doubtful flag.
    child<QWidget>("GroupBox5")->setVisible(!year);
    child<QWidget>("gbEliminazioneU")->setVisible(year);
    // The "covered by a fund" flags and "Gara" belong to the extraordinary store only.
    for (const char* name : {"DBCheckBox1", "DBCheckBox2", "DBCheckBox3", "DBCheckBox4", "DBCheckBox5"})
        child<QWidget>(name)->setVisible(!year);
    // Found by text, because these captions have no object name.
    for (QLabel* l : child<QGroupBox>("GroupBox4")->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->text() == u"Coperto da fondo")
            l->setVisible(!year);
    for (const char* name : {"DBEditRev7", "DBEditRev8", "DBEditRev9", "DBEditRev16", "DBEditRev17", "DBEditRev18"}) {
        child<QWidget>(name)->setVisible(!year);
        // Relies on the "lb" + edit name convention of causeEdits.
        child<QWidget>((QByteArray("lb") + name).constData())->setVisible(!year);
    }
    child<QWidget>("pnEsitoE")->setVisible(year);
    child<QWidget>("pnEsitoU")->setVisible(year);
    // The start hint names the CSV file of year N, or the two text files of the extraordinary
    // store.
    lbComeIniziare->setText(
        year ? QStringLiteral("<p><b>Nessun residuo in questo archivio.</b></p><p>Per cominciare si importano i residui "
                              "al 31/12/%1 scritti dal programma di contabilità: pulsante <b>Archivio</b> qui sopra, "
                              "<b>Importa residui...</b>, e si sceglie il file CSV dei residui, che di solito è %2.</p>")
                   .arg(at, QDir::toNativeSeparators(ResidueCsvImport::defaultFile()).toHtmlEscaped())
             : QStringLiteral("<p><b>Nessun residuo in questo archivio.</b></p><p>Per cominciare si importano i "
                              "residui scritti dal programma di contabilità: pulsante <b>Archivio</b> qui sopra, "
                              "<b>Importa residui...</b>, e si scelgono i due file di testo, quello degli "
                              "accertamenti (97RIAE14.TXT) e quello degli impegni (97RIAU14.TXT), che di solito "
                              "sono nella cartella %1.</p>")
                   .arg(QDir::toNativeSeparators(WorkFolder::path()).toHtmlEscaped()));
}

void TfMain::showYearNotes(ResidueKind kind)
{
    const DataSet& q = query(kind);
    const bool revenue = kind.isRevenue();
    const bool year = m_year.isOrdinary();
    // The notes are empty outside year N.
    child<QLabel>(revenue ? "lbNoteE" : "lbNoteU")->setText(year ? YearSplit::notes(q, kind, m_year) : QString());
    // Re-imputation stays open outside year N, with no record shown, or when
    // YearSplit::reimputable allows it for the current record.
    const bool open = !year || !q.isActive() || q.isEmpty() || YearSplit::reimputable(q, kind, m_year);
    const char* revenueEdits[4] = {"DBEditRev3", "DBEditRev4", "DBEditRev5", "DBEditRev6"};
    const char* expenditureEdits[4] = {"DBEditRev11", "DBEditRev12", "DBEditRev13", "DBEditRev14"};
    for (const char* name : revenue ? revenueEdits : expenditureEdits) {
        TDBEditRev* edit = child<TDBEditRev>(name);
        // An amount there already can still be taken out.
        const Field* f = edit->field();
        // In a closed case, a column holding 0 is disabled, while one holding, say, 150 stays
        // enabled so the amount can be cleared.
        edit->setEnabled(open || (f && Amount::fromVariant(f->value()).units() != 0));
    }
}

// Finds the visible control for a column named in a refusal: first a bound edit of that tab, then
// that tab's cause combo, then the revenue doubtful box. It gives nullptr when none matches.
QWidget* TfMain::controlOf(ResidueKind kind, const QString& column) const
{
    const DataSource* source = kind.isRevenue() ? &dsEntrate : &dsUscite;
    for (TDBEditRev* edit : findChildren<TDBEditRev*>())
        if (edit->dataSource() == source && edit->dataField() == column && edit->isVisibleTo(this))
            return edit;
    for (DBComboBox* combo : findChildren<DBComboBox*>())
        if (combo->dataField() == column && combo->isVisibleTo(this)
            && combo->objectName() == (kind.isRevenue() ? u"cbCausaE" : u"cbCausaU"))
            return combo;
    // Only the revenue panel has a doubtful flag, so this column always maps to ckDubbioE.
    if (column == u"Dubbio")
        return child<QWidget>("ckDubbioE");
    return nullptr;
}

// Used before a Post in year N. A closed sector refuses every change; otherwise YearSplit::check
// decides.
bool TfMain::yearOutcomeAccepted(DataSet& ds)
{
    // A signed sector's residues stay as its act lists them.
    if (const QVariant sector = ds.fieldByName("CodResp").value(); !sector.isNull())
        if (const auto act = Sectors::closing(m_tables.cnOstrel, sector.toInt())) {
            messages().error(Sectors::closedText(*act)
                             + QStringLiteral(" I suoi residui non si possono modificare finché la ragioneria non lo "
                                              "riapre: annullare la variazione."));
            return false;
        }
    // activeKind() follows the navigator, whose set is the ds passed in here.
    const ResidueKind kind = activeKind();
    const YearSplit::Refusal refusal = YearSplit::check(ds, kind, m_year);
    if (refusal.message.isEmpty())
        return true;
    messages().error(refusal.message);
    // Focus moves to the refused column's control only if that control is enabled.
    if (QWidget* control = controlOf(kind, refusal.column); control && control->isEnabled())
        control->setFocus(Qt::OtherFocusReason);
    return false;
}

void TfMain::showHowToStart()
{
    const DataSet* ds = DBNavigator1->dataSet();
    // The hint shows when the navigator's set is missing, closed or empty.
    const bool empty = !(ds && ds->isActive() && !ds->isEmpty());
    if (empty) {
        // Over the whole page, below the tabs: they still switch.
        lbComeIniziare->setGeometry(PageControl1->rect().adjusted(2, PageControl1->tabBar()->sizeHint().height() + 2, -2, -2));
        lbComeIniziare->raise();
    }
    lbComeIniziare->setVisible(empty);
}

ResidueKind TfMain::activeKind() const
{
    return DBNavigator1->dataSet() == &qEntrate ? ResidueKind::Revenue : ResidueKind::Expenditure;
}

bool TfMain::PageControl1Changing()
{
    const DataSet* ds = DBNavigator1->dataSet();
    // Returning false vetoes the tab change.
    return !(ds && ds->isEditing());
}

void TfMain::PageControl1Change()
{
    // The navigator follows the tab; index 0 is revenues.
    DBNavigator1->setDataSource(PageControl1->currentIndex() == 0 ? &dsEntrate : &dsUscite);
    enableBrowseControls(true);
    showPosition();
    showProgress();
}

void TfMain::qEntrateImportoChange(Field& field)
{
    // Picks the tab's remainder label from the field's data set.
    DBText* label = &field.dataSet() == &qEntrate ? DBText3 : DBText10;
    QPalette p = label->palette();
    // A negative remainder shows in red; otherwise the label takes the application's text colour.
    p.setColor(QPalette::WindowText, field.asFloat() < 0 ? QColor(Qt::red)
                                                         : QApplication::palette().color(QPalette::WindowText));
    label->setPalette(p);
}

// Checks run in order: rights, a focused edit that refuses its text, an Esc cancel with typed
// values, a move while editing, then the Post checks for year N or for the extraordinary store,
// then the delete confirmation.
void TfMain::DBNavigator1BeforeAction(DBNavigator::Button button, bool& abandon)
{
    if ((button == DBNavigator::Edit || button == DBNavigator::Delete || button == DBNavigator::Post)
        && refused(StoreRights::Task::Write)) {
        abandon = true;
        return;
    }
    QWidget* Controllo = QApplication::focusWidget();
    // Moving the focus makes the focused edit write its text. An edit that refuses keeps the
    // focus, which the next test detects.
    DBNavigator1->setFocus(Qt::OtherFocusReason);
    // An edit that refused its text keeps the focus: nothing more happens.
    if (Controllo && Controllo != DBNavigator1 && window()->focusWidget() == Controllo) {
        abandon = true;
        return;
    }
    DataSet* ds = DBNavigator1->dataSet();
    // Any refusal from here on puts the focus back where the user was typing.
    auto giveBack = [&] {
        if (Controllo)
            Controllo->setFocus(Qt::OtherFocusReason);
        abandon = true;
    };
    // Esc is easily pressed by mistake; a click on Annulla is meant.
    if (button == DBNavigator::Cancel && DBNavigator1->byKey() && Reassessment::hasTypedValues(*ds, activeKind(), m_year)
        && !messages().confirmWarningDefaultNo(
            QStringLiteral("La variazione non è stata registrata: annullo i valori scritti?"))) {
        // The question defaults to No, so an Enter keeps the typed values.
        giveBack();
        return;
    }
    // While editing, only Post and Cancel pass; every other button is refused.
    if (ds->isEditing() && button != DBNavigator::Post && button != DBNavigator::Cancel) {
        messages().error(QStringLiteral("Occorre prima registrare o annullare la variazione."));
        giveBack();
        return;
    }
    // In year N the sector and YearSplit checks replace the zero-remainder test, and a Post never
    // reaches the delete confirmation.
    if (button == DBNavigator::Post && m_year.isOrdinary()) {
        if (!yearOutcomeAccepted(*ds))
            abandon = true;
        return;
    }
    if (button == DBNavigator::Post) {
        const DBText* remainder = ds == &qEntrate ? DBText3 : DBText10;
        // The whole residue must be split: the label must read exactly kZeroText.
        if (remainder->text() != QString::fromUtf8(kZeroText)) {
            messages().error(QStringLiteral("Importo a residuo riaccertato in modo errato, non posso registrare."));
            giveBack();
            return;
        }
    }
    if (button == DBNavigator::Delete
        && !messages().confirm(QStringLiteral("Attenzione! Vuoi veramente cancellare questo record?")))
        abandon = true;
}

void TfMain::DBNavigator1Click(DBNavigator::Button button)
{
    DataSet* ds = DBNavigator1->dataSet();
    if (button == DBNavigator::Edit) {
        // Importo holds the residue the remainder is worked from, taken from the stored
        // ImportoBak.
        Importo = Amount::fromVariant(ds->fieldByName("ImportoBak").value());
        // Focus goes to the tab's first split field: DBEditRev1 on revenues, and edEliminatoU or
        // DBEditRev10 on expenditures by store kind.
        if (ds == &qEntrate)
            child<TDBEditRev>("DBEditRev1")->setFocus(Qt::OtherFocusReason);
        else
            child<TDBEditRev>(m_year.isOrdinary() ? "edEliminatoU" : "DBEditRev10")->setFocus(Qt::OtherFocusReason);
        qEntrateImportoChange(ds->fieldByName("Importo"));
        // The browse controls stay off until another navigator button ends the edit.
        enableBrowseControls(false);
    } else {
        enableBrowseControls(true);
        qEntrateImportoChange(ds->fieldByName("Importo"));
    }
}

void TfMain::enableBrowseControls(bool enabled)
{
    const DataSet* ds = DBNavigator1->dataSet();
    const bool haveResidue = ds && ds->isActive() && !ds->isEmpty();
    // Reset needs a residue on the navigator's tab; search, prints and archive need only the
    // window to be browsing.
    bbReset->setEnabled(enabled && haveResidue);
    bbCerca->setEnabled(enabled);
    bbStampe->setEnabled(enabled);
    // An import or a restore would replace the residue being split.
    bbArchivio->setEnabled(enabled);
    const bool revenues = qEntrate.isActive() && !qEntrate.isEmpty();
    const bool expenditures = qUscite.isActive() && !qUscite.isEmpty();
    // The correction buttons follow each tab's own set, not the navigator's.
    sbModificaE->setEnabled(enabled && revenues);
    child<QToolButton>("sbRegistraE")->setEnabled(enabled && revenues);
    sbModificaU->setEnabled(enabled && expenditures);
    child<QToolButton>("sbRegistraU")->setEnabled(enabled && expenditures);
}

void TfMain::DBEditRev1Change()
{
    // Set while this code writes the record itself, so those writes do not trigger a recompute
    // midway.
    if (m_changingRecord)
        return;
    // isHidden reflects only an explicit hide by showAmountCorrection, not the tab being out of
    // view. A revenue correction stops here; an expenditure one is stopped by the sbModificaU
    // check below.
    if (sbModificaE->isHidden())
        return;
    if (qEntrate.isEditing())
        qEntrate.fieldByName("Importo").setValue(
            Reassessment::remainder(Importo, qEntrate, ResidueKind::Revenue, m_year).toDouble());
    else if (!sbModificaU->isHidden() && qUscite.isEditing())
        qUscite.fieldByName("Importo").setValue(
            Reassessment::remainder(Importo, qUscite, ResidueKind::Expenditure, m_year).toDouble());
}

void TfMain::showAmountCorrection(ResidueKind kind, bool correcting)
{
    const bool revenue = kind.isRevenue();
    child<TDBEditRev>(revenue ? "DBEditRev22" : "DBEditRev23")->setVisible(correcting);
    child<QToolButton>(revenue ? "sbModificaE" : "sbModificaU")->setVisible(!correcting);
    child<QToolButton>(revenue ? "sbRegistraE" : "sbRegistraU")->setVisible(correcting);
    // During a correction the whole toolbar, navigator included, is disabled, as are the tab's
    // split boxes and causes; false restores all of them.
    Panel1->setEnabled(!correcting);
    static const char* const revenueParts[7] = {"GroupBox2", "GroupBox6",  "GroupBox7", "DBEditRev7",
                                                "DBEditRev8", "DBEditRev9", "pnEsitoE"};
    static const char* const expenditureParts[7] = {"GroupBox4",   "GroupBox5",   "GroupBox8", "DBEditRev16",
                                                    "DBEditRev17", "DBEditRev18", "pnEsitoU"};
    for (const char* name : revenue ? revenueParts : expenditureParts)
        child<QWidget>(name)->setEnabled(!correcting);
    // The year-N elimination box exists only on the expenditure tab.
    if (!revenue)
        child<QWidget>("gbEliminazioneU")->setEnabled(!correcting);
}

void TfMain::sbModificaClick(ResidueKind kind)
{
    DataSet& q = query(kind);
    // Nothing happens without a residue on that tab.
    if (!q.isActive() || q.isEmpty())
        return;
    showAmountCorrection(kind, true);
    DataSet& ds = *DBNavigator1->dataSet();
    // The navigator's set is edited; it is assumed to be the tab's own, since the button sits on
    // that tab.
    ds.edit();
    // The editor starts from the residue, not from what is left of it.
    m_changingRecord = true;
    ds.fieldByName("Importo").setValue(ds.fieldByName("ImportoBak").value());
    m_changingRecord = false;
    // Focus goes to the editor that now stands over the remainder.
    child<TDBEditRev>(kind.isRevenue() ? "DBEditRev22" : "DBEditRev23")->setFocus(Qt::OtherFocusReason);
}

void TfMain::cancelCorrection(ResidueKind kind)
{
    DataSet& q = query(kind);
    // Only an open correction is given up, recognised by its modify button being hidden; an
    // ordinary edit is left to the navigator.
    if (!q.isEditing() || (kind.isRevenue() ? sbModificaE : sbModificaU)->isVisible())
        return;
    q.cancel();
    showAmountCorrection(kind, false);
    qEntrateImportoChange(q.fieldByName("Importo"));
    DBNavigator1->setFocus(Qt::OtherFocusReason);
}

bool TfMain::eventFilter(QObject* watched, QEvent* event)
{
    // The tab control's resizes reposition the start hint; its other events pass through.
    if (watched == PageControl1) {
        if (event->type() == QEvent::Resize)
            showHowToStart();
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        // Only the two amount editors are watched besides the tab control, so anything other than
        // DBEditRev22 is the expenditure one.
        const bool revenue = watched->objectName() == u"DBEditRev22";
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Taken here, before any shortcut of the window.
            event->accept();
            // ShortcutOverride is only accepted, so no shortcut takes Esc; the correction is
            // cancelled on the KeyPress alone.
            if (event->type() == QEvent::KeyPress)
                guarded([&] { cancelCorrection(revenue ? ResidueKind::Revenue : ResidueKind::Expenditure); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfMain::sbRegistraClick(ResidueKind kind)
{
    if (refused(StoreRights::Task::Write))
        return;
    DataSet& q = query(kind);
    if (!q.isEditing())
        return;
    TDBEditRev* editor = child<TDBEditRev>(kind.isRevenue() ? "DBEditRev22" : "DBEditRev23");
    // commit writes the editor's text to the field. A refused text leaves the correction open with
    // the focus there.
    if (!editor->commit())
        return;
    const Amount typed = Amount::fromVariant(q.fieldByName("Importo").value());
    const Amount residue = Amount::fromVariant(q.fieldByName("ImportoBak").value());
    // Typing the residue itself, not a blank, changes nothing, and the correction closes as if
    // cancelled.
    if (typed == residue && !q.fieldByName("Importo").isNull()) {
        cancelCorrection(kind); // nothing to change
        return;
    }
    // A registered split is the work of a session: never dropped unasked.
    QString dropped = kind.isExpenditure() ? QStringLiteral("le causali e i flag") : QStringLiteral("le causali");
    // In year N the parts dropped are the cause, the motivation and, on revenues, the doubtful
    // flag.
    if (m_year.isOrdinary())
        dropped = kind.isRevenue() ? QStringLiteral("la causa, la motivazione e la dubbia esigibilità")
                                   : QStringLiteral("la causa e la motivazione");
    // The question comes only when a split is registered. For example, 300 split on 1000 and
    // corrected to 800 names all three amounts and what will be dropped.
    if (Reassessment::holdsWork(q, kind, m_year)
        && !messages().confirmWarningDefaultNo(
            QStringLiteral("Il residuo ha una ripartizione registrata (%1 ripartiti su %2): correggendo "
                           "l'importo a %3 la ripartizione, %4 vengono cancellate. Proseguo?")
                .arg(formatAmount(Reassessment::assigned(q, kind, m_year).toDouble()),
                     formatAmount(residue.toDouble()), formatAmount(typed.toDouble()), dropped))) {
        editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    // m_changingRecord is reset on both paths and the exception goes on; the correction widgets
    // close only after a successful registration.
    m_changingRecord = true;
    try {
        // A refused text or write keeps the correction open.
        Reassessment::registerCorrection(q, kind, m_year);
        showAmountCorrection(kind, false);
    } catch (...) {
        m_changingRecord = false;
        throw;
    }
    m_changingRecord = false;
    guarded([this] { showProgress(); });
    DBNavigator1->setFocus(Qt::OtherFocusReason);
}

void TfMain::bbResetClick()
{
    if (refused(StoreRights::Task::Write))
        return;
    DataSet* ds = DBNavigator1->dataSet();
    // Nothing happens without a residue on the navigator's tab.
    if (!ds || !ds->isActive() || ds->isEmpty())
        return;
    const ResidueKind kind = activeKind();
    const QString question = kind.isRevenue()
        ? QStringLiteral("L'accertamento verrà riportato allo stato originario, proseguo?")
        : QStringLiteral("L'impegno verrà riportato allo stato originario, proseguo?");
    // The question warns before anything is touched.
    if (!messages().confirmWarning(question))
        return;
    m_changingRecord = true;
    try {
        ds->edit();
        // The split is cleared and the remainder set back to the residue in one post, under
        // m_changingRecord so no recompute runs midway.
        Reassessment::clearSplit(*ds, kind, m_year);
        ds->fieldByName("Importo").setValue(ds->fieldByName("ImportoBak").value());
        ds->post();
    } catch (...) {
        // On failure the edit is cancelled, leaving the record as stored, and the exception is
        // passed on.
        ds->cancel();
        m_changingRecord = false;
        throw;
    }
    m_changingRecord = false;
}

void TfMain::showPosition()
{
    const DataSet* ds = DBNavigator1->dataSet();
    // The start hint is refreshed on every move, since the set may have just become empty or
    // filled.
    showHowToStart();
    if (!ds || !ds->isActive() || ds->isEmpty()) {
        stPosizione->setText(QStringLiteral("Nessun residuo"));
        return;
    }
    const QLocale locale;
    // recNo is zero-based, so the first record reads "Residuo 1 di N", with both numbers in the
    // locale's format.
    stPosizione->setText(QStringLiteral("Residuo %1 di %2")
                          .arg(locale.toString(ds->recNo() + 1), locale.toString(ds->recordCount())));
}

bool TfMain::refused(StoreRights::Task task)
{
    // An empty reason means allowed; otherwise the reason is shown and true is returned.
    const QString why = StoreRights::refusal(m_tables.officer, task);
    if (why.isEmpty())
        return false;
    messages().error(why);
    return true;
}

std::optional<int> TfMain::sector() const
{
    const QVariant code = cbSettore->currentData();
    // The "all" entry carries no data, so it gives nullopt.
    return code.isValid() ? std::optional<int>(code.toInt()) : std::nullopt;
}

// The tabs' queries read the chosen sector's residues only; the code is one
// of the store's own, an integer.
void TfMain::restrictToSector()
{
    const std::optional<int> code = sector();
    // Kept so cbSettoreChange can restore this choice when a change is refused.
    m_sector = code;
    for (DataSet* q : {&qEntrate, &qUscite}) {
        QStringList lines = q->sql();
        // The filter lives on the second SQL line. An earlier WHERE CodResp line is removed before
        // a new one goes in, so repeated calls never stack filters; for example, code 12 inserts
        // "WHERE CodResp = 12".
        if (lines.size() > 1 && lines[1].startsWith(QStringLiteral("WHERE CodResp")))
            lines.removeAt(1);
        if (code)
            lines.insert(1, QStringLiteral("WHERE CodResp = %1").arg(*code));
        // Only the SQL changes here; reload reopens the queries with it.
        q->setSql(lines);
    }
}

void TfMain::cbSettoreChange()
{
    const DataSet* ds = DBNavigator1->dataSet();
    if (ds && ds->isEditing()) {
        // What is being typed stays: the choice goes back.
        const int shown = m_sector ? cbSettore->findData(*m_sector) : 0;
        // While a record is being edited the combo goes back to the sector in use, found by code,
        // or to "all" when there is none.
        cbSettore->setCurrentIndex(shown > 0 ? shown : 0);
        messages().error(QStringLiteral("Occorre prima registrare o annullare la variazione."));
        return;
    }
    // reload reapplies the sector to both queries and reopens them.
    reload();
}

void TfMain::showProgress()
{
    const QLocale locale;
    // The counts cover the navigator's kind and the chosen sector only.
    const Reassessment::Progress progress = Reassessment::progress(m_tables.cnOstrel, activeKind(), sector());
    stRiaccertati->setText(QStringLiteral("Riaccertati: ") + locale.toString(progress.done));
    stDaRiaccertare->setText(QStringLiteral("Da riaccertare: ") + locale.toString(progress.todo));
    stDaAssegnare->setText(QStringLiteral("Da assegnare: ") + formatAmount(progress.unassigned));
}

void TfMain::putRemainderHere()
{
    DataSet* ds = DBNavigator1->dataSet();
    const ResidueKind kind = activeKind();
    auto* edit = qobject_cast<TDBEditRev*>(QApplication::focusWidget());
    // A split only: not a correction of the residue amount, not a cause.
    if (!edit || !ds || !ds->isEditing() || edit->dataSource()->dataSet() != ds
        || (kind.isRevenue() ? sbModificaE : sbModificaU)->isHidden()
        || !Reassessment::destinations(kind, m_year).contains(edit->dataField()))
        return;
    // The typed text is written first, so the record holds it before the destination is
    // recomputed.
    if (!edit->commit())
        return;
    Field& destination = ds->fieldByName(edit->dataField());
    // The destination takes the value withRemainder works out from Importo and the record; then
    // the remainder label is refreshed.
    destination.setValue(Reassessment::withRemainder(Importo, *ds, kind, edit->dataField(), m_year).toDouble());
    DBEditRev1Change();
}

void TfMain::tellHowToEdit(QWidget* edit)
{
    // The hint appears only while Edit is available, so it never suggests F2 when F2 would do
    // nothing.
    if (!DBNavigator1->button(DBNavigator::Edit)->isEnabled())
        return;
    // Shown just below the control the user tried to type in.
    QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())),
                       QStringLiteral("Per modificare il residuo premere F2 (Modifica)"), edit);
}

void TfMain::nextField(QLineEdit* edit)
{
    // Enter ends an amount as Tab does: the amount is written, the remainder
    // recomputed, and the next field is the one Tab would reach.
    if (!edit->hasFocus() || edit->isReadOnly())
        return;
    // A synthetic Tab sent to the edit lets the focus chain choose the next field.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &tab);
}

void TfMain::showHistory()
{
    // Uses the visible tab rather than the navigator's set.
    const ResidueKind kind = PageControl1->currentIndex() == 0 ? ResidueKind::Revenue : ResidueKind::Expenditure;
    DataSet& q = query(kind);
    if (!q.isActive() || q.recordCount() == 0) {
        messages().error(QStringLiteral("Nessun residuo mostrato: la storia è quella del residuo nella scheda."));
        return;
    }
    // A store that does not keep history gets a message rather than an empty dialog.
    if (!ResidueHistory::isKept(m_tables.cnOstrel)) {
        messages().error(QStringLiteral("L'archivio non tiene la storia delle modifiche."));
        return;
    }
    // A residue is identified by its year, its trimmed number and its sub-number.
    const ResidueHistory::Key key{kind, q.fieldByName(QStringLiteral("Anno")).value().toInt(),
                                  q.fieldByName(QStringLiteral("Numero")).value().toString().trimmed(),
                                  q.fieldByName(QStringLiteral("Sub")).value().toInt()};
    // Made once as a child of this window and reused on every later call.
    if (!fStoria)
        fStoria = new TfStoria(this);
    fStoria->showResidue(m_tables.cnOstrel, key);
    // open() shows it modal to this window without blocking here.
    fStoria->open();
}

void TfMain::closeEvent(QCloseEvent* event)
{
    // Revenue is checked first. Tabs cannot change during an edit, so at most the current tab's
    // set can be editing.
    DataSet* pending = qEntrate.isEditing() ? &qEntrate : qUscite.isEditing() ? &qUscite : nullptr;
    if (pending) {
        if (!messages().confirmWarningDefaultNo(
                QStringLiteral("La variazione non è stata registrata: esco senza registrarla?"))) {
            // A declined question keeps the window open with the edit intact.
            event->ignore();
            return;
        }
        // A confirmed close cancels the pending edit, reporting any failure, before the window
        // closes.
        guarded([pending] { pending->cancel(); });
    }
    QWidget::closeEvent(event);
}

} // namespace ostrel
