#pragma once

#include "Checks.h"

#include "core/ordinary/BudgetVariation.h"
#include "core/ordinary/FpvChain.h"
#include "core/ordinary/ReassessmentYear.h"

#include <QDate>
#include <QList>
#include <QString>

namespace ostrel {

class Attachments;
class DetailListing;
class LocalStore;
class ReportProgress;
class YearListing;

// The documents the program prints, as XLSX workbooks of one sheet each,
// from the same queries and derived rows as their PDF: amounts as numbers,
// totals and derived rows as formulas that carry their values, laid out as
// the shipped templates lay out the PDF. `date` is the date of the print.
// The file is replaced only once it is whole; a cancelled run (EAbort) or a
// failure (EInOutError) leaves it as it was.
namespace ReportSheets {

// The detail listing as the listing's choices ask: the query of the kind
// opened afresh (as bbStampaClick opens it), one row per residue with the
// columns of "Tipo 1" or "Tipo 2" (the chapter and article apart, and the
// UEB, by which the totals by title add up), the chosen order's groups with
// their totals, the totals by title and the grand total; "Con dettagli"
// adds the responsible and the causes as columns.
void writeListing(DetailListing& listing, const QString& path, ReportProgress* progress = nullptr,
                  QDate date = QDate::currentDate());

// Attachments 5/1 and 5/2 from their open queries (FormShow), each row as
// the attachment has it, the derived rows as formulas.
void writeAttachment51(Attachments& attachments, const QString& path, QDate date = QDate::currentDate());
void writeAttachment52(Attachments& attachments, const QString& path, QDate date = QDate::currentDate());

// The checks before signing: the summary, then each check's text and list.
void writeChecks(const QList<Checks::Check>& checks, const QString& path, ReportProgress* progress = nullptr,
                 QDate date = QDate::currentDate());

// The lists of the yearly reassessment (YearListing), from their queries
// opened afresh: a sheet for revenues and one for expenditures (one for the
// stralcio), each with the header of the PDF, one row per row of the list,
// the groups' totals, the subtotals (by cause, by year re-imputed to), the
// total and the signature.
void writeYearListing(YearListing& listing, const QString& path, ReportProgress* progress = nullptr,
                      QDate date = QDate::currentDate());
// The fund's chain as its PDF has it, the derived rows as formulas, then
// the fund year by year; the budget variation year by year, the totals and
// the differences as formulas. The authority is read from `store`.
void writeFpv(LocalStore& store, const FpvChain& chain, const ReassessmentYear& year, const QString& path,
              QDate date = QDate::currentDate());
void writeVariation(LocalStore& store, const BudgetVariation& variation, const ReassessmentYear& year,
                    const QString& path, QDate date = QDate::currentDate());
// The checks of a store of year N.
void writeYearChecks(const QList<Checks::Check>& checks, const ReassessmentYear& year, const QString& path,
                     ReportProgress* progress = nullptr, QDate date = QDate::currentDate());

// A sheet name from a document's title: characters a sheet name cannot
// hold become "-", at most 31 characters.
QString sheetName(const QString& title);

} // namespace ReportSheets
} // namespace ostrel
