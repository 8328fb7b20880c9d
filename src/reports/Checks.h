#pragma once

#include "reportengine/ReportData.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

namespace ostrel {

class LocalStore;
class Report;

// The checks an office runs before signing the attachments: six lists in a
// fixed order, each with the count and total of what it finds. The first
// three list residues; the last three list the figures they compare, and
// count those that are not as expected.
namespace Checks {

struct Check {
    // da_riaccertare, senza_causale, fuori_gruppi, riconciliazione,
    // fondo_per_anno, righe_di_controllo.
    QString code;
    int count = 0;
    double total = 0;
    QList<ReportDataSet::Column> columns;
    QList<QVariantList> rows;
};

// A check of residue rows: the table, its key and the columns that name it,
// then `extra`.
Check residueCheck(const QString& code, const QList<ReportDataSet::Column>& extra);

// Every check, read afresh from the store.
QList<Check> run(LocalStore& store);

// {"checks": [{"code": C, "count": N, "total": X, "rows": [{NAME: value}]}]}
QByteArray toJson(const QList<Check>& checks);

// A check's rows as the report reads them, named by its code: residues
// grouped by table, the fund's years by column.
ReportDataSet dataSet(const Check& check);

// "Verifiche.html" (or `templateName`) by the lookup rule, one data set per
// check named by its code, and "Verifiche": one row with CODE_count,
// CODE_total and the flag CODE_rilievi of every check, which are also the
// variables of the same names ("1.234", "5.000,00", "Sì" or nothing), with
// the `extra` variables beside them.
void bind(Report& report, const QList<Check>& checks, const QString& templateName = QStringLiteral("Verifiche.html"),
          const QHash<QString, QString>& extra = {});

} // namespace Checks
} // namespace ostrel
