/*
 * Runs the residue search dialog: qTutti reads the active tab's residues once, in the chosen sort
 * order and, when asked, only the pending ones or one sector's, and qCerca is refilled in memory
 * from it with the rows matching the one edit being typed in. The edit that takes the focus
 * becomes the only filter (EditEnter empties the others), a title click sets the sort line and
 * reads qTutti again, and moving in the list moves the main window's query to the same Id once the
 * showing is over (tag back to 0). On closing, done runs FormClose, which hands the sort chosen
 * here to the main query and closes both data sets.
 */
#include "SearchWindow.h"

#include "gui/platform/GuideHelp.h"

#include "core/workspace/SearchQuery.h"

#include "core/app/DataModule.h"
#include "core/app/StoreSchema.h"
#include "core/platform/MessageBoxes.h"
#include "gui/platform/CapitalsInput.h"
#include "gui/platform/DBGrid.h"
#include "gui/platform/WindowFont.h"
#include "gui/platform/WindowPlacement.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace ostrel {

namespace {

// Colour of the title of the column the list is sorted by.
const QColor kMaroon(128, 0, 0);

// The eight grid columns; their widths also place the filter edits, so changing one shifts every
// edit to its right.
QList<DBGrid::Column> gridColumns()
{
    // Titled with the field names.
    auto column = [](const char* field, Qt::Alignment alignment, int width) {
        DBGrid::Column c;
        c.field = c.title = QString::fromLatin1(field);
        c.titleAlignment = c.alignment = alignment;
        c.width = width;
        return c;
    };
    return {column("Cap", Qt::AlignRight, 60),          column("Art", Qt::AlignRight, 40),
            column("UEB", Qt::AlignLeft, 70),           column("Numero", Qt::AlignLeft, 80),
            column("Sub", Qt::AlignRight, 40),          column("Anno", Qt::AlignHCenter, 50),
            column("Descrizione", Qt::AlignLeft, 390),  column("Responsabile", Qt::AlignLeft, 160)};
}

// Grid column under each filter edit.
const int kEditColumn[7] = {0, 1, 2, 3, 5, 6, 7};

} // namespace

TfCerca::TfCerca(TdTabelle& tables, QWidget* parent)
    : QDialog(parent), qCerca(QStringLiteral("qCerca"), &tables.cnOstrel),
      qTutti(QStringLiteral("qTutti"), &tables.cnOstrel)
{
    GuideHelp::setPage(this, QStringLiteral("ricerca.html#ricerca"));
    setObjectName(QStringLiteral("fCerca"));
    setWindowTitle(QStringLiteral("[fCerca]"));
    setFont(windowFont(11));
    setFixedSize(936, 565);
    centreOnScreenWhenShown(this);

    qCerca.setSql(SearchQuery::designText());
    qCerca.setReadOnly(true);
    // Both sets get the same fields, since qCerca is filled from qTutti's rows.
    for (DataSet* q : {&qCerca, &qTutti}) {
        q->setReadOnly(true);
        q->addField("Id", FieldType::Int4);
        q->addField("Cap", FieldType::Int4);
        q->addField("Art", FieldType::Int2);
        q->addField("UEB", FieldType::Text, 7);
        q->addField("Numero", FieldType::Text, 8);
        q->addField("Sub", FieldType::Int2);
        q->addField("Anno", FieldType::Int2);
        q->addField("Descrizione", FieldType::Text, 255);
        q->addField("CodResp", FieldType::Int2);
        q->addField("Responsabile", FieldType::Text, 255);
    }
    // qCerca's text is rebuilt with the current filter before each opening, and its scrolling
    // drives the main query.
    qCerca.beforeOpen = [this](DataSet&) { qCercaBeforeOpen(); };
    qCerca.afterScroll = [this](DataSet&) { qCercaAfterScroll(); };
    dsCerca.autoEdit = false;
    dsCerca.setDataSet(&qCerca);

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(4, 34, 928, 499);
    DBGrid1->setColumns(gridColumns());
    DBGrid1->setDataSource(&dsCerca);
    DBGrid1->onTitleClick = [this](int column) { DBGrid1TitleClick(column); };
    // The main query already stands on the selected row through qCercaAfterScroll, so closing is
    // all a double-click needs.
    DBGrid1->onDoubleClick = [this] { close(); };
    DBGrid1->installEventFilter(this);

    cbDaRiaccertare = new QCheckBox(QStringLiteral("Solo da riaccertare"), this);
    cbDaRiaccertare->setObjectName(QStringLiteral("cbDaRiaccertare"));
    cbDaRiaccertare->move(8, 538);
    cbDaRiaccertare->adjustSize();
    // Ticking reads qTutti again, because the pending restriction is part of its query text, not
    // of the in-memory filter.
    connect(cbDaRiaccertare, &QCheckBox::toggled, this, guard([this] { reopen(); }));

    const QList<DBGrid::Column> columns = gridColumns();
    for (int i = 0; i < 7; ++i) {
        // Each edit sits over its grid column, 22 pixels in plus the widths of the columns before
        // it: Edit5, over "Anno", starts at 22 + 60 + 40 + 70 + 80 + 40 = 312 and is 50 wide;
        // "Sub" has no edit.
        int left = 4 + 18;
        for (int c = 0; c < kEditColumn[i]; ++c)
            left += columns[c].width;
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        edit->setGeometry(left, 6, columns[kEditColumn[i]].width, 24);
        edit->installEventFilter(this);
        typeInCapitals(edit);
        // Typing refilters; it is the focus, not the text, that makes an edit the filter.
        connect(edit, &QLineEdit::textChanged, this, guard([this] { Edit1Change(); }));
        edits[i] = edit;
    }
}

TfCerca::~TfCerca()
{
    // The grid unlinks from its data source, which is a member and would
    // otherwise go first.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

int TfCerca::editTag(int edit) const
{
    // edit counts from 1 to 7, as the edits' names do.
    return m_editTags[edit - 1];
}

void TfCerca::prepare(ResidueKind kind, DataSet& mainQuery)
{
    m_main = &mainQuery;
    m_kind = kind;
    qCerca.setSqlLine(0, QStringLiteral("SELECT * FROM ") + kind.table());
    // tag 1 keeps qCercaAfterScroll from moving the main query while FormShow opens and positions
    // the list.
    tag = 1;
}

void TfCerca::showFor(ResidueKind kind, DataSet& mainQuery)
{
    prepare(kind, mainQuery);
    exec();
}

void TfCerca::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    guarded([this] { FormShow(); });
}

void TfCerca::reopen()
{
    // The same text with the filter left out: the filter is applied to the
    // rows in memory, as the store's LIKE would (a keystroke took 0.2 s for
    // the store to read a hundred thousand residues again).
    qCercaBeforeOpen();
    QStringList all = qCerca.sql();
    const int filter = SearchQuery::filterIndex(all);
    // qTutti keeps the sort and the pending restriction but has an always-true condition in place
    // of the typed filter, so refilter can narrow it without asking the store again.
    all[filter] = SearchQuery::pendingFilterLine(QStringLiteral("  1 = 1"), m_kind, cbDaRiaccertare->isChecked(),
                                                 StoreSchema::reassessment(*qCerca.store()));
    // The sector goes into qTutti's text only; qCerca, filled from qTutti, inherits it.
    if (sector) // one of the store's codes, an integer
        all[filter] += QStringLiteral(" AND CodResp = %1").arg(*sector);
    qTutti.close();
    qTutti.setSql(all);
    qTutti.open();
    refilter();
}

void TfCerca::othersChanged(const StoreChange& change)
{
    // There is nothing to follow before the window shows and qTutti has been read.
    if (!isVisible() || !qTutti.isActive())
        return;
    const QVariant current = qCerca.isActive() && !qCerca.isEmpty() ? qCerca.fieldByName(QStringLiteral("Id")).value()
                                                                    : QVariant();
    // Only when follow returns true is qCerca rebuilt and put back on the Id it showed before.
    if (!qTutti.follow(change))
        return;
    refilter();
    if (current.isValid())
        qCerca.locate(QStringLiteral("Id"), current);
}

void TfCerca::refilter()
{
    // The edit tagged 1 is the filter; with none tagged, edit stays 0 and filterOf gets an empty
    // text.
    int edit = 0;
    for (int i = 1; i <= 7; ++i)
        if (editTag(i) == 1)
            edit = i;
    qCerca.openFrom(qTutti, SearchQuery::matchingRows(
                                qTutti, SearchQuery::filterOf(edit, edit ? edits[edit - 1]->text() : QString())));
}

void TfCerca::FormShow()
{
    // Each showing starts from the default filter line, so a filter from an earlier search does
    // not restrict qTutti.
    const int filter = SearchQuery::filterIndex(qCerca.sql());
    qCerca.setSqlLine(filter, SearchQuery::defaultFilterLine());
    reopen();
    for (QLineEdit* edit : edits)
        edit->clear();
    // Edit4, over "Numero", takes the focus, and its FocusIn in eventFilter makes it the filter
    // edit.
    edits[3]->setFocus(Qt::OtherFocusReason);
    // On the first showing there is no marked title to clear; column 1 stands as the old one.
    if (OldColumn < 0)
        OldColumn = 1;
    // Each showing sorts by column 3 and reads qTutti again; an earlier showing's sort is not
    // kept.
    DBGrid1TitleClick(3);
    if (m_main && m_main->isActive())
        qCerca.locate(QStringLiteral("Id"), m_main->fieldByName(QStringLiteral("Id")).value());
    // From here on, moving in the list moves the main query.
    tag = 0;
}

void TfCerca::EditEnter(int edit)
{
    // One edit filters at a time; clearing a non-empty edit fires Edit1Change.
    for (int i = 1; i <= 7; ++i)
        if (i != edit)
            edits[i - 1]->clear();
    for (int i = 1; i <= 7; ++i)
        m_editTags[i - 1] = i == edit ? 1 : 0;
}

void TfCerca::Edit1Change()
{
    // The query's text follows what is typed, as the main window takes it.
    qCercaBeforeOpen();
    // Before qTutti is first read a keystroke goes to the store; after that only qCerca is
    // refilled.
    if (qTutti.isActive())
        refilter();
    else
        reopen();
}

void TfCerca::qCercaBeforeOpen()
{
    const int filter = SearchQuery::filterIndex(qCerca.sql());
    QStringList lines = qCerca.sql();
    for (int i = 1; i <= 7; ++i)
        if (editTag(i) == 1)
            lines[filter] = SearchQuery::filterLine(i, edits[i - 1]->text());
    // With no edit tagged the previous filter line is kept; either way pendingFilterLine combines
    // it with the kind and the checkbox.
    lines[filter] = SearchQuery::pendingFilterLine(lines[filter], m_kind, cbDaRiaccertare->isChecked());
    qCerca.setSql(lines);
}

void TfCerca::qCercaAfterScroll()
{
    // While tag is 1, or without an open main query, the main window stays where it is.
    if (tag != 0 || !m_main || !m_main->isActive())
        return;
    m_main->locate(QStringLiteral("Id"), qCerca.fieldByName(QStringLiteral("Id")).value());
}

void TfCerca::DBGrid1TitleClick(int column)
{
    const int sortLine = SearchQuery::sortIndex(qCerca.sql());
    const QString sort = SearchQuery::sortText(column);
    // A column without a sort text leaves the sort and the title marks as they are.
    if (sort.isEmpty())
        return;
    DBGrid1->setTitleStyle(OldColumn, QColor(), false);
    DBGrid1->setTitleStyle(column, kMaroon, true);
    OldColumn = column;
    qCerca.setSqlLine(sortLine, sort);
    reopen();
}

void TfCerca::done(int result)
{
    // Esc, Enter, a double-click and the title bar's close button all end in done, so FormClose
    // runs on each of them.
    guarded([this] { FormClose(); });
    QDialog::done(result);
}

void TfCerca::FormClose()
{
    const QString sort = qCerca.sql().value(SearchQuery::sortIndex(qCerca.sql()));
    if (m_main) {
        const int mainSort = SearchQuery::sortIndex(m_main->sql());
        // The main query is read again only when its sort differs, keeping its position by Id.
        if (m_main->sql().value(mainSort) != sort) {
            const QVariant id = m_main->isActive() ? m_main->fieldByName(QStringLiteral("Id")).value() : QVariant();
            m_main->close();
            m_main->setSqlLine(mainSort, sort);
            m_main->open();
            if (id.isValid())
                m_main->locate(QStringLiteral("Id"), id);
        }
    }
    // Both sets are closed, so the next showing reads the store afresh.
    qCerca.close();
    qTutti.close();
}

bool TfCerca::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Esc, Return and Enter close the window from the grid or any edit; the key is consumed
        // there.
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            close();
            return true;
        }
        const auto edit = std::find(edits.begin(), edits.end(), watched);
        // Up and Down in an edit move the list, and through qCercaAfterScroll the main query; the
        // key still reaches the edit.
        if (edit != edits.end() && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            guarded([&] {
                if (key->key() == Qt::Key_Up)
                    qCerca.prior();
                else
                    qCerca.next();
            });
        }
    } else if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const auto edit = std::find(edits.begin(), edits.end(), watched);
        // Focus gained by a click, Tab or setFocus makes the edit the filter; on the window's
        // reactivation only an edit not yet tagged becomes it, and focus coming back from a popup
        // changes nothing.
        if (edit != edits.end() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            guarded([&] { EditEnter(int(edit - edits.begin()) + 1); });
        else if (edit != edits.end() && reason == Qt::ActiveWindowFocusReason && editTag(int(edit - edits.begin()) + 1) == 0)
            guarded([&] { EditEnter(int(edit - edits.begin()) + 1); });
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ostrel
