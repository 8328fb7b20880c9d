#pragma once

#include "core/app/ResidueKind.h"
#include "core/ordinary/BudgetVariation.h"
#include "core/ordinary/FpvChain.h"
#include "core/ordinary/ReassessmentYear.h"
#include "core/platform/Money.h"
#include "reportengine/ReportData.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace ostrel {

class LocalStore;
class Report;

// The multi-year bound fund and the budget variation of a store of year N,
// worked out by the core's FpvChain and BudgetVariation from the quotas the
// store holds, and what their documents print of them.
namespace YearFund {

// A residue with a re-imputed quota, as the store holds it.
struct Reimputed {
    ResidueKind kind = ResidueKind::Revenue;
    qint32 id = 0;
    int anno = 0;
    QString numero;
    int sub = 0;
    QString descrizione;
    // The stored seven digits, and what they read as (none when they do not
    // read as a classification of the kind).
    QString classificazione;
    std::optional<Classification> classification;
    // N+1, N+2, N+3, later.
    std::array<Amount, 4> amounts{};
    Amount total() const;
};

// Every residue of both tables with a quota re-imputed, revenues first, by
// year, number and sub. Throws EDatabaseError.
QList<Reimputed> read(LocalStore& store);

// The quotas the chain and the variation take: those whose classification
// reads. The others are left out (the checks list them).
QList<ReimputedItem> items(const QList<Reimputed>& residues);

FpvChain chain(LocalStore& store, const ReassessmentYear& year);
BudgetVariation variation(LocalStore& store, const ReassessmentYear& year);

// The rows of the fund's document for one part's column ("PC_" current,
// "CC_" capital), in print order, as 5/1 numbers them without its tender
// rows: 1 spending and 2 revenue re-imputed in all; 3 the fund entered in
// N+1, max(0, 1 - 2); for N+1: 4 spending, 5 revenue, 6 = 4 - 5, 7 the fund
// at its end = 3 - 6, 8 the fund entered in N+2 = 7; for N+2: 9, 10, 11,
// 12 = 8 - 11, 13 = 12; for N+3: 14, 15, 16, 17 = 13 - 16; later years: 18
// spending, 19 revenue, 20 the remainder = 17 - 18 + 19 (zero unless 3 was
// cut at zero).
QList<std::pair<QString, Amount>> fpvFigures(const FpvChain& chain);

// The budget variation as JSON:
// {"esercizio": N, "anni": [{"anno": N, "entrate": [{"codice": C,
//  "voce": V, "parte": "corrente"|"capitale", "importo": x}, ...],
//  "totale_entrate": x, "spese": [...], "totale_spese": x,
//  "differenza": x}, ... N+1, N+2, N+3]}
// amounts as numbers with two decimals, the lines in print order.
QByteArray variationJson(const BudgetVariation& variation);

// The data sets of the fund's document: "Fpv", one row of fpvFigures()
// for both parts (PC_1 ... CC_20); "FpvAnni", a row per part and year:
// Parte, Anno, FondoInizio, Spese, Entrate, FondoFine, Scostamento, Esito
// ("disavanzo tecnico", "avanzo tecnico").
ReportDataSet fpvDataSet(const FpvChain& chain);
ReportDataSet fpvYearsDataSet(const FpvChain& chain, const ReassessmentYear& year);
// A part and year's verdict, as the checks and the documents word it.
QString fpvVerdict(const FpvYear& year);

// The data set "Variazione" of the variation's document, a row per line to
// print: Anno, Codice, Voce, Importo, and the flags Sezione (the headings
// "Entrate" and "Spese"), Totale (the totals and the difference); Esito on
// the difference ("in pareggio" or why not).
ReportDataSet variationDataSet(const BudgetVariation& variation);
// The code a line prints: its classification group, "FPV" for the fund.
QString printedCode(const VariationLine& line);

// The template by the lookup rule, its data sets and the variables of the
// header (ente, deliberazione, titolo, riaccertamento, esercizio,
// anno1..anno3, oltre, and the quotas outside both parts: fuori_parti,
// fuori_spese, fuori_entrate).
void bindFpv(Report& report, LocalStore& store, const FpvChain& chain, const ReassessmentYear& year);
void bindVariation(Report& report, LocalStore& store, const BudgetVariation& variation,
                   const ReassessmentYear& year);

} // namespace YearFund
} // namespace ostrel
