/*
 * Tests DetailListing and ReportRules: the SQL lines buildQuery writes after WHERE and ORDER BY,
 * the rows and calculated fields the listing's query returns for each DetailChoices, the report
 * variables, template naming and lookup, and the rendered listings. init builds a fresh store with
 * four revenues and four expenditures before every test and cleanup destroys it, so tests that
 * delete or add rows do not affect one another. A listing is built on the store's cnOstrel
 * connection, given its choices, and then its dataset for the chosen kind is opened or
 * bbStampaClick fills a Report. Templates are copied from OSTREL_TEMPLATES into the store's folder
 * before any rendering.
 */
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/platform/Errors.h"
#include "reportengine/Report.h"
#include "reports/Attachments.h"
#include "reports/DetailListing.h"
#include "reports/ReportRules.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace ostrel;
using C = DetailChoices;

// Lets DetailChoices be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(DetailChoices)

class TestDetailListing : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void queryLines_data();
    void queryLines();
    void listedRows_data();
    void listedRows();
    void numbersListInNumberOrder_data();
    void numbersListInNumberOrder();
    void nullCharacterIsRefused_data();
    void nullCharacterIsRefused();
    void calculatedFields_data();
    void calculatedFields();
    void variables_data();
    void variables();
    void templateLookup();
    void designerRule_data();
    void designerRule();
    void reportDataSetExposesTheListingNames();
    void templatesPrintCriteriaAndUnassigned();
    void listingsCanBeFiled();

private:
    void addE(int id, const QString& values);
    void addU(int id, const QString& values);
    // Replaced in init and reset in cleanup, so each test sees only the eight rows inserted there.
    std::unique_ptr<TestStore> m_store;
};

void TestDetailListing::init()
{
    // Every test starts from this store, so the expected Id lists below depend on these exact
    // rows.
    m_store = std::make_unique<TestStore>();
    TdTabelle& t = m_store->tables();
    // Revenues: 1 full row, 2 eliminated only, 3 null Responsabile, 4 an apostrophe.
    const QString e = "INSERT INTO tEntrate (Id, Anno, Numero, Sub, Cap, Art, UEB, Responsabile, "
                      "Descrizione, ImportoBak, ResEliminato, ResAnno1, ResAnno2, ResAnno3, ResOltre, "
                      "ResMantenuto) VALUES ";
    // 100 = 40 in the first year + 60 maintained, with nothing eliminated.
    t.cnOstrel.exec(e + "(1, 2014, '12', 0, 120, 1, '1010100', 'ROSSI GIUSEPPE', 'a', 100.0, NULL, "
                        "40.0, NULL, NULL, NULL, 60.0)");
    // Fully eliminated: its 50 has no re-imputed or maintained part.
    t.cnOstrel.exec(e + "(2, 2013, '7', 1, 12, 2, '2010100', 'BIANCHI LUCIA', 'b', 50.0, 50.0, "
                        "NULL, NULL, NULL, NULL, NULL)");
    // With a NULL Responsabile, UPPER(Responsabile) like '%...%' is never true, so this row drops
    // out of every revenue listing.
    t.cnOstrel.exec(e + "(3, 2014, '13', 0, 1200, 1, '1010100', NULL, 'c', 10.0, NULL, NULL, "
                        "NULL, NULL, NULL, 10.0)");
    // Numero starts with a blank, and the doubled apostrophe is the SQL escape inside a literal;
    // 30 = 10 eliminated + 20 re-imputed.
    t.cnOstrel.exec(e + "(4, 2012, ' 5', 0, 300, 1, '3010100', 'D''ANGELO MARIA', 'd', 30.0, 10.0, "
                        "20.0, NULL, NULL, NULL, NULL)");
    // Expenditures: 1 covered re-imputation, 2 only AvVincolato, 3 uncovered with 5 still to
    // assign, 4 eliminated + covered.
    const QString u = "INSERT INTO tUscite (Id, Anno, Numero, Sub, Cap, Art, UEB, Responsabile, "
                      "Descrizione, ImportoBak, AvLibero, AvVincolato, ResAnno1, ResAnno2, FlCop1, "
                      "FlCop2, ResMantenuto) VALUES ";
    // 100 = 30 + 20 + 50; only the first-year 30 has its coverage flag set, so 20 is uncovered.
    t.cnOstrel.exec(u + "(1, 2014, '1', 0, 10, 1, '1010100', 'ROSSI', 'a', 100.0, NULL, NULL, "
                        "30.0, 20.0, 1, 0, 50.0)");
    // Eliminated only through AvVincolato, with no other Av amount.
    t.cnOstrel.exec(u + "(2, 2014, '2', 0, 10, 1, '1010100', 'ROSSI', 'b', 40.0, NULL, 40.0, "
                        "NULL, NULL, 0, 0, NULL)");
    // 30 - 25 re-imputed leaves 5 not assigned to anything.
    t.cnOstrel.exec(u + "(3, 2014, '3', 0, 20, 1, '2010100', 'VERDI', 'c', 30.0, NULL, NULL, "
                        "25.0, NULL, 0, 0, NULL)");
    // 90 = 10 eliminated + 80 covered in the first year, so nothing is left to assign.
    t.cnOstrel.exec(u + "(4, 2014, '4', 0, 20, 1, '2010100', 'VERDI', 'd', 90.0, 10.0, NULL, "
                        "80.0, NULL, 1, 0, NULL)");
}

void TestDetailListing::cleanup()
{
    m_store.reset();
}

void TestDetailListing::queryLines_data()
{
    QTest::addColumn<DetailChoices>("choices");
    QTest::addColumn<QStringList>("filterLines"); // w+1 .. w+7
    QTest::addColumn<QString>("orderLine");

    // Fragments shared by the expected lines: the eliminated amount with NULL read as 0, and the
    // sum of the re-imputed periods.
    const QString nullE = "COALESCE(ResEliminato, 0)";
    const QString sum = "(COALESCE(ResAnno1, 0) + COALESCE(ResAnno2, 0) + "
                        "COALESCE(ResAnno3, 0) + COALESCE(ResOltre, 0))";
    C empty;
    // With nothing typed each filter becomes '%', except Responsabile, which is wrapped as a
    // contains pattern and so gives '%%'.
    QTest::newRow("revenues, nothing typed")
        << empty
        << QStringList{"  Anno || '' like '%' AND Numero like '%'", "  AND Cap like '%'",
                       "  AND Ueb like '%'", "  AND UPPER(Responsabile) like '%%'", "", "", ""}
        << "Anno, NUMERO_INIZIALE(Numero), Numero, Sub";
    // The year, chapter, UEB and responsible are trimmed while the number keeps its leading blank;
    // the apostrophe is doubled inside the literal.
    C typed;
    typed.year = " 201 ";
    typed.number = " 12";
    typed.chapter = "12 ";
    typed.ueb = " 101";
    typed.responsible = " D'ANGELO ";
    typed.order = C::Order::CapArt;
    QTest::newRow("filters: trimmed except the number, apostrophes doubled")
        << typed
        << QStringList{"  Anno || '' like '201%' AND Numero like ' 12%'", "  AND Cap like '12%'",
                       "  AND Ueb like '101%'", "  AND UPPER(Responsabile) like '%D''ANGELO%'", "",
                       "", ""}
        << "Cap, Art, Anno, NUMERO_INIZIALE(Numero), Numero";
    // Typed SQL keywords stay inside the quoted pattern, so the line that is exactly "ORDER BY" is
    // still the only match of indexOf.
    C keyword;
    keyword.responsible = "ORDER BY";
    keyword.amounts = C::Amounts::SoloEliminati;
    keyword.order = C::Order::Ueb;
    QTest::newRow("a typed ORDER BY stays in its filter")
        << keyword
        << QStringList{"  Anno || '' like '%' AND Numero like '%'", "  AND Cap like '%'",
                       "  AND Ueb like '%'", "  AND UPPER(Responsabile) like '%ORDER BY%'",
                       "  AND ResEliminato > 0", "", ""}
        << "UEB";
    C onlyE;
    onlyE.amounts = C::Amounts::SoloEliminati;
    onlyE.order = C::Order::Ueb;
    QStringList base{"  Anno || '' like '%' AND Numero like '%'", "  AND Cap like '%'",
                     "  AND Ueb like '%'", "  AND UPPER(Responsabile) like '%%'"};
    QTest::newRow("revenues, only eliminated")
        << onlyE << base + QStringList{"  AND ResEliminato > 0", "", ""} << "UEB";
    // Keeps a revenue that has nothing eliminated or that still re-imputes something, which is why
    // the condition is an OR of the two.
    C withoutE;
    withoutE.amounts = C::Amounts::SenzaEliminati;
    withoutE.order = C::Order::Responsabile;
    QTest::newRow("revenues, without eliminated")
        << withoutE
        << base + QStringList{"  AND (" + nullE + " = 0 OR " + sum + " > 0)", "", ""}
        << "TRIM(Responsabile), Anno, NUMERO_INIZIALE(Numero), Numero";
    // For expenditures, elimination means any Av amount above 0; Coperti adds a seventh line that
    // sums only the periods whose FlCop flag is 1.
    C onlyU;
    onlyU.kind = ResidueKind::Expenditure;
    onlyU.amounts = C::Amounts::SoloEliminati;
    onlyU.reimputed = C::Reimputed::Coperti;
    QTest::newRow("expenditures, only eliminated, covered")
        << onlyU
        << base
               + QStringList{"  AND (AvLibero > 0 OR AvAccantonato > 0 OR AvVincolato > 0 OR "
                             "AvDestinato > 0)",
                             "",
                             "  AND CASE WHEN FlCop1 = 1 THEN COALESCE(ResAnno1, 0) ELSE 0 END + "
                             "CASE WHEN FlCop2 = 1 THEN COALESCE(ResAnno2, 0) ELSE 0 END + "
                             "CASE WHEN FlCop3 = 1 THEN COALESCE(ResAnno3, 0) ELSE 0 END + "
                             "CASE WHEN FlCopOltre = 1 THEN COALESCE(ResOltre, 0) ELSE 0 END > 0"}
        << "Anno, NUMERO_INIZIALE(Numero), Numero, Sub";
    // The without-eliminated condition spans two lines, opening the parenthesis on the first and
    // closing it on the second; NonCoperti sums the periods whose flag is 0.
    C withoutU;
    withoutU.kind = ResidueKind::Expenditure;
    withoutU.amounts = C::Amounts::SenzaEliminati;
    withoutU.reimputed = C::Reimputed::NonCoperti;
    QTest::newRow("expenditures, without eliminated, not covered")
        << withoutU
        << base
               + QStringList{"  AND (COALESCE(AvLibero, 0) = 0 AND "
                             "COALESCE(AvAccantonato, 0) = 0 AND "
                             "COALESCE(AvVincolato, 0) = 0 AND "
                             "COALESCE(AvDestinato, 0) = 0",
                             "  OR " + sum + " > 0)",
                             "  AND CASE WHEN FlCop1 = 0 THEN COALESCE(ResAnno1, 0) ELSE 0 END + "
                             "CASE WHEN FlCop2 = 0 THEN COALESCE(ResAnno2, 0) ELSE 0 END + "
                             "CASE WHEN FlCop3 = 0 THEN COALESCE(ResAnno3, 0) ELSE 0 END + "
                             "CASE WHEN FlCopOltre = 0 THEN COALESCE(ResOltre, 0) ELSE 0 END > 0"}
        << "Anno, NUMERO_INIZIALE(Numero), Numero, Sub";
}

// buildQuery rewrites the initialSql lines in place; slots it does not use stay as empty strings,
// so the filters always sit at WHERE + 1 to WHERE + 7.
void TestDetailListing::queryLines()
{
    QFETCH(DetailChoices, choices);
    QFETCH(QStringList, filterLines);
    QFETCH(QString, orderLine);
    QStringList lines = DetailListing::initialSql(choices.kind);
    DetailListing::buildQuery(lines, choices.kind, choices);
    const int w = lines.indexOf("WHERE");
    QCOMPARE(lines.mid(w + 1, 7), filterLines);
    QCOMPARE(lines[lines.indexOf("ORDER BY") + 1], orderLine);
    // The rewrite must never add or remove lines, or the fixed positions used by callers would
    // shift.
    QCOMPARE(lines.size(), DetailListing::initialSql(choices.kind).size());
}

void TestDetailListing::listedRows_data()
{
    QTest::addColumn<DetailChoices>("choices");
    QTest::addColumn<QList<int>>("ids");
    C all;
    // Default order is year then number: revenue 4 (2012), 2 (2013), 1 (2014); revenue 3 is
    // dropped by its NULL Responsabile.
    QTest::newRow("everything: the row with no responsible never matches") << all << QList<int>{4, 2, 1};
    C year;
    // Year "201" matches every row, and number "1" matches only '12'; revenue 3's '13' would match
    // too but has no responsible.
    year.year = "201";
    year.number = "1";
    QTest::newRow("year and number begin with") << year << QList<int>{1};
    C blank;
    // Patterns are begins-with, so " 5" matches only the number stored with a leading blank.
    blank.number = " 5";
    QTest::newRow("a blank before the number is part of the pattern") << blank << QList<int>{4};
    C chapter;
    // Chapter is also begins-with: Cap 12 and 120 match, listed by year as revenue 2 (2013) and
    // then 1 (2014).
    chapter.chapter = "12";
    QTest::newRow("chapter 12 takes 120 too") << chapter << QList<int>{2, 1};
    C resp;
    resp.responsible = "D'ANG";
    QTest::newRow("apostrophe in the responsible filter") << resp << QList<int>{4};
    C onlyE;
    onlyE.amounts = C::Amounts::SoloEliminati;
    // Revenues 4 (10 eliminated) and 2 (50), ordered by year.
    QTest::newRow("revenues, only eliminated") << onlyE << QList<int>{4, 2};
    C withoutE;
    withoutE.amounts = C::Amounts::SenzaEliminati;
    // Revenue 2 is dropped because it is only eliminated; revenue 4 stays because it still
    // re-imputes 20.
    QTest::newRow("revenues, without eliminated or re-imputed") << withoutE << QList<int>{4, 1};
    C onlyU;
    onlyU.kind = ResidueKind::Expenditure;
    onlyU.amounts = C::Amounts::SoloEliminati;
    // Expenditure 2 (AvVincolato 40) and 4 (AvLibero 10), both in 2014 and ordered by number.
    QTest::newRow("expenditures, only eliminated (AvVincolato alone counts)") << onlyU << QList<int>{2, 4};
    C withoutU = onlyU;
    withoutU.amounts = C::Amounts::SenzaEliminati;
    // Expenditure 2 is the only one dropped; 4 stays because its 80 is re-imputed.
    QTest::newRow("expenditures, without eliminated") << withoutU << QList<int>{1, 3, 4};
    C covered;
    covered.kind = ResidueKind::Expenditure;
    covered.reimputed = C::Reimputed::Coperti;
    // Expenditure 1 has a covered 30 and 4 a covered 80; 2 and 3 have nothing covered.
    QTest::newRow("covered by the fund") << covered << QList<int>{1, 4};
    C uncovered = covered;
    uncovered.reimputed = C::Reimputed::NonCoperti;
    // Expenditure 1 keeps its uncovered 20 and 3 its uncovered 25; 4 is covered in full.
    QTest::newRow("not covered by the fund") << uncovered << QList<int>{1, 3};
    C both = covered;
    both.amounts = C::Amounts::SoloEliminati;
    // Only expenditure 4 is both eliminated and covered.
    QTest::newRow("only eliminated and covered") << both << QList<int>{4};
}

// Opens the listing's own dataset for the chosen kind and reads the Id of each row in the order
// the query gives.
void TestDetailListing::listedRows()
{
    QFETCH(DetailChoices, choices);
    QFETCH(QList<int>, ids);
    DetailListing listing(&m_store->tables().cnOstrel);
    listing.choices = choices;
    DataSet& q = listing.query(choices.kind);
    q.open();
    QList<int> listed;
    for (q.first(); !q.eof(); q.next())
        listed.append(q.fieldByName("Id").asInteger());
    QCOMPARE(listed, ids);
}

void TestDetailListing::numbersListInNumberOrder_data()
{
    QTest::addColumn<DetailChoices>("choices");
    C byNumber;
    byNumber.kind = ResidueKind::Expenditure;
    QTest::newRow("by year and number") << byNumber;
    C byChapter = byNumber;
    byChapter.order = C::Order::CapArt;
    QTest::newRow("by chapter, then number") << byChapter;
    C byResponsible = byNumber;
    byResponsible.order = C::Order::Responsabile;
    QTest::newRow("by responsible, then number") << byResponsible;
}

// Checks that numbers sort by their leading numeric value, then by text, under every order choice.
void TestDetailListing::numbersListInNumberOrder()
{
    QFETCH(DetailChoices, choices);
    // One year, chapter and responsible: only the number orders them.
    LocalStore& cn = m_store->tables().cnOstrel;
    // Empties tUscite so that only the six numbers below are listed.
    cn.exec("DELETE FROM tUscite");
    const QStringList numbers = {"1009", "12A", "101", "7", "12", "A1"};
    for (int i = 0; i < numbers.size(); ++i)
        cn.exec(QStringLiteral("INSERT INTO tUscite (Id, Anno, Numero, Sub, Cap, Art, UEB, Responsabile, "
                               "Descrizione, ImportoBak) VALUES (%1, 2014, '%2', 0, 10, 1, '1010100', "
                               "'ROSSI', 'x', 1.0)")
                    .arg(i + 1)
                    .arg(numbers[i]));
    DetailListing listing(&cn);
    listing.choices = choices;
    DataSet& q = listing.query(choices.kind);
    q.open();
    QStringList listed;
    for (q.first(); !q.eof(); q.next())
        listed.append(q.fieldByName("Numero").asString());
    // Ids follow insertion order, so this order can only come from the query: the number with no
    // leading digits first, then 7, 12, 12A, 101 and 1009, with 12 before 12A on the text.
    QCOMPARE(listed, (QStringList{"A1", "7", "12", "12A", "101", "1009"}));
}

void TestDetailListing::nullCharacterIsRefused_data()
{
    QTest::addColumn<DetailChoices>("choices");
    // Pointers to each text filter of DetailChoices, so each data row sets exactly one of them.
    const QList<std::pair<const char*, QString C::*>> fields = {
        {"year", &C::year}, {"number", &C::number}, {"chapter", &C::chapter}, {"UEB", &C::ueb},
        {"responsible", &C::responsible}};
    for (const auto& [name, text] : fields) {
        C c;
        // A two-character string: "1" followed by a NUL character.
        c.*text = QString::fromUtf8("1\0", 2);
        QTest::newRow(name) << c;
    }
}

void TestDetailListing::nullCharacterIsRefused()
{
    // The store would end the statement at the null character, inside the
    // quotes: refused before the query changes.
    QFETCH(DetailChoices, choices);
    DetailListing listing(&m_store->tables().cnOstrel);
    listing.choices = choices;
    DataSet& q = listing.query(choices.kind);
    // Captures the SQL so the test can show that the refused open left the query text untouched.
    const QStringList before = q.sql();
    try {
        q.open();
        QFAIL("the listing opened");
    } catch (const EConvertError& e) {
        QVERIFY2(e.message().contains("carattere nullo"), qPrintable(e.message()));
    }
    QCOMPARE(q.sql(), before);
    // After the filters are cleared, the same dataset must open again; 3 are revenues 1, 2 and 4,
    // since 3 has no responsible.
    listing.choices.resetFilters();
    q.open();
    QCOMPARE(q.recordCount(), 3);
}

void TestDetailListing::calculatedFields_data()
{
    QTest::addColumn<DetailChoices>("choices");
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QVariantList>("values");
    // A null QVariant, for amounts that are copied from a NULL column and must stay NULL.
    const QVariant null;
    const QStringList u{"AL", "AV", "RA1", "RA2", "RM"};
    C all;
    all.kind = ResidueKind::Expenditure;
    // Expenditure 1 copies 30, 20 and 50 as they are, and its NULL Av amounts stay NULL.
    QTest::newRow("all: copies, nulls stay empty")
        << all << 1 << u << QVariantList{null, null, 30.0, 20.0, 50.0};
    C covered = all;
    covered.reimputed = C::Reimputed::Coperti;
    // Residue 1's second period has FlCop2 = 0, so under Coperti it shows 0 while the covered 30
    // remains.
    QTest::newRow("covered: the uncovered period is 0")
        << covered << 1 << u << QVariantList{null, null, 30.0, 0.0, 50.0};
    C uncovered = all;
    uncovered.reimputed = C::Reimputed::NonCoperti;
    // Under NonCoperti it is the covered first-year 30 that becomes 0.
    QTest::newRow("not covered: the covered period is 0")
        << uncovered << 1 << u << QVariantList{null, null, 0.0, 20.0, 50.0};
    C onlyE = all;
    onlyE.amounts = C::Amounts::SoloEliminati;
    // Residue 2 keeps its eliminated 40, and the re-imputed and maintained fields become 0 even
    // though they are NULL in the table.
    QTest::newRow("only eliminated: re-imputed and maintained are 0")
        << onlyE << 2 << u << QVariantList{null, 40.0, 0.0, 0.0, 0.0};
    C withoutE = all;
    withoutE.amounts = C::Amounts::SenzaEliminati;
    // Residue 4's eliminated amounts are set to 0, including the NULL one; the other fields are
    // copied, so its NULLs stay NULL.
    QTest::newRow("without eliminated: eliminated are 0")
        << withoutE << 4 << u << QVariantList{0.0, 0.0, 80.0, null, null};
    C revenues;
    revenues.amounts = C::Amounts::SenzaEliminati;
    // Revenue 4: the eliminated 10 becomes 0, the re-imputed 20 is copied, and the NULL maintained
    // stays NULL.
    QTest::newRow("revenues without eliminated")
        << revenues << 4 << QStringList{"RE", "RA1", "RM"} << QVariantList{0.0, 20.0, null};
    const QStringList unassigned{"DaAssegnare", "NonAssegnato"};
    // Residue 3: 30 - 25 leaves 5 to assign, so it is flagged as not assigned.
    QTest::newRow("still to assign") << all << 3 << unassigned << QVariantList{5.0, true};
    // Residue 4 is computed from its full amounts, 90 - 10 - 80 = 0, even though only-eliminated
    // hides the 80.
    QTest::newRow("only eliminated: the residue's own remainder, not what is shown")
        << onlyE << 4 << unassigned << QVariantList{0.0, false};
}

// Opens the listing, moves to the row with the given Id, and compares each named field with its
// expected QVariant.
void TestDetailListing::calculatedFields()
{
    QFETCH(DetailChoices, choices);
    QFETCH(int, id);
    QFETCH(QStringList, fields);
    QFETCH(QVariantList, values);
    DetailListing listing(&m_store->tables().cnOstrel);
    listing.choices = choices;
    DataSet& q = listing.query(choices.kind);
    q.open();
    QVERIFY(q.locate("Id", id));
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(q.fieldByName(fields[i]).value(), values[i]);
}

void TestDetailListing::variables_data()
{
    QTest::addColumn<DetailChoices>("choices");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    C c;
    // Names are matched case-insensitively, as the titolo, TITOLO and Titolo rows show.
    QTest::newRow("titolo, revenues, all") << c << "titolo" << QVariant("STAMPA DETTAGLIO ENTRATE - TUTTI GLI IMPORTI");
    C u;
    u.kind = ResidueKind::Expenditure;
    u.amounts = C::Amounts::SenzaEliminati;
    QTest::newRow("TITOLO, expenditures, without") << u << "TITOLO" << QVariant("STAMPA DETTAGLIO USCITE - SENZA ELIMINATI");
    C only;
    only.amounts = C::Amounts::SoloEliminati;
    QTest::newRow("titolo, only eliminated") << only << "Titolo" << QVariant("STAMPA DETTAGLIO ENTRATE - SOLO ELIMINATI");
    C details;
    details.details = true;
    // A ticked details box gives "s" and an unticked one an empty string.
    QTest::newRow("dettaglio ticked") << details << "dettaglio" << QVariant("s");
    QTest::newRow("dettaglio not ticked") << c << "Dettaglio" << QVariant(QString());
    // A name the listing does not know leaves the passed value as it was.
    QTest::newRow("another name is left alone") << c << "altro" << QVariant("as passed");
    QTest::newRow("criteri, nothing chosen") << c << "criteri" << QVariant("Ordinato per Anno - Acc/Imp. · Nessun filtro");
    C chosen;
    chosen.kind = ResidueKind::Expenditure;
    chosen.order = C::Order::CapArt;
    chosen.year = "2013";
    chosen.responsible = " ROSSI";
    chosen.reimputed = C::Reimputed::Coperti;
    // A full four-digit year prints as an exact year, while a shorter one prints as "inizia con";
    // the responsible is printed trimmed.
    QTest::newRow("criteri, a year, a name, covered")
        << chosen << "criteri"
        << QVariant("Ordinato per Cap/Art. · Anno 2013 · Responsabile contiene ROSSI · Importi reimputati: coperti da fondo");
    // The number keeps its leading blank in the criteria, hence the two spaces after "inizia con".
    C prefixes;
    prefixes.order = C::Order::Ueb;
    prefixes.year = "201";
    prefixes.number = " 12";
    prefixes.chapter = "5";
    prefixes.ueb = "101";
    prefixes.reimputed = C::Reimputed::NonCoperti; // never on revenues
    QTest::newRow("criteri, beginnings")
        << prefixes << "Criteri"
        << QVariant("Ordinato per UEB · Anno inizia con 201 · Acc/imp. inizia con  12 · Capitolo inizia con 5 · UEB inizia con 101");
}

// Starts from "as passed" so a name that is not handled can be told apart; values are compared as
// strings, so a null string equals an empty one.
void TestDetailListing::variables()
{
    QFETCH(DetailChoices, choices);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QVariant passed("as passed");
    DetailListing::frxReport1GetValue(choices, name, passed);
    QCOMPARE(passed.toString(), value.toString());
}

void TestDetailListing::templateLookup()
{
    C c;
    c.kind = ResidueKind::Expenditure;
    c.type = 1;
    // Expenditure types 1 and 5 map to the same template.
    QCOMPARE(DetailListing::templateName(c), QString("dettaglioU2.html"));
    c.type = 5;
    QCOMPARE(DetailListing::templateName(c), QString("dettaglioU2.html"));
    c.kind = ResidueKind::Revenue;
    c.type = 0;
    QCOMPARE(DetailListing::templateName(c), QString("dettaglioE.html"));
    // Not in the current directory: the work folder, without checking.
    const QString workDir = QDir::tempPath() + "/ostrel-templates-test/";
    // Sets the work folder and makes the store's folder, which has no template, the current
    // directory.
    qputenv("OSTREL_WORKDIR", workDir.toUtf8());
    QDir::setCurrent(m_store->path("."));
    // When the file is not in the current directory, the work-folder path is returned even though
    // nothing exists there.
    QCOMPARE(ReportRules::templatePath("dettaglioU2.html"), workDir + "dettaglioU2.html");
    // Missing in both places: why the report cannot be printed, naming them.
    Report report;
    // Loads the missing path so that missingTemplate can explain it: the message names the file,
    // the current directory and the cleaned work folder in native separators.
    report.loadFromFile(ReportRules::templatePath("dettaglioU2.html"));
    const QString missing = ReportRules::missingTemplate(report);
    for (const QString& named : {QStringLiteral("\"dettaglioU2.html\" non trovato"),
                                 QDir::toNativeSeparators(QDir::currentPath()),
                                 QDir::toNativeSeparators(QDir::cleanPath(workDir))})
        QVERIFY2(missing.contains(named), qPrintable(missing));
    // Once the file exists in the current directory, the bare name is returned in preference to
    // the work folder and nothing is reported missing.
    m_store->writeFile("dettaglioU2.html", "x");
    QCOMPARE(ReportRules::templatePath("dettaglioU2.html"), QString("dettaglioU2.html"));
    report.loadFromFile(ReportRules::templatePath("dettaglioU2.html"));
    QCOMPARE(ReportRules::missingTemplate(report), QString());
}

void TestDetailListing::designerRule_data()
{
    QTest::addColumn<QString>("computer");
    QTest::addColumn<bool>("allowed");
    // The expected name is matched anywhere in the computer name, ignoring case for A to Z only,
    // so accented letters do not match.
    QTest::newRow("exact") << "VESPARIO" << true;
    QTest::newRow("inside, mixed case") << "pc-Vespario-02" << true;
    QTest::newRow("other") << "UFFICIO1" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("only a to z are upper-cased") << "vespárío" << false;
}

void TestDetailListing::designerRule()
{
    QFETCH(QString, computer);
    QFETCH(bool, allowed);
    QCOMPARE(ReportRules::designerAllowed(computer), allowed);
}

// Checks the columns and rows the report sees after the expenditure dataset is opened directly.
void TestDetailListing::reportDataSetExposesTheListingNames()
{
    DetailListing listing(&m_store->tables().cnOstrel);
    listing.choices.kind = ResidueKind::Expenditure;
    listing.qDettaglioU.open();
    const ReportDataSet::Snapshot s = listing.reportDataSet(ResidueKind::Expenditure).read();
    QStringList names;
    for (const auto& c : s.columns)
        names.append(c.name);
    // The table columns in order, followed by the two calculated fields DaAssegnare and
    // NonAssegnato.
    QCOMPARE(names, (QStringList{"Id", "Anno", "Numero", "Sub", "Descrizione", "CodResp",
                                 "Responsabile", "Cap", "Art", "Oggetto", "UEB", "ImportoBak",
                                 "Causale1", "Causale2", "Causale3", "AvLibero", "AvAccantonato",
                                 "AvVincolato", "AvDestinato", "ResAnno1", "ResAnno2", "ResAnno3",
                                 "ResOltre", "ResMantenuto", "DaAssegnare", "NonAssegnato"}));
    // With default filters all four expenditures have a responsible, so all four rows are exposed.
    QCOMPARE(s.rows.size(), 4);
}

void TestDetailListing::templatesPrintCriteriaAndUnassigned()
{
    // Renders every combination of kind and type 0 or 1 with a year filter, so the criteria line
    // must appear in each template.
    for (const ResidueKind kind : ResidueKind::both()) {
        for (int type : {0, 1}) {
            DetailListing listing(&m_store->tables().cnOstrel);
            listing.choices.kind = kind;
            listing.choices.type = type;
            listing.choices.year = "2014";
            const QString name = DetailListing::templateName(listing.choices);
            // Copies into the store folder the template named by templateName for these choices.
            QVERIFY(QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/") + name, m_store->path(name)));
            Report report;
            // bbStampaClick fills the report from the listing's current choices.
            listing.bbStampaClick(report);
            const QString html = report.renderHtml();
            QVERIFY2(html.contains(QString::fromUtf8("Ordinato per Anno - Acc/Imp. · Anno 2014")), qPrintable(name));
            if (kind.isRevenue())
                continue;
            // Residue 3 has 5,00 to assign: bold in its row, in its title's
            // subtotal and in the total; the others plain, the subtotal of
            // title 1 bold as every total.
            QVERIFY2(html.count("<b>5,00</b>") == 3, qPrintable(name));
            // Some rows end with a plain 0,00, and exactly one bold 0,00 ends a row: the subtotal
            // of title 1.
            QVERIFY2(html.contains(">0,00</td></tr>") && html.count("<b>0,00</b></td></tr>") == 1, qPrintable(name));
        }
    }
}

void TestDetailListing::listingsCanBeFiled()
{
    TdTabelle& t = m_store->tables();
    // Gives each expenditure an Oggetto built from its chapter, which the chapter group headers
    // print.
    t.cnOstrel.exec("UPDATE tUscite SET Oggetto = 'Spese per ' || Cap");
    // A thousand more residues of title 3, for the counts.
    t.cnOstrel.exec("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 1009) "
                    "INSERT INTO tUscite (Id, Anno, Numero, Sub, Cap, Art, UEB, Responsabile, Descrizione, "
                    "ImportoBak, ResMantenuto, Oggetto) SELECT i, 2010, i, 0, 30, 1, '3010100', 'NERI', "
                    "'Rata n. ' || i, 1.0, 1.0, 'Rimborso prestiti' FROM n");
    Attachments attachments(&t.cnOstrel);
    // Stores the authority name and act text that the listing header prints.
    storeAuthority(attachments.tEnte, "Comune di Roccaverde", "n. 45 del 28/04/2015");
    for (int type : {0, 1}) {
        DetailListing listing(&t.cnOstrel);
        listing.choices.kind = ResidueKind::Expenditure;
        listing.choices.type = type;
        // Orders by chapter so that the listing groups residues by Cap/Art.
        listing.choices.order = DetailChoices::Order::CapArt;
        const QString name = DetailListing::templateName(listing.choices);
        QVERIFY(QFile::copy(QStringLiteral(OSTREL_TEMPLATES "/") + name, m_store->path(name)));
        Report report;
        listing.bbStampaClick(report);
        const QString html = report.renderHtml();
        // Counts: title 1 holds residues 1 and 2, title 2 holds 3 and 4, title 3 the 1000 added,
        // 1004 in all. Amounts: 100 + 40 + 30 + 90 + 1000 × 1.0 = 1.260,00.
        const QStringList needed = {
            "<b>Comune di Roccaverde</b>", "Elenco dei residui passivi al 31 dicembre 2014",
            // The chapter's group says what the chapter is.
            "<b>Cap/Art. 10/1</b> &#8212; Spese per 10", "<b>Cap/Art. 30/1</b> &#8212; Rimborso prestiti",
            "Totale Cap/Art. 30/1 (1.000)",
            // Totals by title besides the groups' and the grand total.
            "Totale Titolo 1 (2 residui)", "Totale Titolo 2 (2 residui)", "Totale Titolo 3 (1.000 residui)",
            "Totale generale (1.004 residui)", "1.260,00",
            // Where and when, who signs.
            "(luogo e data)", "Il Responsabile del Servizio Finanziario", "Nome e cognome", "Firma"};
        for (const QString& text : needed)
            QVERIFY2(html.contains(text), qPrintable(name + ": " + text));
        // The subtotals come in the order of the titles, before the grand total.
        QVERIFY(html.indexOf("Totale Titolo 1") < html.indexOf("Totale Titolo 3"));
        QVERIFY(html.indexOf("Totale Titolo 3") < html.indexOf("Totale generale"));
    }
}

// Builds the test executable on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDetailListing)
#include "tst_detaillisting.moc"
