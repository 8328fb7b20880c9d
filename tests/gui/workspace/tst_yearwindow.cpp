/*
 * Drives the main window through MainWindowFixture over a store set to the ordinary re-assessment
 * of 2024. The tests check what the window shows for that year, which fields it opens or closes,
 * what it refuses at Post and what it stores. Each test gets a fresh fixture from init, built from
 * kYearStore, and cleanup drops it; extraordinaryStoreKeepsItsWindow replaces it with one built
 * from no statements. The helpers read back a row's outcome through kOutcome, pick a cause by its
 * code, and judge visibility only up to the enclosing tab sheet. Tests that need the residue of
 * 2024 press Next once.
 */
#include "MainWindowFixture.h"

#include "gui/platform/DBComboBox.h"

#include <QGroupBox>
#include <QLabel>

using namespace ostrel;

namespace {

// A store of 2024: a revenue of 2017 (shown first) and one of the year, an
// expenditure of 2023 and one of the year.
const QStringList kYearStore = {
    "UPDATE tArchivio SET Riaccertamento = 'ORDINARIO', Esercizio = 2024",
    "INSERT INTO tEntrate (Id, Anno, Numero, Sub, Cap, Art, UEB, Classificazione, Descrizione, Importo, ImportoBak, "
    "CodResp, Responsabile, Soggetto, Vincolo) VALUES "
    "(1, 2024, '10', 0, 450, 1, '4050001', '4050001', 'Oneri', 1000, 1000, 3, 'BIANCHI', 'Edil Città', 'L'), "
    "(2, 2017, '4', 0, 340, 1, '3020002', '3020002', 'Sanzioni', 250.5, 250.5, 3, 'BIANCHI', NULL, NULL)",
    "INSERT INTO tUscite (Id, Anno, Numero, Sub, Cap, Art, UEB, Classificazione, Descrizione, Importo, ImportoBak, "
    "CodResp, Responsabile) VALUES "
    "(1, 2024, '7', 0, 1650, 1, '2100502', '1005202', 'Pista ciclabile', 5000, 5000, 3, 'BIANCHI'), "
    "(2, 2023, '8', 0, 1610, 2, '1100503', '1005103', 'Manutenzione', 300, 300, 3, 'BIANCHI')",
};

// Joins the outcome fields of one row into one space-separated string, with '-' for each NULL
// field except Importo, which is joined bare. %1 is the table and %2 the Id; for example a row
// with only Importo 1000.0 set reads '- - - - 1000.0 -'.
const char kOutcome[] = "SELECT COALESCE(ResEliminato, '-') || ' ' || COALESCE(Causa, '-') || ' ' || "
                        "COALESCE(ResAnno1, '-') || ' ' || COALESCE(ResMantenuto, '-') || ' ' || Importo || ' ' || "
                        "COALESCE(Motivazione, '-') FROM %1 WHERE Id = %2";

} // namespace

class TestYearWindow : public QObject {
    Q_OBJECT
private slots:
    // A new fixture for every test, so what one test types, posts or updates in the store cannot
    // reach the next.
    void init() { f = std::make_unique<MainWindowFixture>(kYearStore); }
    void cleanup() { f.reset(); }

    void shownForTheYear();
    void extraordinaryStoreKeepsItsWindow();
    void reimputationClosedWithItsReason();
    void refusedAtRegistra_data();
    void refusedAtRegistra();
    void registersTheOutcome_data();
    void registersTheOutcome();
    void resetEmptiesTheOutcome();

private:
    // Picks the item by its data, the stored cause code, not by its shown text.
    void chooseCause(const char* combo, const char* code) const
    {
        auto* c = f->find<DBComboBox>(combo);
        c->setCurrentIndex(c->findData(QString::fromLatin1(code)));
    }
    // Fills kOutcome with the table name and the Id and returns, as text, the single value the
    // fixture's query gives.
    QString outcome(const char* table, int id) const
    {
        return f->stored(QString::fromLatin1(kOutcome).arg(QLatin1String(table)).arg(id)).toString();
    }
    // Shown when its tab is.
    bool visible(const char* name) const
    {
        // Walks from the named widget up through its parents and stops before the first whose name
        // starts with TabSheet, so a page that is hidden only because another tab is current still
        // counts as visible. Any hidden widget on the way makes the answer false. If find gives
        // null, the loop does not run and the answer is true.
        for (QWidget* w = f->find(name); w && !w->objectName().startsWith("TabSheet"); w = w->parentWidget())
            if (w->isHidden())
                return false;
        return true;
    }

    // Owned by the test; init and extraordinaryStoreKeepsItsWindow each replace it.
    std::unique_ptr<MainWindowFixture> f;
};

void TestYearWindow::shownForTheYear()
{
    // Esercizio 2024 with ORDINARIO puts the date 31/12/2024 in the title and in both group boxes.
    QVERIFY(f->window->windowTitle().endsWith(" - Riaccertamento ordinario dei residui al 31/12/2024"));
    QCOMPARE(f->find<QLabel>("stArchivio")->text(), QStringLiteral("Ordinario 2024"));
    QCOMPARE(f->find<QGroupBox>("GroupBox1")->title(), QStringLiteral("Residuo attivo al 31/12/2024 - Accertamento:"));
    QCOMPARE(f->find<QGroupBox>("GroupBox3")->title(), QStringLiteral("Residuo passivo al 31/12/2024 - Impegno:"));
    // The future-year labels count from the year after the exercise: 2025 for the first, 2027 for
    // the third.
    for (const char* name : {"stAnno1", "stAnnoU1"})
        QCOMPARE(f->find<QLabel>(name)->text(), QStringLiteral(" 2025 "));
    for (const char* name : {"stAnno3", "stAnnoU3"})
        QCOMPARE(f->find<QLabel>(name)->text(), QStringLiteral(" 2027 "));
    // The first rows shown are the 2017 revenue, whose code 3020002 reads 3.0200.02, and the 2023
    // expenditure, whose classification 1005103 reads 10.05.103.
    QCOMPARE(f->text("DBText7"), QStringLiteral("3.0200.02"));
    QCOMPARE(f->text("DBText13"), QStringLiteral("10.05.103"));
    // Next reaches the 2024 revenue: 4050001 reads 4.0500.01, and its subject and its Vincolo 'L'
    // are joined into one line.
    f->click(DBNavigator::Next);
    QCOMPARE(f->text("DBText7"), QStringLiteral("4.0500.01"));
    QCOMPARE(f->text("DBText17"), QStringLiteral("Soggetto: Edil Città · Vincolo derivante da leggi e dai principi "
                                                  "contabili"));
    // The extraordinary store's quotas, flags and causes give way to one
    // eliminated amount, the cause, the motivation and the doubtful flag.
    for (const char* name : {"GroupBox5", "DBCheckBox1", "DBCheckBox2", "DBEditRev7", "DBEditRev16"})
        QVERIFY2(!visible(name), name);
    // The expenditure panels are visible here although the revenue tab is current, because visible
    // stops at the tab sheet.
    for (const char* name : {"pnEsitoE", "pnEsitoU", "gbEliminazioneU", "cbCausaE", "ckDubbioE", "edMotivazioneU"})
        QVERIFY2(visible(name), name);
    // Each kind its own causes, and none.
    const auto items = [&](const char* name) {
        auto* combo = f->find<DBComboBox>(name);
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts.append(combo->itemText(i));
        return texts;
    };
    // The empty first item is how no cause is chosen.
    QCOMPARE(items("cbCausaE"), (QStringList{QString(), "Inesigibile", "Insussistente", "Prescritto", "Stralcio",
                                             "Riclassificazione"}));
    QCOMPARE(items("cbCausaU"), (QStringList{QString(), "Economia / insussistenza", "Prescritto", "Riclassificazione"}));
}

void TestYearWindow::extraordinaryStoreKeepsItsWindow()
{
    // Built from no statements, the store keeps its own setting, which the window shows as
    // extraordinary with the years 2015 to 2017 and none of the ordinary panels.
    f = std::make_unique<MainWindowFixture>(QStringList{});
    QVERIFY(!f->window->windowTitle().contains("Riaccertamento"));
    QCOMPARE(f->find<QLabel>("stArchivio")->text(), QStringLiteral("Straordinario"));
    QCOMPARE(f->find<QLabel>("stAnno1")->text(), QStringLiteral(" 2015 "));
    QCOMPARE(f->find<QLabel>("stAnnoU3")->text(), QStringLiteral(" 2017 "));
    for (const char* name : {"GroupBox5", "DBCheckBox1", "DBEditRev7", "DBEditRev16"})
        QVERIFY2(visible(name), name);
    for (const char* name : {"pnEsitoE", "pnEsitoU", "gbEliminazioneU"})
        QVERIFY2(!visible(name), name);
}

void TestYearWindow::reimputationClosedWithItsReason()
{
    // The first revenue is of 2017, so its four re-imputation fields stay closed, and the note
    // gives both reasons: it is not of 2024, and it is at least five years older (2024 − 2017 =
    // 7).
    for (const char* name : {"DBEditRev3", "DBEditRev4", "DBEditRev5", "DBEditRev6"})
        QVERIFY2(!f->edit(name)->isEnabled(), name);
    QCOMPARE(f->find<QLabel>("lbNoteE")->text(),
             QStringLiteral("Non reimputabile: si reimputano solo i residui sorti nel 2024, e questo è del 2017: si "
                            "può solo mantenere o eliminare. Residuo del 2017, cinque o più anni prima del 2024: per "
                            "mantenerlo serve la motivazione."));
    // Of 2024: open, nothing to say.
    f->click(DBNavigator::Next);
    QVERIFY(f->edit("DBEditRev3")->isEnabled());
    QCOMPARE(f->find<QLabel>("lbNoteE")->text(), QString());
    // A title never re-imputed: a clearing account.
    f->store.tables().cnOstrel.exec("UPDATE tUscite SET Classificazione = '9901701' WHERE Id = 1");
    f->window->reload();
    f->clickTab(1);
    f->click(DBNavigator::Next);
    // On the expenditure side DBEditRev11 is the re-imputation field that closes.
    QVERIFY(!f->edit("DBEditRev11")->isEnabled());
    QVERIFY2(f->find<QLabel>("lbNoteU")->text().startsWith("Non reimputabile: ")
                 && f->find<QLabel>("lbNoteU")->text().contains("titolo 7 delle uscite (conto terzi e partite di giro)"),
             qPrintable(f->find<QLabel>("lbNoteU")->text()));
}

void TestYearWindow::refusedAtRegistra_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("next"); // the residue of 2024, second on its tab
    QTest::addColumn<QStringList>("typed"); // edit, text; "cause", code
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("focus");
    // The 2024 revenue of 1000 split into 600 + 300 = 900 leaves 100 missing; focus goes to
    // DBEditRev1.
    QTest::newRow("parts short of the residue")
        << 0 << true << QStringList{"DBEditRev3", "600", "DBEditRev2", "300"}
        << "– le parti sommano € 900,00 ma il residuo è € 1.000,00: mancano € 100,00." << "DBEditRev1";
    // The whole 1000 is eliminated with a motivation but no cause.
    QTest::newRow("elimination without cause")
        << 0 << true << QStringList{"DBEditRev1", "1000", "edMotivazioneE", "Non dovuto"}
        << "– manca la causa dell'eliminazione di € 1.000,00." << "cbCausaE";
    // The 2024 expenditure has 5000 eliminated with the cause economia but no motivation.
    QTest::newRow("elimination without motivation")
        << 1 << true << QStringList{"edEliminatoU", "5000", "cause", "economia"}
        << "– manca la motivazione dell'eliminazione." << "edMotivazioneU";
    // The 2023 expenditure, reached without Next, gets 300 in DBEditRev15 and the cause prescritto
    // but no eliminated amount.
    QTest::newRow("cause without elimination")
        << 1 << false << QStringList{"DBEditRev15", "300", "cause", "prescritto"}
        << "– è indicata la causa 'prescritto' ma nessun importo eliminato" << "cbCausaU";
    // The 2017 revenue of 250,50, typed with a decimal comma, is kept without a motivation.
    QTest::newRow("kept after five years without motivation")
        << 0 << false << QStringList{"DBEditRev2", "250,50"}
        << "– il residuo è del 2017, cinque o più anni prima del 2024: per mantenerlo serve la motivazione."
        << "edMotivazioneE";
}

void TestYearWindow::refusedAtRegistra()
{
    QFETCH(int, tab);
    QFETCH(bool, next);
    QFETCH(QStringList, typed);
    QFETCH(QString, said);
    QFETCH(QString, focus);
    if (tab == 1)
        f->clickTab(1);
    if (next)
        f->click(DBNavigator::Next);
    // Taken before editing, to prove afterwards that the refusal stored nothing; Id 1 is the row
    // that Next reaches, Id 2 the row shown first.
    const QString before = outcome(tab ? "tUscite" : "tEntrate", next ? 1 : 2);
    f->click(DBNavigator::Edit);
    // typed holds pairs of key and value: the key 'cause' picks from the tab's cause combo by
    // code, and any other key names an edit to type into.
    for (int i = 0; i < typed.size(); i += 2) {
        if (typed[i] == u"cause")
            chooseCause(tab ? "cbCausaU" : "cbCausaE", typed[i + 1].toLatin1().constData());
        else
            f->type(typed[i].toLatin1().constData(), typed[i + 1]);
    }
    f->click(DBNavigator::Post);
    // Exactly one message box, opening with the refusal line and containing this row's reason.
    QCOMPARE(f->store.boxes().shown().size(), 1);
    const QString text = f->store.boxes().texts().first();
    QVERIFY2(text.startsWith("Il residuo non può essere registrato così:\n") && text.contains(said), qPrintable(text));
    // After the refusal the record stays in edit mode, focus is on the field to fix, and the
    // stored outcome is unchanged.
    QVERIFY(f->window->DBNavigator1->dataSet()->isEditing());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(outcome(tab ? "tUscite" : "tEntrate", next ? 1 : 2), before);
}

void TestYearWindow::registersTheOutcome_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("stored");
    // Of 1000, 600 re-imputed and 400 kept, with the doubtful box ticked: ResAnno1 600.0,
    // ResMantenuto 400.0, Importo 0.0, no cause or motivation, and Dubbio 1 appended.
    QTest::newRow("revenue re-imputed and kept")
        << 0 << QStringList{"DBEditRev3", "600", "DBEditRev2", "400", "doubtful", ""}
        << "- - 600.0 400.0 0.0 - 1";
    // Of 5000, 1000 eliminated as economia with a motivation and 4000 re-imputed: ResMantenuto
    // stays NULL and Importo becomes 0.0.
    QTest::newRow("expenditure eliminated as an economy")
        << 1 << QStringList{"edEliminatoU", "1000", "cause", "economia", "edMotivazioneU", "Ribasso d'asta",
                            "DBEditRev11", "4000"}
        << "1000.0 economia 4000.0 - 0.0 Ribasso d'asta";
}

void TestYearWindow::registersTheOutcome()
{
    QFETCH(int, tab);
    QFETCH(QStringList, typed);
    QFETCH(QString, stored);
    if (tab == 1)
        f->clickTab(1);
    f->click(DBNavigator::Next); // the residue of 2024
    f->click(DBNavigator::Edit);
    for (int i = 0; i < typed.size(); i += 2) {
        if (typed[i] == u"cause")
            chooseCause(tab ? "cbCausaU" : "cbCausaE", typed[i + 1].toLatin1().constData());
        else if (typed[i] == u"doubtful")
            QTest::mouseClick(f->find("ckDubbioE"), Qt::LeftButton);
        else
            f->type(typed[i].toLatin1().constData(), typed[i + 1]);
    }
    f->click(DBNavigator::Post);
    // No message box may appear; if one does, its joined texts show why.
    QVERIFY2(f->store.boxes().shown().isEmpty(), qPrintable(f->store.boxes().texts().join('\n')));
    QVERIFY(!f->window->DBNavigator1->dataSet()->isEditing());
    QString got = outcome(tab ? "tUscite" : "tEntrate", 1);
    // Dubbio is appended only for revenue, the one kind with the doubtful box here.
    if (tab == 0)
        got += u' ' + f->stored("SELECT Dubbio FROM tEntrate WHERE Id = 1").toString();
    QCOMPARE(got, stored);
    // One of the two rows on this tab now has an outcome and one is still open.
    QCOMPARE(f->find<QLabel>("stRiaccertati")->text(), QStringLiteral("Riaccertati: 1"));
    QCOMPARE(f->find<QLabel>("stDaRiaccertare")->text(), QStringLiteral("Da riaccertare: 1"));
}

void TestYearWindow::resetEmptiesTheOutcome()
{
    // Writes a full elimination outcome into revenue 1 directly, then rereads it so the window
    // shows it.
    f->store.tables().cnOstrel.exec("UPDATE tEntrate SET ResEliminato = 1000.0, Causa = 'insussistente', "
                                    "Motivazione = 'Doppio', Dubbio = 1, Importo = 0.0 WHERE Id = 1");
    f->window->reload();
    f->click(DBNavigator::Next);
    QCOMPARE(f->find<DBComboBox>("cbCausaE")->currentData().toString(), QStringLiteral("insussistente"));
    // Queues a yes for the box the reset raises.
    f->store.boxes().queueAnswer(true);
    f->clickButton("bbReset");
    // The reset empties the outcome fields and Dubbio, sets Importo back to 1000.0 and puts the
    // combo on its empty item.
    QCOMPARE(outcome("tEntrate", 1), QStringLiteral("- - - - 1000.0 -"));
    QCOMPARE(f->stored("SELECT Dubbio FROM tEntrate WHERE Id = 1").toInt(), 0);
    QCOMPARE(f->find<DBComboBox>("cbCausaE")->currentIndex(), 0);
}

QTEST_MAIN(TestYearWindow)
#include "tst_yearwindow.moc"
