/*
 * Drives the sectors window and the auditor's sample window against a temporary store built from
 * the 2024 year fixture. init copies the HTML templates into the store, builds the year and
 * assigns residues to sectors through Sectors::fillFromResidues, and only then constructs
 * TfSettori, so the window's first refresh sees the sectors. cleanup drops the window before the
 * store it was given. One test reads the summary grid, then closes sector 2 with an act and
 * reopens it. The other draws a seeded sample, ticks rows, and checks that a new window after a
 * store restart shows the same ticks.
 */
#include "TestStore.h"
#include "YearFixture.h"

#include "core/app/DataModule.h"
#include "core/sectors/Sectors.h"
#include "gui/app/AuditSampleWindow.h"
#include "gui/app/SectorsWindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using namespace ostrel;

class TestSectorsWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void summaryAndClosing();
    void auditorTicksOutliveTheWindow();

private:
    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<TfSettori> m_window;
};

void TestSectorsWindow::init()
{
    m_store = std::make_unique<TestStore>();
    // Each .html file of the templates folder is copied under the same name into the store's
    // folder, through m_store->path.
    for (const QString& name : QDir(OSTREL_TEMPLATES).entryList({"*.html"}))
        QFile::copy(QDir(OSTREL_TEMPLATES).filePath(name), m_store->path(name));
    makeYearStore(*m_store, 2024, QStringLiteral(OSTREL_YEAR_FIXTURE));
    // Residues get their sectors before the window exists; the window is built on the tables
    // afterwards.
    Sectors::fillFromResidues(m_store->tables().cnOstrel);
    m_window = std::make_unique<TfSettori>(m_store->tables());
}

void TestSectorsWindow::cleanup()
{
    // Reset in reverse order of creation, so the window goes before the store whose tables it was
    // built on.
    m_window.reset();
    m_store.reset();
}

void TestSectorsWindow::summaryAndClosing()
{
    TfSettori& w = *m_window;
    w.refresh(true);
    w.show();
    // After refresh(true) the tab widget stands on index 1, the summary page, with one row per
    // sector: three here.
    QCOMPARE(w.pcSettori->currentIndex(), 1);
    QCOMPARE(w.grRiepilogo->rowCount(), 3);
    // Sector 1: four residues, one still to do, one of 2015 kept without motivation.
    QCOMPARE(w.grRiepilogo->item(0, 1)->text() + u' ' + w.grRiepilogo->item(0, 3)->text() + u' '
                 + w.grRiepilogo->item(0, 7)->text() + u' ' + w.grRiepilogo->item(0, 8)->text(),
             QStringLiteral("4 1 1 No"));
    // The screenshot is taken only when OSTREL_SCREENSHOT is set; its value is used as a path
    // prefix, and "-riepilogo.png" is appended.
    if (const QByteArray shot = qgetenv("OSTREL_SCREENSHOT"); !shot.isEmpty())
        w.grab().save(QString::fromLocal8Bit(shot) + "-riepilogo.png");

    w.pcSettori->setCurrentIndex(2);
    // cbSettore items carry the sector number as item data, so findData(1) picks sector 1 whatever
    // its position in the list.
    w.cbSettore->setCurrentIndex(w.cbSettore->findData(1));
    QVERIFY2(w.lbStato->text().startsWith("Manca ancora: entrata 2015/3"), qPrintable(w.lbStato->text()));
    w.cbSettore->setCurrentIndex(w.cbSettore->findData(2));
    // Sector 2 is still open, so only closing is offered.
    QVERIFY(w.bbChiudi->isEnabled() && !w.bbRiapri->isEnabled());
    w.edNumero->setText(QStringLiteral("7/2025"));
    w.edData->setDate(QDate(2025, 3, 10));
    w.edAtto->setText(m_store->path(QStringLiteral("atto.pdf")));
    int changed = 0;
    // changed is the window's callback after a change; counting its calls shows that one closing
    // fires it exactly once.
    w.changed = [&] { ++changed; };
    w.bbChiudi->click();
    QCOMPARE(changed, 1);
    QVERIFY2(m_store->boxes().texts().value(0).startsWith("Ricognizione del settore 2 chiusa con l'atto n. 7/2025"),
             qPrintable(m_store->boxes().texts().join('\n')));
    QVERIFY(QFile::exists(m_store->path(QStringLiteral("atto.pdf"))));
    QVERIFY(w.lbStato->text().startsWith("Settore 2 chiuso il"));
    QVERIFY(!w.bbChiudi->isEnabled() && w.bbRiapri->isEnabled());
    // Row 1 of the summary is sector 2; column 9 shows the act as number and dd/MM/yyyy date, so
    // 10 March 2025 reads 10/03/2025.
    QCOMPARE(w.grRiepilogo->item(1, 9)->text(), QStringLiteral("n. 7/2025 del 10/03/2025"));
    if (const QByteArray shot = qgetenv("OSTREL_SCREENSHOT"); !shot.isEmpty())
        w.grab().save(QString::fromLocal8Bit(shot) + "-chiusura.png");

    // Reopened with its reason, confirmed.
    m_store->boxes().clear();
    // The yes is queued before the click, because the question is asked while bbRiapri's click is
    // handled.
    m_store->boxes().queueAnswer(true);
    w.edMotivo->setText(QStringLiteral("Causa errata"));
    w.bbRiapri->click();
    QCOMPARE(changed, 2);
    // Reopening removes the closing but keeps the act, which now carries the reason typed in
    // edMotivo.
    QVERIFY(!Sectors::closing(m_store->tables().cnOstrel, 2));
    QCOMPARE(Sectors::acts(m_store->tables().cnOstrel, 2).value(0).reopenReason, QStringLiteral("Causa errata"));
}

void TestSectorsWindow::auditorTicksOutliveTheWindow()
{
    // Residue 2024/1 gets a motivation, which the sample's history column then shows as its latest
    // change.
    m_store->tables().cnOstrel.exec("UPDATE tEntrate SET Motivazione = 'Sentito il settore' WHERE Anno = 2024 AND "
                                    "Numero = '1'");
    // Sets seed 42 and size 5, draws, and returns column 1 of each row with " x" appended when its
    // column-0 box is checked.
    const auto drawn = [&](TfCampione& w) {
        w.edSeme->setText("42");
        w.seDimensione->setValue(5);
        w.bbEstrai->click();
        QStringList rows;
        for (int r = 0; r < w.grCampione->rowCount(); ++r)
            rows.append(w.grCampione->item(r, 1)->text()
                        + (w.grCampione->item(r, 0)->checkState() == Qt::Checked ? " x" : ""));
        return rows;
    };
    {
        // The first window lives in its own scope, so it is destroyed before the store restarts.
        TfCampione w(m_store->tables());
        w.show();
        const QStringList first = drawn(w);
        QCOMPARE(first.size(), 5);
        QVERIFY2(w.lbCampione->text().startsWith("Seme 42: 5 residui estratti su "), qPrintable(w.lbCampione->text()));
        // The residue's history beside it.
        QVERIFY2(w.grCampione->item(1, 11)->text().contains("-> \"Sentito il settore\""),
                 qPrintable(w.grCampione->item(1, 11)->text()));
        w.grCampione->item(1, 0)->setCheckState(Qt::Checked);
        w.grCampione->item(3, 0)->setCheckState(Qt::Checked);
        // Row 3 is ticked and then unticked, so what outlives the window must be the last state,
        // not every click.
        w.grCampione->item(3, 0)->setCheckState(Qt::Unchecked);
        w.write(m_store->path("campione.pdf"));
        QVERIFY(QFile::exists(m_store->path("campione.pdf")));
    }
    // Another window, as after a restart: the same seed, the same ticks.
    m_store->restart();
    TfCampione again(m_store->tables());
    again.show();
    const QStringList rows = drawn(again);
    QVERIFY2(rows[1].endsWith(" x") && !rows[3].endsWith(" x") && !rows[0].endsWith(" x"), qPrintable(rows.join('\n')));
    // Exactly one checked row is stored for seed 42, since row 3 ended unticked.
    QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM tCampione WHERE Seme = '42' AND Controllato = 1").toInt(), 1);
    // A seed that is not a number is told, nothing drawn.
    again.edSeme->setText("");
    // draw returns false for an empty seed and tells the user through a box.
    QVERIFY(!again.draw());
    QVERIFY(!m_store->boxes().texts().isEmpty() && m_store->boxes().texts().last().startsWith("Il seme è un numero"));
}

QTEST_MAIN(TestSectorsWindow)
#include "tst_sectorswindow.moc"
