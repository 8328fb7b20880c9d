/*
 * Checks the main window's layout through MainWindowFixture. Each test, and each tab pass of
 * amountsShowWhole, builds a fresh fixture over a store seeded with SQL rows, picks a tab, and
 * then inspects edits, labels and page children found by object name. amountsShowWhole collects
 * every cut control in a list and fails once at the end, so a single run reports all of them.
 * Screenshots are written only when OSTREL_SCREENSHOTS names a folder that can be created. Window
 * sizes are compared against the starting and minimum size of 928x723.
 */
#include "MainWindowFixture.h"

#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QStyle>

using namespace ostrel;

// What the user sees of the main window: every amount up to nine digits
// whole in every edit and label, long texts marked as cut, every control
// inside its page at the size it starts at and in a larger window.
class TestMainLayout : public QObject {
    Q_OBJECT
private slots:
    void amountsShowWhole_data();
    void amountsShowWhole();
    void longTextsEndWithAnEllipsis();
    void controlsStayInsideTheirPage_data();
    void controlsStayInsideTheirPage();
    void fieldsGrowWithTheWindow();
};

namespace {

// A store with one residue per table whose every amount is `amount`.
QStringList residuesOf(const QString& amount)
{
    // Every %1 is replaced by the same amount, so each money column holds it, including the backup
    // and every split column. Whichever field a control shows, it carries the amount under test.
    // Each table gets one row: residue 1 of 2014.
    return {
        QStringLiteral("INSERT INTO tEntrate (Id, Anno, Numero, Importo, ImportoBak, ResEliminato, ResAnno1, "
                       "ResAnno2, ResAnno3, ResOltre, ResMantenuto) VALUES (1, 2014, '1', %1, %1, %1, %1, %1, "
                       "%1, %1, %1)")
            .arg(amount),
        QStringLiteral("INSERT INTO tUscite (Id, Anno, Numero, Importo, ImportoBak, AvLibero, AvAccantonato, "
                       "AvVincolato, AvDestinato, ResAnno1, ResAnno2, ResAnno3, ResOltre, ResMantenuto) VALUES "
                       "(1, 2014, '1', %1, %1, %1, %1, %1, %1, %1, %1, %1, %1, %1)")
            .arg(amount),
    };
}

// The revenue-tab amount edits, in the order they are visited; amountsShowWhole reads them only on
// tab 0.
const char* const kRevenueAmounts[] = {"DBEditRev1", "DBEditRev3", "DBEditRev4", "DBEditRev5",
                                       "DBEditRev6", "DBEditRev2"};
// The expenditure-tab amount edits, read only on tab 1.
const char* const kExpenditureAmounts[] = {"DBEditRev10", "DBEditRev19", "DBEditRev20", "DBEditRev21",
                                           "DBEditRev11", "DBEditRev12", "DBEditRev13", "DBEditRev14",
                                           "DBEditRev15"};

// The whole text is on screen: with the caret at its end, the first
// character is still at the left edge of the edit.
QString cutIn(TDBEditRev* e)
{
    // Moves the caret to the end without selecting. A text wider than the edit then scrolls, and
    // its first characters leave the view.
    e->end(false);
    const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
    // Samples a point just inside the frame at half height. If the character there is not position
    // 0, the text has scrolled and part of it is hidden.
    if (e->cursorPositionAt(QPoint(frame + 2, e->height() / 2)) != 0)
        return e->objectName() + " shows \"" + e->text() + "\" cut";
    return QString();
}

// A label counts as cut in two cases: what it paints differs from its text (an elided text), or
// its full text, measured in the font it paints with, is wider than its text area.
QString cutIn(DBText* t)
{
    if (t->shownText() != t->text()
        || QFontMetrics(t->shownFont()).horizontalAdvance(t->text()) > t->textRoom().width())
        return t->objectName() + " shows \"" + t->text() + "\" cut";
    return QString();
}

// Does nothing unless the variable is set. The folder is created if it is missing, the grab is
// saved as name.png, and a failed save is ignored.
void saveScreenshot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("OSTREL_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        window->grab().save(QDir(folder).filePath(name + ".png"));
}

} // namespace

void TestMainLayout::amountsShowWhole_data()
{
    // The expected display uses a euro sign, dots for thousands and a comma for decimals. The
    // negative row puts the minus before the sign, which makes it the widest text of the four.
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("shown");
    QTest::newRow("six digits") << "123456.78" << "€ 123.456,78";
    QTest::newRow("seven digits") << "1234567.89" << "€ 1.234.567,89";
    QTest::newRow("nine digits") << "987654321.99" << "€ 987.654.321,99";
    QTest::newRow("nine digits, negative") << "-999999999.99" << "-€ 999.999.999,99";
}

void TestMainLayout::amountsShowWhole()
{
    QFETCH(QString, amount);
    QFETCH(QString, shown);
    QStringList cut;
    // A generic lambda lets one helper call either cutIn overload. Problems are gathered rather
    // than failing at once, so one run names every cut control.
    auto check = [&](auto* control) {
        const QString problem = cutIn(control);
        if (!problem.isEmpty())
            cut.append(problem);
    };
    // Each tab gets its own fixture, built inside the loop and destroyed at the end of its
    // iteration.
    for (int tab = 0; tab < 2; ++tab) {
        MainWindowFixture f(residuesOf(amount));
        f.clickTab(tab);
        const bool revenue = tab == 0;
        QList<TDBEditRev*> edits;
        // Only the current tab's edits are collected; the other tab's names are walked but
        // skipped.
        for (const char* name : kRevenueAmounts)
            if (revenue)
                edits.append(f.edit(name));
        for (const char* name : kExpenditureAmounts)
            if (!revenue)
                edits.append(f.edit(name));
        // As displayed, then each in its edit form with the bold entry look.
        for (TDBEditRev* e : edits) {
            // First the display form, which must match the data row exactly.
            QCOMPARE(e->text(), shown);
            check(e);
        }
        // The two labels of each tab that show the same amount in display form.
        const QStringList labels = revenue ? QStringList{"DBText3", "DBText6"} : QStringList{"DBText10", "DBText15"};
        for (const QString& label : labels) {
            const QByteArray name = label.toLatin1();
            QCOMPARE(f.text(name.constData()), shown);
            check(f.find<DBText>(name.constData()));
        }
        // For example, the files are named entrate-123456.78 and uscite-123456.78.
        saveScreenshot(f.window.get(), QStringLiteral("%1-%2").arg(revenue ? "entrate" : "uscite", amount));
        f.click(DBNavigator::Edit);
        for (TDBEditRev* e : edits) {
            QTest::mouseClick(e, Qt::LeftButton);
            QVERIFY(e->font().bold());
            // In edit mode, a clicked edit shows the raw amount with only the point turned into a
            // comma: 987654321.99 becomes 987654321,99, with no euro sign and no thousands dots.
            QCOMPARE(e->text(), QString(amount).replace('.', ','));
            check(e);
        }
        // Back to browsing before the correction editor is opened.
        f.click(DBNavigator::Cancel);
        // The residue amount's own editor, shown over the remainder.
        f.clickButton(revenue ? "sbModificaE" : "sbModificaU");
        TDBEditRev* editor = f.edit(revenue ? "DBEditRev22" : "DBEditRev23");
        check(editor);
        // The correction editor is checked both before and after one typed key.
        QTest::keyClicks(editor, "1");
        check(editor);
        // Without this answer, destroying the fixture with the correction open would meet a
        // question with no answer queued.
        f.store.boxes().setDefaultAnswer(true); // leaving without registering
    }
    // One failure lists every cut control found on both tabs.
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
}

void TestMainLayout::longTextsEndWithAnEllipsis()
{
    // The phrase repeated five times, then cut to 255 characters: much wider than any of the three
    // labels.
    const QString longText = QStringLiteral("CONTRIBUTO REGIONALE PER LA MANUTENZIONE STRAORDINARIA ").repeated(5).left(255);
    // Record 1 holds the long text in three fields. Record 2 holds short texts and is reached with
    // Next, to check that elision does not carry over.
    MainWindowFixture f({QStringLiteral("INSERT INTO tEntrate (Id, Anno, Numero, Importo, ImportoBak, Descrizione, "
                                        "Oggetto, Responsabile) VALUES (1, 2014, '1', 1, 1, '%1', '%1', '%1'), "
                                        "(2, 2014, '2', 1, 1, 'BREVE', 'BREVE', 'ROSSI')")
                             .arg(longText)});
    for (const char* name : {"DBText4", "DBText17", "DBText2"}) {
        auto* t = f.find<DBText>(name);
        QCOMPARE(t->text(), longText);
        // The label paints a shortened text ending in an ellipsis, yet keeps the full text both in
        // text() and as its tooltip.
        QVERIFY2(t->shownText().endsWith(QStringLiteral("…")), name);
        QVERIFY(t->shownText().size() < longText.size());
        QCOMPARE(t->toolTip(), longText);
    }
    // A wrapped text keeps the lines that fit before the cut one.
    QVERIFY(f.find<DBText>("DBText4")->shownText().count(u'\n') >= 2);
    // On the short record the painted text is the whole text and the tooltip is cleared.
    f.click(DBNavigator::Next);
    for (const char* name : {"DBText4", "DBText17", "DBText2"}) {
        auto* t = f.find<DBText>(name);
        QCOMPARE(t->shownText(), t->text());
        QVERIFY(t->toolTip().isEmpty());
    }
    saveScreenshot(f.window.get(), QStringLiteral("testi-lunghi"));
}

void TestMainLayout::controlsStayInsideTheirPage_data()
{
    QTest::addColumn<QSize>("size");
    // The starting size, a slightly larger one, and a maximised one on a large screen; none is
    // below the window's minimum, so resize is not clamped.
    QTest::newRow("as it starts") << QSize(928, 723);
    QTest::newRow("a little larger") << QSize(1001, 767);
    QTest::newRow("maximised on a large screen") << QSize(1920, 1040);
}

void TestMainLayout::controlsStayInsideTheirPage()
{
    QFETCH(QSize, size);
    MainWindowFixture f({});
    f.window->resize(size);
    // The resize must be applied exactly, or the geometry checks below would measure a different
    // size.
    QCOMPARE(f.window->size(), size);
    const QRect client = f.window->rect();
    // The status bar lies inside the window and never over the page control.
    QVERIFY(client.contains(f.window->StatusBar1->geometry()));
    QVERIFY(!f.window->StatusBar1->geometry().intersects(f.window->PageControl1->geometry()));
    for (int tab = 0; tab < 2; ++tab) {
        f.clickTab(tab);
        QWidget* page = f.window->PageControl1->currentWidget();
        // Only visible descendants are checked. Each is mapped into page coordinates, so a nested
        // widget is measured against the page itself, not against its own parent.
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            const QRect inPage(w->mapTo(page, QPoint(0, 0)), w->size());
            QVERIFY2(page->rect().contains(inPage),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside the page %6x%7")
                                    .arg(w->objectName())
                                    .arg(inPage.x())
                                    .arg(inPage.y())
                                    .arg(inPage.width())
                                    .arg(inPage.height())
                                    .arg(page->width())
                                    .arg(page->height())));
        }
        // Boxes and edits side by side never overlap.
        for (QWidget* parent : page->findChildren<QWidget*>()) {
            // Overlap is only tested among visible direct children of one parent, because
            // geometry() is relative to that parent; widgets under different parents are never
            // compared.
            QList<QWidget*> boxes;
            for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w->isVisible() && (qobject_cast<QLineEdit*>(w) || qobject_cast<QGroupBox*>(w)))
                    boxes.append(w);
            // Each unordered pair is compared once.
            for (int i = 0; i < boxes.size(); ++i)
                for (int j = i + 1; j < boxes.size(); ++j)
                    QVERIFY2(!boxes[i]->geometry().intersects(boxes[j]->geometry()),
                             qPrintable(boxes[i]->objectName() + " overlaps " + boxes[j]->objectName()));
        }
        // For example 928x723-0 and 928x723-1, one per tab.
        saveScreenshot(f.window.get(), QStringLiteral("%1x%2-%3").arg(size.width()).arg(size.height()).arg(tab));
    }
}

void TestMainLayout::fieldsGrowWithTheWindow()
{
    MainWindowFixture f({});
    // The window starts at its minimum size and can be maximised.
    QCOMPARE(f.window->size(), QSize(928, 723));
    QCOMPARE(f.window->minimumSize(), QSize(928, 723));
    QVERIFY(f.window->windowFlags() & Qt::WindowMaximizeButtonHint);
    const QStringList names = {"bbEsci", "DBText4", "DBText3", "DBEditRev1", "DBEditRev3", "DBEditRev7",
                               "DBEditRev2", "StatusBar1", "stDaAssegnare"};
    // Geometries at the start size, the reference for the growth checks and for the return to this
    // size.
    QMap<QString, QRect> start;
    for (const QString& name : names)
        start[name] = f.find(qPrintable(name))->geometry();
    // Width and height gained since the start, in pixels.
    auto grown = [&](const char* name) {
        const QRect now = f.find(name)->geometry();
        return QSize(now.width() - start[name].width(), now.height() - start[name].height());
    };
    // Adds 400 pixels of width and 200 of height.
    f.window->resize(928 + 400, 723 + 200);
    // The causes take the whole width, the description most of it, the
    // amounts their share; the buttons and the counts keep to the right,
    // the status bar to the bottom.
    QCOMPARE(grown("DBEditRev7").width(), 400);
    // The description takes 300 of the 400 extra pixels and DBText3 the other 100.
    QCOMPARE(grown("DBText4").width(), 300);
    QVERIFY(grown("DBText4").height() > 0);
    QCOMPARE(grown("DBText3").width(), 100);
    QVERIFY(grown("DBEditRev1").width() > 50);
    // The amount edits share the 400 extra pixels. DBEditRev3 stands for four equal shares; for
    // example, if it grows by 50, DBEditRev1 and DBEditRev2 together grow by 200.
    QCOMPARE(grown("DBEditRev1").width() + 4 * grown("DBEditRev3").width() + grown("DBEditRev2").width(), 400);
    // right() is inclusive, so the button stays 8 pixels from the window's right edge at any
    // width.
    QCOMPARE(f.find("bbEsci")->geometry().right(), f.window->width() - 9);
    // The status bar sits flush with the bottom edge.
    QCOMPARE(f.window->StatusBar1->geometry().bottom(), f.window->height() - 1);
    // The count moves right by the full 400 pixels.
    QCOMPARE(f.window->stDaAssegnare->geometry().right(), start["stDaAssegnare"].right() + 400);
    // Never smaller than at start; back at that size, everything is where it was.
    f.window->resize(800, 600);
    // The minimum size clamps 800x600 back to 928x723.
    QCOMPARE(f.window->size(), QSize(928, 723));
    for (const QString& name : names)
        QCOMPARE(f.find(qPrintable(name))->geometry(), start[name]);
}

QTEST_MAIN(TestMainLayout)
#include "tst_mainlayout.moc"
