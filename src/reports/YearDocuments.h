#pragma once

#include "core/ordinary/ReassessmentYear.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ostrel {

class LocalStore;
class Report;

// The documents of the yearly reassessment of the residues at 31/12/N, which
// go with the Giunta's resolution and the annual accounts, and which store
// holds the reassessment each kind of document is for.
namespace YearDocuments {

enum class Document {
    ByYear,        // residues kept, by year of origin and chapter
    Eliminations,  // eliminations by sector, with cause and motivation
    Reimputations, // re-imputations by year, sector and classification
    Stralcio,      // credits taken out by stralcio, with the debtor
    Fpv,           // the multi-year bound fund from re-imputation
    Variation,     // the budget variation of N .. N+3
    Checks,        // the checks before signing
};

QList<Document> all();
// The name ostrelctl gives it: "by-year", "eliminations", "reimputations",
// "stralcio", "fpv", "variation", "checks".
QString name(Document document);
std::optional<Document> fromName(const QString& name);
// What it is, with the year: "Residui conservati al 31/12/2024 per anno di
// provenienza e capitolo".
QString title(Document document, int residuesYear);
// The caption of its button in the print window.
QString caption(Document document);
// The template that lays it out ("ResiduiPerAnno.html").
QString templateName(Document document);

// The documents ostrelctl prints from a store of either kind, by name.
QStringList extraordinaryNames();
QStringList yearNames();

// Why a document named as ostrelctl names it is not printed from a store of
// this reassessment (a yearly one from the extraordinary store, an
// extraordinary one from a store of year N); empty when it is.
QString refusal(const QString& name, const ReassessmentYear& year);

// The variables every document's header and signature use: ente and
// deliberazione (tEnte), titolo, riaccertamento ("Riaccertamento ordinario
// dei residui al 31/12/2024"), esercizio, anno1..anno3 and oltre ("oltre il
// 2027").
QHash<QString, QString> headerVariables(LocalStore* store, Document document, const ReassessmentYear& year);
// Loads the document's template by the lookup rule and declares the
// variables, in the order of their names, answered from `variables`.
void bindTemplate(Report& report, Document document, const QHash<QString, QString>& variables);

} // namespace YearDocuments
} // namespace ostrel
