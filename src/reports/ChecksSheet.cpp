/*
 * Writes a set of checks to a one-sheet workbook: a summary row per check, then each check's
 * heading, its explanation with a sentence of findings, and its rows as an XlsxListing table. The
 * sections table supplies the printed texts and the columns, matched to each Checks::Check by its
 * code. A check whose code has no section still gets its summary row but nothing further down.
 * writeChecks and writeYearChecks differ only in the title and in the year that replaces "%N-5%"
 * in the texts.
 */
#include "ReportSheets.h"

#include "XlsxListing.h"
#include "YearDocuments.h"

#include "core/xlsx/XlsxDocument.h"
#include "core/xlsx/XlsxWriter.h"

#include <cmath>

namespace ostrel::ReportSheets {

namespace {

using Cell = XlsxDocument::Cell;
using Column = XlsxListing::Column;
using Kind = XlsxListing::Kind;
using Style = XlsxDocument::Style;

// What each check says and lists, as the printed checks have it.
struct Section {
    // Matched against Checks::Check::code when the sheet looks up a check's section.
    const char* code;
    // Printed twice: as the summary row's label and as the section's heading line.
    const char* heading;
    // Printed before the findings sentence; "%N-5%" in it becomes the year writeCheckSheet
    // receives.
    const char* text;
    // The sentence with its findings: count, then total.
    const char* findings;
    // Printed only when it finds something (the residue lists).
    bool onlyWithFindings;
    // The listing's columns, each reading one field of the data set that Checks::dataSet builds.
    QList<Column> columns;
};

// A text column under `title` that reads the single field `field`.
Column text(const QString& title, const QString& field)
{
    return {title, {field}, Kind::Text};
}

// An integer column under `title` that reads the single field `field`.
Column integer(const QString& title, const QString& field)
{
    return {title, {field}, Kind::Integer};
}

// `total` is passed through to the column: the residue lists keep the default, while the
// reconciliation, fund and control lists pass false for figures they compare rather than add.
Column amount(const QString& title, const QString& field, bool total = true)
{
    return {title, {field}, Kind::Amount, total};
}

// Built on the first call and returned by reference, so every find_if in writeCheckSheet searches
// the same list. The first six entries are the pre-signing checks; the last five are the yearly
// reassessment's own, which follow its shared da_riaccertare. Lookup is by code, so each code must
// appear once.
const QList<Section>& sections()
{
    static const QList<Section> all = {
        {"da_riaccertare",
         "1. Residui non ancora riaccertati",
         "Residui con una parte ancora da assegnare o senza alcuna destinazione.",
         "%1 residui, %2 da assegnare.",
         true,
         {integer("Anno", "Anno"), text("Numero", "Numero"), integer("Sub", "Sub"), text("Descrizione", "Descrizione"),
          amount("Residuo originario", "ImportoBak"), amount("Da assegnare", "Importo")}},
        {"senza_causale",
         "2. Destinazioni senza causale",
         "Importi eliminati senza \"Causale eliminazione\", reimputati senza \"Causale "
         "reimputazione\", conservati "
         "senza \"Causale conservazione\".",
         "%1 causali mancanti su %2.",
         true,
         {integer("Anno", "Anno"), text("Numero", "Numero"), integer("Sub", "Sub"), text("Descrizione", "Descrizione"),
          text("Causale mancante", "CausaleMancante"), amount("Importo", "Importo")}},
        {"fuori_gruppi",
         "3. Residui reimputati fuori dai gruppi dell'allegato 5/1",
         "Residui reimputati con UEB vuota o di un titolo che nessun gruppo dell'allegato 5/1 "
         "comprende: l'allegato "
         "5/2 li conta nella voce indicata, l'allegato 5/1 no.",
         "%1 residui, %2 reimputati.",
         true,
         // The description where the other lists have it.
         {integer("Anno", "Anno"), text("Numero", "Numero"), integer("Sub", "Sub"), text("Descrizione", "Descrizione"),
          text("UEB", "UEB"), Column(QStringLiteral("Gara"), {"Gara"}, Kind::Flag), amount("Reimputato", "Reimputato"),
          text("Voce 5/2", "Voce52")}},
        {"riconciliazione",
         "4. Riconciliazione dell'allegato 5/1 con l'allegato 5/2",
         "Ogni voce dell'allegato 5/2 accanto alla sua corrispondente dell'allegato 5/1 (parte "
         "corrente + conto "
         "capitale); una differenza è spiegata quando è pari ai residui fuori dai gruppi della "
         "verifica 3.",
         "%1 voci diverse, per %2.",
         false,
         {text("5/2", "Voce52"), amount("Importo", "Importo52", false), text("5/1", "Voce51"),
          amount("Importo", "Importo51", false), amount("Differenza", "Differenza", false),
          amount("Fuori dai gruppi", "FuoriGruppi", false), text("Esito", "Esito")}},
        {"fondo_per_anno",
         "5. Fondo pluriennale vincolato anno per anno",
         "Per ogni colonna dell'allegato 5/1: fondo all'inizio dell'anno, entrate e spese "
         "reimputate all'anno, fondo "
         "alla fine. Disavanzo tecnico: le spese superano il fondo iniziale più le entrate; avanzo "
         "tecnico: le "
         "entrate superano le spese.",
         "%1 anni segnalati, per %2.",
         false,
         {text("Anno", "Anno"), amount("Fondo iniziale", "FondoInizio", false),
          amount("Entrate reimputate", "Entrate", false), amount("Spese reimputate", "Spese", false),
          amount("Fondo finale", "FondoFine", false), amount("Scostamento", "Scostamento", false),
          // A verdict is bold, as the checks print it.
          Column(QStringLiteral("Esito"), {"Esito"}, Kind::Text, false, QStringLiteral("Esito"))}},
        {"righe_di_controllo",
         "6. Righe di controllo",
         "La riga (20) dell'allegato 5/1 deve risultare zero in ogni colonna; la voce (n) "
         "dell'allegato 5/2 negativa "
         "è un disavanzo da ripianare.",
         "%1 righe non come atteso.",
         false,
         {text("Riga", "Riga"), amount("Importo", "Valore", false), text("Atteso", "Atteso"), text("Esito", "Esito")}},
        // The yearly reassessment's, after its da_riaccertare.
        {"eliminazioni_senza_motivazione",
         "2. Eliminazioni senza causa o senza motivazione",
         "Residui con un importo eliminato senza la causa o senza la motivazione che ogni eliminazione richiede.",
         "%1 eliminazioni, per %2.",
         true,
         {integer("Anno", "Anno"), text("Numero", "Numero"), integer("Sub", "Sub"), text("Descrizione", "Descrizione"),
          text("Manca", "Mancante"), amount("Eliminato", "Eliminato")}},
        {"mantenuti_senza_motivazione",
         "3. Residui di oltre cinque anni conservati senza motivazione",
         "Residui dell'esercizio %N-5% o precedenti conservati senza la motivazione che ne giustifica il "
         "mantenimento.",
         "%1 residui, per %2.",
         true,
         {integer("Anno", "Anno"), text("Numero", "Numero"), integer("Sub", "Sub"), text("Descrizione", "Descrizione"),
          amount("Mantenuto", "Mantenuto")}},
        {"reimputazioni_non_ammesse",
         "4. Reimputazioni non ammesse",
         "Residui reimputati che non sono dell'esercizio, o di un titolo che non si reimputa, o la cui "
         "classificazione non si legge (queste quote restano fuori dal fondo pluriennale vincolato).",
         "%1 residui, %2 reimputati.",
         true,
         {integer("Anno", "Anno"), text("Numero", "Numero"), integer("Sub", "Sub"), text("Descrizione", "Descrizione"),
          text("Classificazione", "Classificazione"), text("Motivo", "Motivo"), amount("Reimputato", "Reimputato")}},
        {"fondo_residuo",
         "5. Fondo pluriennale vincolato dopo gli esercizi successivi",
         "Per la parte corrente e il conto capitale il fondo deve risultare zero dopo gli esercizi successivi; "
         "resta un importo quando le entrate reimputate superano le spese reimputate.",
         "%1 parti con fondo residuo, per %2.",
         false,
         {text("Parte", "Parte"), amount("Fondo iniziale", "FondoIniziale", false),
          amount("Spese reimputate", "Spese", false), amount("Entrate reimputate", "Entrate", false),
          amount("Fondo residuo", "Residuo", false), text("Esito", "Esito")}},
    };
    return all;
}

// Rounds to whole cents with llround, which takes halves away from zero, then scales the cents by
// 100 for Amount::fromUnits: 12.34 gives 1234 cents and 123400 units.
Amount amountOf(double value)
{
    return Amount::fromUnits(std::llround(value * 100.0) * 100);
}

// `oldYear` stands for "%N-5%" in the texts.
void writeCheckSheet(const QList<Checks::Check>& checks, const QString& title, const QString& path,
                     ReportProgress* progress, QDate date, int oldYear = 0)
{
    // Every line below goes into the single document "Verifiche" of the workbook at `path`;
    // book.close() at the end closes it.
    XlsxWriter book(path);
    XlsxDocument& sheet = book.addDocument(QStringLiteral("Verifiche"));
    sheet.setPageHeader(title, date);
    // The lists share the sheet's columns: the description in D, the
    // verdicts in G, the years and control rows in A, wrapped there.
    sheet.setColumn(0, 14, true);
    sheet.setColumn(3, 50, true);
    sheet.setColumn(4, 24, true);
    sheet.setColumn(6, 30, true);
    sheet.addLine(title, Style::Title);
    sheet.skipRow();

    // The summary: a row per check, its findings and their amount.
    sheet.addColumnTitles({QStringLiteral("Verifica"), QString(), QString(), QString(), QStringLiteral("Rilievi"),
                           QStringLiteral("Importo")});
    // One summary row per check, in the order given. The three empty titles leave B to D under
    // "Verifica", so the count and the amount land in E and F.
    for (qsizetype i = 0; i < checks.size(); ++i) {
        const auto section = std::find_if(sections().cbegin(), sections().cend(),
                                          [&](const Section& s) { return checks[i].code == QLatin1String(s.code); });
        // Empty labels fill B to D, so the count and the amount line up under their titles.
        const Cell runOn = Cell::label(QString());
        sheet.addRow({Cell::label(section == sections().cend() ? checks[i].code : QString::fromUtf8(section->heading)),
                      runOn, runOn, runOn, Cell(XlsxWriter::Value(qint64(checks[i].count))),
                      Cell(XlsxWriter::Value(amountOf(checks[i].total)))},
                     Style::Data);
    }

    // The filter goes on the first list of residues that has rows: a sheet
    // holds one.
    bool filtered = false;
    // Each check with a section gets its heading and sentence even when it finds nothing; only its
    // table can be left out.
    for (const Checks::Check& check : checks) {
        const auto section = std::find_if(sections().cbegin(), sections().cend(),
                                          [&](const Section& s) { return check.code == QLatin1String(s.code); });
        // A check with no section was already summarised above and gets no detail here.
        if (section == sections().cend())
            continue;
        sheet.skipRow();
        sheet.addLine(QString::fromUtf8(section->heading), Style::Heading);
        // A zero count prints "Nessun rilievo." instead of the sentence; otherwise %1 takes the
        // count through reportCount and %2 the total through formatReportAmount.
        const QString findings = check.count == 0 ? QStringLiteral("Nessun rilievo.")
                                                  : QString::fromUtf8(section->findings)
                                                        .replace(QStringLiteral("%1"), reportCount(check.count))
                                                        .replace(QStringLiteral("%2"), formatReportAmount(check.total));
        // Only the mantenuti_senza_motivazione text contains "%N-5%"; writeYearChecks supplies
        // that text's year.
        sheet.addLine(QString::fromUtf8(section->text).replace(QStringLiteral("%N-5%"), QString::number(oldYear))
                      + u' ' + findings);
        // The lists that compare figures always print their table; a residue list with no rows
        // prints only its sentence. The test here uses the rows, while the sentence above uses the
        // count.
        if (section->onlyWithFindings && check.rows.isEmpty())
            continue;
        // The section's column fields are looked up in this data set, so they must match the names
        // Checks::dataSet gives.
        const ReportDataSet rows = Checks::dataSet(check);
        XlsxListing table(sheet, rows, section->columns);
        // A column's years are not added up: the fund at the end of one is the next one's start.
        table.setGroupTotals(check.code != u"fondo_per_anno");
        // onlyWithFindings doubles as the test for a residue list.
        const bool residues = section->onlyWithFindings;
        // Only the first residue list that reaches this point gets the filter. A residue list
        // skipped for having no rows does not use it up, and the comparison lists are always
        // plain.
        table.write(residues && !filtered ? XlsxDocument::Table::Filtered : XlsxDocument::Table::Plain, progress);
        if (residues && !filtered) {
            filtered = true;
        }
    }
    book.close();
}

} // namespace

// The pre-signing checks: a fixed title, and the default oldYear of 0, since their texts have no
// "%N-5%".
void writeChecks(const QList<Checks::Check>& checks, const QString& path, ReportProgress* progress, QDate date)
{
    writeCheckSheet(checks, QStringLiteral("Verifiche prima della firma degli allegati 5/1 e 5/2"), path, progress,
                    date);
}

// For a reassessment whose residues year is Y, the title comes from YearDocuments and "%N-5%"
// becomes Y-5.
void writeYearChecks(const QList<Checks::Check>& checks, const ReassessmentYear& year, const QString& path,
                     ReportProgress* progress, QDate date)
{
    writeCheckSheet(checks, YearDocuments::title(YearDocuments::Document::Checks, year.residuesYear()), path,
                    progress, date, year.residuesYear() - 5);
}

} // namespace ostrel::ReportSheets
