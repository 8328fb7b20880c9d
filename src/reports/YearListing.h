#pragma once

#include "YearDocuments.h"

#include "core/app/ResidueKind.h"
#include "core/ordinary/ReassessmentYear.h"
#include "core/platform/DataSet.h"
#include "reportengine/ReportData.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel {

class LocalStore;
class Report;

// One of the four lists of the yearly reassessment (residues kept, eliminated,
// re-imputed, taken out by stralcio): one row per residue, per residue and
// year for the re-imputations; revenues then expenditures, revenues only for
// the stralcio. The queries read the store afresh at every print.
class YearListing {
public:
    // `document` is ByYear, Eliminations, Reimputations or Stralcio.
    YearListing(LocalStore* store, const ReassessmentYear& year, YearDocuments::Document document);

    DataSet qEntrate;
    DataSet qUscite;

    YearDocuments::Document document() const { return m_document; }
    const ReassessmentYear& year() const { return m_year; }
    QList<ResidueKind> kinds() const;
    DataSet& query(ResidueKind kind) { return kind.isRevenue() ? qEntrate : qUscite; }

    // The query of a kind: the residues the list holds, in its order, with
    // the amount it lists as Importo (and, for the re-imputations, the year's
    // column as Slot, 1 to 4).
    static QStringList sql(YearDocuments::Document document, ResidueKind kind);
    // The name the lists give the amount: Mantenuto, Eliminato, Reimputato,
    // Stralciato.
    QString amountName() const;

    // The rows of a kind as the report reads them, named "Entrate" or
    // "Uscite": Id, Anno, Numero, Sub, Cap, Art, Oggetto, Descrizione,
    // CodResp, Responsabile, Classificazione ("01.03.103"), Soggetto,
    // Vincolo, ImportoBak, the amount (amountName()), Causa (its label),
    // Motivazione, Dubbio, Esercizio (the year re-imputed to: "2025",
    // "oltre il 2027"). Grouped by year of origin, by sector (with its head
    // as description) or by the year re-imputed to and sector; eliminations
    // have subtotals by cause, re-imputations by year.
    ReportDataSet reportDataSet(ResidueKind kind);

    // The variables of the header and the signature: ente, deliberazione,
    // titolo, riaccertamento ("Riaccertamento ordinario dei residui al
    // 31/12/2024"), esercizio, anno1..anno3, oltre ("oltre il 2027"), and
    // entrate_righe / uscite_righe ("Sì" when the kind has rows).
    QHash<QString, QString> variables();

    // Opens the queries afresh, loads the template by the lookup rule and
    // binds the data sets and the variables.
    void bind(Report& report);
    // Opens the queries afresh (as bind does).
    void open();
    void close();

private:
    static void declareFields(DataSet& ds);
    void calcFields(DataSet& ds, ResidueKind kind);

    ReassessmentYear m_year;
    YearDocuments::Document m_document;
};

// The label of a re-imputation's year column: "2025", "2026", "2027",
// "oltre il 2027" for N = 2024 and slots 1 to 4.
QString reimputedYearLabel(const ReassessmentYear& year, int slot);

} // namespace ostrel
