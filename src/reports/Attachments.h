#pragma once

#include "AttachmentFigures.h"

#include "core/app/ResidueKind.h"
#include "core/platform/DataSet.h"
#include "reportengine/ReportData.h"

#include <QHash>
#include <QStringList>
#include <utility>

namespace ostrel {

class LocalStore;
class Report;

// The queries of attachments 5/1 and 5/2, the rows the attachments derive
// from them and the fund entry; fStampe calls these from its handlers.
class Attachments {
public:
    explicit Attachments(LocalStore* store);

    DataSet qAll51;
    DataSet qAll52;

    static QStringList qAll51Sql();
    static QStringList qAll52Sql();
    // The names the report data sets expose, in order.
    static const QStringList& frxDBAll51Names();
    static const QStringList& frxDBAll52Names();
    // The nine columns of tFondiVincoli, in the window's order.
    static const QStringList& fundColumns();

    // The rows of both attachments derived from the two queries' first rows.
    AttachmentFigures figures();
    // A residue of the kind falls in a group of 5/1 (SQL condition on UEB).
    static QString groupCondition(ResidueKind kind);

    // The authority's name and the resolution's reference (tEnte, one row),
    // printed in the attachments' header.
    DataSet tEnte;

    // FormShow: both queries computed afresh.
    void FormShow();
    void FormClose();
    // A fund edit left: a pending change of tFondiVincoli is posted and
    // qAll52 recomputed; otherwise nothing happens.
    void DBEditRev1Exit(DataSet& tFondiVincoli);
    // "Ente" or "Deliberazione" left: a pending change is posted.
    void EnteExit();

    ReportDataSet frxDBAll51();
    ReportDataSet frxDBAll52();
    // "Calcoli51" / "Calcoli52": one row of the derived figures.
    ReportDataSet calcoli51();
    ReportDataSet calcoli52();

    // bAll51Click / bAll52Click up to the preview: template by the lookup
    // rule, the attachment's data sets bound.
    void bAll51Click(Report& report);
    void bAll52Click(Report& report);

private:
    static QHash<QString, QVariant> firstRow(DataSet& ds);
    // The header's variables "ente" and "deliberazione".
    void bindAuthority(Report& report);
};

// Stores fund amounts into the single row of tFondiVincoli, creating it when
// the table is empty. Each value is a number with decimal comma, or empty for
// none; throws EConvertError / EDatabaseError and then stores nothing.
void storeFunds(DataSet& tFondiVincoli, const QList<std::pair<QString, QString>>& values);
// The same for the authority's name and the resolution's reference.
void storeAuthority(DataSet& tEnte, const QString& name, const QString& resolution);

} // namespace ostrel
