/*
 * Produces, signs and checks a sector's act of recognition of residues. read gathers the variables
 * and five tables (summary, age bands, eliminations, re-imputations, old residues kept) from the
 * sector's residues of both kinds. bind hands these to the "AttoSettore.html" template, and
 * writeXlsx lays them out as a workbook. signOff validates and locks, then writes the act to a
 * temporary file beside the target. It records the file's SHA-256 and the residues' hash under a
 * record number also written into the act's subject, then moves the file into place and commits.
 * verify finds a file's act by its hash or by the subject it carries, and says whether that act is
 * current and still matches the residues.
 */
#include "SectorAct.h"

#include "Authority.h"
#include "ReportRules.h"

#include "core/app/ResidueKind.h"
#include "core/ordinary/EliminationCause.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/platform/Money.h"
#include "core/xlsx/XlsxDocument.h"
#include "core/xlsx/XlsxWriter.h"
#include "reportengine/Report.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <array>
#include <cmath>

namespace ostrel::SectorAct {

namespace {

qint64 cents(const QVariant& value)
{
    return value.isNull() ? 0 : std::llround(value.toDouble() * 100.0);
}

// Turns cents back into a double for the tables, 1234 giving 12.34.
QVariant amount(qint64 cents)
{
    return double(cents) / 100.0;
}

// Builds an empty table whose columns keep the order given. A column is an amount when its name is
// in amountNames; names there that match no column are ignored.
Table table(const QList<std::pair<QString, QString>>& columns, const QStringList& amountNames)
{
    Table t;
    for (const auto& [name, title] : columns) {
        t.names.append(name);
        t.titles.append(title);
        t.amounts.append(amountNames.contains(name));
    }
    return t;
}

// Amount columns get ReportKind::Amount and the rest Text; the rows are handed over as they are.
ReportDataSet dataSet(const QString& name, const Table& t)
{
    QList<ReportDataSet::Column> columns;
    for (qsizetype c = 0; c < t.names.size(); ++c)
        columns.append({t.names[c], t.amounts[c] ? ReportKind::Amount : ReportKind::Text, t.amounts[c]});
    return ReportDataSet(name, columns, t.rows);
}

// Hashes the file as written. toHex gives lower-case digits, the same form verify computes, so the
// two compare as strings. An unreadable file throws EInOutError.
QString sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Il file '%1' non si può leggere (%2).")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QString kindText(const ResidueKind& kind)
{
    // The value of the "Tipo" column: "E" for revenues, "U" for expenditures.
    return kind.isRevenue() ? QStringLiteral("E") : QStringLiteral("U");
}

QString stamp(const QString& dateTime)
{
    // A stored timestamp in "yyyy-MM-dd HH:mm:ss" is shown as "dd/MM/yyyy HH:mm", dropping the
    // seconds; any other text is returned unchanged.
    const QDateTime t = QDateTime::fromString(dateTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : dateTime;
}

} // namespace

// The text put into each act. For a PDF, parseSubject reads it back, so both must keep the same
// wording.
QString subject(int sector, qint64 recordId)
{
    return QStringLiteral("Ostrel, atto di ricognizione dei residui: settore %1, registrazione %2").arg(sector).arg(recordId);
}

std::optional<std::pair<int, qint64>> parseSubject(const QString& text)
{
    // The sector may be negative and has 1 to 5 digits, the record 1 to 18, so toInt and
    // toLongLong cannot overflow. The text is trimmed and must match as a whole.
    static const QRegularExpression shape(
        QStringLiteral("^Ostrel, atto di ricognizione dei residui: settore (-?\\d{1,5}), registrazione (\\d{1,18})$"));
    const auto m = shape.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return std::pair{m.captured(1).toInt(), m.captured(2).toLongLong()};
}

// Reads a Subject written as a hex string of UTF-16 code units after the FEFF byte-order mark. Any
// other form yields an empty string, which parseSubject rejects.
QString pdfSubject(const QByteArray& pdf)
{
    // The last information dictionary: a file saved again by another
    // program appends its own after ours.
    const qsizetype at = pdf.lastIndexOf("/Subject <FEFF");
    if (at < 0)
        return QString();
    const qsizetype start = at + qsizetype(qstrlen("/Subject <FEFF"));
    const qsizetype end = pdf.indexOf('>', start);
    // The hex must be whole units of four digits, at most 500 of them; a missing '>' or a length
    // that is not a multiple of four gives up.
    if (end < 0 || (end - start) % 4 != 0 || end - start > 4 * 500)
        return QString();
    QString text;
    for (qsizetype i = start; i < end; i += 4) {
        bool ok = false;
        // Each four digits make one code unit, "0041" giving 'A'; a single non-hex digit abandons
        // the whole subject.
        const ushort unit = pdf.mid(i, 4).toUShort(&ok, 16);
        if (!ok)
            return QString();
        text.append(QChar(unit));
    }
    return text;
}

Content read(LocalStore& store, const ReassessmentYear& year, const Sectors::Sector& sector, const QString& number,
             QDate date, qint64 recordId, const std::optional<Sectors::Act>& replaced)
{
    // n is the residues year; the age bands, the limit for old residues and several headings are
    // counted from it.
    const int n = year.residuesYear();
    const Authority authority = Authority::read(&store);
    Content c;
    // The subject carries the record number the act will be stored under, so the file itself says
    // which act it is.
    c.subject = subject(sector.code, recordId);
    QHash<QString, QString>& v = c.variables;
    v.insert(QStringLiteral("ente"), authority.name);
    v.insert(QStringLiteral("titolo"),
             QStringLiteral("Determinazione di ricognizione dei residui attivi e passivi al 31/12/%1").arg(n));
    v.insert(QStringLiteral("riaccertamento"), year.title());
    v.insert(QStringLiteral("esercizio"), QString::number(n));
    v.insert(QStringLiteral("settore"), QString::number(sector.code));
    v.insert(QStringLiteral("nome_settore"), sector.name);
    v.insert(QStringLiteral("responsabile"), sector.head);
    v.insert(QStringLiteral("numero_atto"), number);
    v.insert(QStringLiteral("data_atto"), date.toString(QStringLiteral("dd/MM/yyyy")));
    v.insert(QStringLiteral("registrazione"), QString::number(recordId));
    v.insert(QStringLiteral("soggetto"), c.subject);
    // The new act names the act it replaces, and who reopened that act, when and why, only when
    // the sector had an act before.
    if (replaced)
        v.insert(QStringLiteral("sostituisce"),
                 QStringLiteral("Il presente atto sostituisce l'atto %1 (registrazione %2), riaperto il %3 da %4 con "
                                "la motivazione: %5")
                     .arg(replaced->reference())
                     .arg(replaced->id)
                     .arg(stamp(replaced->reopenedAt), replaced->reopenedBy, replaced->reopenReason));

    // The seven columns every residue table starts with, in the same order as the head values
    // built for each row below.
    const QList<std::pair<QString, QString>> residueColumns = {
        {QStringLiteral("Tipo"), QStringLiteral("Tipo")},       {QStringLiteral("Anno"), QStringLiteral("Anno")},
        {QStringLiteral("Numero"), QStringLiteral("Numero")},   {QStringLiteral("Sub"), QStringLiteral("Sub")},
        {QStringLiteral("CapArt"), QStringLiteral("Cap/Art.")}, {QStringLiteral("Descrizione"), QStringLiteral("Descrizione")},
        {QStringLiteral("ImportoBak"), QStringLiteral("Residuo al 31/12/%1").arg(n)}};
    // Each table appends its own columns after these; its amount list marks which columns are
    // amounts.
    c.eliminations = table(residueColumns + QList<std::pair<QString, QString>>{{QStringLiteral("Eliminato"), QStringLiteral("Eliminato")},
                                                                                {QStringLiteral("Causa"), QStringLiteral("Causa")},
                                                                                {QStringLiteral("Motivazione"), QStringLiteral("Motivazione")}},
                           {QStringLiteral("ImportoBak"), QStringLiteral("Eliminato")});
    c.reimputations = table(residueColumns + QList<std::pair<QString, QString>>{
                                                 {QStringLiteral("Classificazione"), QStringLiteral("Classificazione")},
                                                 {QStringLiteral("N1"), year.caption(ReassessmentYear::Slot::FirstYear)},
                                                 {QStringLiteral("N2"), year.caption(ReassessmentYear::Slot::SecondYear)},
                                                 {QStringLiteral("N3"), year.caption(ReassessmentYear::Slot::ThirdYear)},
                                                 {QStringLiteral("Oltre"), year.caption(ReassessmentYear::Slot::Later)}},
                            {QStringLiteral("ImportoBak"), QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N3"),
                             QStringLiteral("Oltre")});
    c.oldKept = table(residueColumns + QList<std::pair<QString, QString>>{{QStringLiteral("Mantenuto"), QStringLiteral("Mantenuto")},
                                                                           {QStringLiteral("Motivazione"), QStringLiteral("Motivazione")}},
                      {QStringLiteral("ImportoBak"), QStringLiteral("Mantenuto")});

    // By kind (0 revenue, 1 expenditure).
    std::array<qint64, 2> total{}, kept{}, eliminated{};
    std::array<std::array<qint64, 4>, 2> reimputed{};
    std::array<int, 2> count{};
    std::array<QMap<QString, qint64>, 2> byCause;
    // Four age bands per kind, one set for the residues at year end and one for those kept.
    std::array<std::array<qint64, 4>, 2> bandTotal{}, bandKept{};
    for (const ResidueKind kind : ResidueKind::both()) {
        const int k = kind.isRevenue() ? 0 : 1;
        // One query per kind, over that kind's table, for this sector's residues only (CodResp).
        // They come in year, number, sub and id order, which is also the order of the rows in each
        // table.
        StoreRows q = store.exec(QStringLiteral("SELECT Anno, Numero, Sub, Cap, Art, Descrizione, ImportoBak, ResEliminato, "
                                                "Causa, Motivazione, ResAnno1, ResAnno2, ResAnno3, ResOltre, ResMantenuto, "
                                                "Classificazione FROM %1 WHERE CodResp = ? ORDER BY Anno, Numero, Sub, Id")
                                     .arg(kind.table()),
                                 {sector.code});
        while (q.next()) {
            const int anno = q.value(0).toInt();
            // Tipo, Anno, the trimmed Numero, Sub, "Cap/Art", Descrizione and the original amount,
            // matching residueColumns.
            QVariantList head{kindText(kind), anno, q.value(1).toString().trimmed(), q.value(2).toInt(),
                              QStringLiteral("%1/%2").arg(q.value(3).toString(), q.value(4).toString()),
                              q.value(5).toString(), amount(cents(q.value(6)))};
            ++count[k];
            total[k] += cents(q.value(6));
            const qint64 e = cents(q.value(7));
            const qint64 m = cents(q.value(14));
            kept[k] += m;
            // Bands by year of origin: n or later, n-2 to n-1, n-5 to n-3, and older. With n =
            // 2020, 2019 falls in band 1, 2015 in band 2 and 2014 in band 3.
            const int band = anno >= n ? 0 : anno >= n - 2 ? 1 : anno >= n - 5 ? 2 : 3;
            bandTotal[k][band] += cents(q.value(6));
            bandKept[k][band] += m;
            // Only residues with something eliminated give an elimination row; the amount also
            // adds to its cause's total.
            if (e != 0) {
                eliminated[k] += e;
                const auto cause = EliminationCauses::fromText(kind, q.value(8).toString());
                // A cause whose text EliminationCauses does not recognise is grouped under "Causa
                // non indicata".
                const QString label = cause ? EliminationCauses::label(*cause) : QStringLiteral("Causa non indicata");
                byCause[k][label] += e;
                c.eliminations.rows.append(head + QVariantList{amount(e), label, q.value(9).toString()});
            }
            qint64 r[4];
            bool any = false;
            // The four re-imputation slots add to the kind's totals whether or not the residue
            // gets a row.
            for (int s = 0; s < 4; ++s) {
                r[s] = cents(q.value(10 + s));
                reimputed[k][s] += r[s];
                any = any || r[s] != 0;
            }
            // A residue is listed for re-imputation when any of the four slots is non-zero.
            if (any)
                c.reimputations.rows.append(head + QVariantList{q.value(15).toString(), amount(r[0]), amount(r[1]),
                                                                amount(r[2]), amount(r[3])});
            // Kept residues of year n-5 or older are listed, so year n-5 appears here even though
            // its band is n-5 to n-3; "anno_vecchi" gives the template that year.
            if (m != 0 && anno <= n - 5)
                c.oldKept.rows.append(head + QVariantList{amount(m), q.value(9).toString()});
        }
    }
    c.summary = table({{QStringLiteral("Voce"), QStringLiteral("Voce")},
                       {QStringLiteral("Entrate"), QStringLiteral("Residui attivi")},
                       {QStringLiteral("Uscite"), QStringLiteral("Residui passivi")}},
                      {QStringLiteral("Entrate"), QStringLiteral("Uscite")});
    const auto line = [&](const QString& label, qint64 e, qint64 u) {
        c.summary.rows.append({label, amount(e), amount(u)});
    };
    line(QStringLiteral("Residui al 31/12/%1 (%2 attivi, %3 passivi)").arg(n).arg(count[0]).arg(count[1]), total[0],
         total[1]);
    line(QStringLiteral("Mantenuti"), kept[0], kept[1]);
    // Causes of both kinds are merged, deduplicated and sorted, so each gets one row. A cause
    // found in one kind only shows 0 for the other, since QMap::value returns 0 for a missing key.
    QStringList causes = byCause[0].keys() + byCause[1].keys();
    causes.removeDuplicates();
    causes.sort();
    for (const QString& cause : causes)
        line(QStringLiteral("Eliminati: %1").arg(cause), byCause[0].value(cause), byCause[1].value(cause));
    line(QStringLiteral("Eliminati in tutto"), eliminated[0], eliminated[1]);
    const ReassessmentYear::Slot yearSlots[] = {ReassessmentYear::Slot::FirstYear, ReassessmentYear::Slot::SecondYear,
                                            ReassessmentYear::Slot::ThirdYear, ReassessmentYear::Slot::Later};
    for (int s = 0; s < 4; ++s)
        line(QStringLiteral("Reimputati all'esercizio %1").arg(year.caption(yearSlots[s])), reimputed[0][s], reimputed[1][s]);
    line(QStringLiteral("Reimputati in tutto"),
         reimputed[0][0] + reimputed[0][1] + reimputed[0][2] + reimputed[0][3],
         reimputed[1][0] + reimputed[1][1] + reimputed[1][2] + reimputed[1][3]);

    c.ages = table({{QStringLiteral("Fascia"), QStringLiteral("Anno di provenienza")},
                    {QStringLiteral("ResiduiE"), QStringLiteral("Attivi al 31/12")},
                    {QStringLiteral("MantenutiE"), QStringLiteral("Attivi mantenuti")},
                    {QStringLiteral("ResiduiU"), QStringLiteral("Passivi al 31/12")},
                    {QStringLiteral("MantenutiU"), QStringLiteral("Passivi mantenuti")}},
                   {QStringLiteral("ResiduiE"), QStringLiteral("MantenutiE"), QStringLiteral("ResiduiU"),
                    QStringLiteral("MantenutiU")});
    // Band labels in band order; with n = 2020 they read "2020", "2018 - 2019", "2015 - 2017" and
    // "2014 e precedenti".
    const QStringList bands = {QString::number(n), QStringLiteral("%1 - %2").arg(n - 2).arg(n - 1),
                               QStringLiteral("%1 - %2").arg(n - 5).arg(n - 3),
                               QStringLiteral("%1 e precedenti").arg(n - 6)};
    for (int b = 0; b < 4; ++b)
        c.ages.rows.append({bands[b], amount(bandTotal[0][b]), amount(bandKept[0][b]), amount(bandTotal[1][b]),
                            amount(bandKept[1][b])});
    // These flags are set to "1" only when their table has rows; otherwise they are absent from
    // the variables.
    if (!c.eliminations.rows.isEmpty())
        v.insert(QStringLiteral("eliminazioni_righe"), QStringLiteral("1"));
    if (!c.reimputations.rows.isEmpty())
        v.insert(QStringLiteral("reimputazioni_righe"), QStringLiteral("1"));
    if (!c.oldKept.rows.isEmpty())
        v.insert(QStringLiteral("mantenuti_righe"), QStringLiteral("1"));
    v.insert(QStringLiteral("anno_vecchi"), QString::number(n - 5));
    v.insert(QStringLiteral("anno1"), year.caption(ReassessmentYear::Slot::FirstYear));
    v.insert(QStringLiteral("anno2"), year.caption(ReassessmentYear::Slot::SecondYear));
    v.insert(QStringLiteral("anno3"), year.caption(ReassessmentYear::Slot::ThirdYear));
    v.insert(QStringLiteral("oltre"), year.caption(ReassessmentYear::Slot::Later));
    return c;
}

void bind(Report& report, const Content& content)
{
    // The template is looked up by the rule of ReportRules::templatePath; signOff checks
    // afterwards that it was found.
    report.loadFromFile(ReportRules::templatePath(QStringLiteral("AttoSettore.html")));
    // Every variable is declared, in name order.
    QStringList names = content.variables.keys();
    names.sort();
    for (const QString& name : names)
        report.declareVariable(name);
    // A copy is captured so the callback does not depend on content outliving it. A name not in
    // the map leaves value as the report had it.
    const QHash<QString, QString> variables = content.variables;
    report.getValue = [variables](const QString& name, QVariant& value) {
        if (const auto it = variables.constFind(name); it != variables.cend())
            value = *it;
    };
    report.addDataSet(dataSet(QStringLiteral("Riepilogo"), content.summary));
    report.addDataSet(dataSet(QStringLiteral("Fasce"), content.ages));
    report.addDataSet(dataSet(QStringLiteral("Eliminazioni"), content.eliminations));
    report.addDataSet(dataSet(QStringLiteral("Reimputazioni"), content.reimputations));
    report.addDataSet(dataSet(QStringLiteral("MantenutiVecchi"), content.oldKept));
}

void writeXlsx(const Content& content, const QString& path)
{
    using Cell = XlsxDocument::Cell;
    using Style = XlsxDocument::Style;
    const auto& v = content.variables;
    XlsxWriter book(path);
    // Amount columns become Amount values, values held as int (Anno, Sub) become integers, and
    // anything else becomes text.
    const auto addTable = [](XlsxDocument& sheet, const Table& t) {
        sheet.addColumnTitles(t.titles);
        for (const QVariantList& row : t.rows) {
            QList<Cell> cells;
            for (qsizetype c = 0; c < row.size(); ++c) {
                if (t.amounts[c])
                    cells.append(Cell(XlsxWriter::Value(Amount::fromDouble(row[c].toDouble()))));
                else if (row[c].typeId() == QMetaType::Int)
                    cells.append(Cell(XlsxWriter::Value(qint64(row[c].toInt()))));
                else
                    cells.append(Cell(row[c].toString()));
            }
            sheet.addRow(cells, Style::Data);
        }
    };
    // The first sheet holds the act itself: the header, the title, the summary, the age bands, and
    // the signature with the subject as a note.
    XlsxDocument& act = book.addDocument(QStringLiteral("Atto"));
    act.setPageHeader(v.value(QStringLiteral("titolo")), QDate::currentDate());
    act.setColumn(0, 60, true);
    act.addLine(v.value(QStringLiteral("ente")).isEmpty() ? QStringLiteral("Ente ________________________________")
                                                          : v.value(QStringLiteral("ente")),
                Style::Heading);
    act.addLine(QStringLiteral("Settore %1 %2 - Responsabile: %3")
                    .arg(v.value(QStringLiteral("settore")), v.value(QStringLiteral("nome_settore")),
                         v.value(QStringLiteral("responsabile"))));
    act.addLine(QStringLiteral("Determinazione n. %1 del %2")
                    .arg(v.value(QStringLiteral("numero_atto")), v.value(QStringLiteral("data_atto"))));
    act.skipRow();
    act.addLine(v.value(QStringLiteral("titolo")), Style::Title);
    act.addLine(v.value(QStringLiteral("riaccertamento")) + QStringLiteral(" (D.Lgs. 118/2011, art. 3, comma 4)"));
    if (v.contains(QStringLiteral("sostituisce")))
        act.addLine(v.value(QStringLiteral("sostituisce")), Style::Note);
    act.skipRow();
    addTable(act, content.summary);
    act.skipRow();
    addTable(act, content.ages);
    act.skipRow();
    for (const QString& text : {QStringLiteral("Il Responsabile del Settore %1").arg(v.value(QStringLiteral("responsabile"))),
                                QStringLiteral("Firma ______________________________"),
                                content.subject})
        act.addLine(text, text == content.subject ? Style::Note : Style::Line);
    // Each annex gets a sheet of its own, which says "Nessun residuo." rather than showing an
    // empty table.
    const std::pair<QString, const Table*> annexes[] = {
        {QStringLiteral("Eliminazioni"), &content.eliminations},
        {QStringLiteral("Reimputazioni"), &content.reimputations},
        {QStringLiteral("Mantenuti oltre cinque anni"), &content.oldKept}};
    for (const auto& [name, t] : annexes) {
        XlsxDocument& sheet = book.addDocument(name);
        sheet.setPageHeader(name, QDate::currentDate());
        sheet.addLine(QStringLiteral("Settore %1 - %2").arg(v.value(QStringLiteral("settore")), name), Style::Heading);
        if (t->rows.isEmpty())
            sheet.addLine(QStringLiteral("Nessun residuo."));
        else
            addTable(sheet, *t);
    }
    book.close();
}

Sectors::Act signOff(LocalStore& store, const ReassessmentYear& year, int sector, const QString& number, QDate date,
                     const QString& out)
{
    // The number is stored trimmed and must be 1 to 30 characters long; the message quotes it as
    // given.
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 30)
        throw EDatabaseError(QStringLiteral("Il numero dell'atto va indicato, di al massimo 30 caratteri (indicato: \"%1\").")
                                 .arg(number));
    if (!date.isValid())
        throw EDatabaseError(QStringLiteral("La data dell'atto non è valida: indicarla come AAAA-MM-GG."));
    // Sector acts are signed only in stores of the ordinary reassessment.
    if (!year.isOrdinary())
        throw EDatabaseError(QStringLiteral("L'archivio '%1' è per il riaccertamento straordinario: gli atti di "
                                            "ricognizione dei settori si firmano nel riaccertamento ordinario.")
                                 .arg(QDir::toNativeSeparators(store.displayName())));
    const QString lower = out.toLower();
    // The checks, the record and the placement of the file run in one transaction, committed only
    // after the file is in place.
    StoreTransaction transaction(store);
    // On a server: no other act, and no residue changed, between the check and the record.
    store.lockForWrite({QStringLiteral("tFirmeSettori"), ResidueKind::Revenue.table(), ResidueKind::Expenditure.table()});
    // A sector already closed by an act cannot sign another until that act is reopened.
    if (const auto closed = Sectors::closing(store, sector))
        throw EDatabaseError(Sectors::closedText(*closed)
                             + QStringLiteral(" Per firmare un nuovo atto la ragioneria deve prima riaprirlo."));
    const QStringList missing = Sectors::missing(store, year, sector);
    if (!missing.isEmpty())
        throw EDatabaseError(QStringLiteral("Il settore %1 non può chiudere la ricognizione; manca:\n- %2")
                                 .arg(sector)
                                 .arg(missing.join(QStringLiteral("\n- "))));
    const Sectors::Sector s = *Sectors::find(store, sector);
    // The sector's latest act, if there is one, becomes the act the new one replaces.
    const QList<Sectors::Act> before = Sectors::acts(store, sector);
    // The id is taken before writing so it can go into the subject inside the file and then be
    // recorded with it.
    const qint64 id = Sectors::nextActId(store);
    const Content content =
        read(store, year, s, trimmed, date, id, before.isEmpty() ? std::nullopt : std::optional(before.last()));
    // Written beside the file asked for and put in its place once recorded:
    // an act on record always has its file, and a file of the same name
    // already there stays whole when the act cannot be signed.
    const QFileInfo target(out);
    // The temporary file sits in the target's folder, so the rename stays within one directory;
    // for "act.pdf" it is "~act.ostrel-tmp.pdf".
    const QString written = target.dir().filePath(QStringLiteral("~%1.ostrel-tmp.%2").arg(target.completeBaseName(), target.suffix()));
    bool placed = false;
    try {
        // The format follows the extension, with case ignored: .xlsx gives a workbook, .rtf gives
        // RTF, and anything else gives PDF.
        if (lower.endsWith(u".xlsx")) {
            writeXlsx(content, written);
        } else {
            Report report;
            bind(report, content);
            // A template found in neither place throws before any file is written.
            if (const QString missingTemplate = ReportRules::missingTemplate(report); !missingTemplate.isEmpty())
                throw EReportError(missingTemplate);
            const auto prepared = report.prepare();
            if (lower.endsWith(u".rtf"))
                prepared->writeRtf(written);
            else
                prepared->writePdf(written);
        }
        // The hash recorded is of the temporary file, whose bytes are then moved unchanged, so
        // verify can match the placed file.
        const Sectors::Act act =
            Sectors::record(store, sector, trimmed, date, sha256Of(written), Sectors::residuesHash(store, sector), id);
        if ((target.exists() && !QFile::remove(out)) || !QFile::rename(written, out))
            throw EInOutError(QStringLiteral("Il file '%1' non si può scrivere (è forse aperto in un altro "
                                             "programma?): l'atto non è stato registrato.")
                                  .arg(QDir::toNativeSeparators(out)));
        // From here the only call that can fail is the commit, and its failure removes the placed
        // file too, so no file stands for an act that was not recorded.
        placed = true;
        transaction.commit();
        return act;
    } catch (...) {
        // Any failure removes the temporary file and rethrows without committing.
        QFile::remove(written);
        if (placed)
            QFile::remove(out);
        throw;
    }
}

Verification verify(LocalStore& store, const QString& path)
{
    Verification result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Il file '%1' non si può leggere (%2).")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    // The whole file is read and hashed the same way sha256Of hashes it when signing.
    const QByteArray bytes = file.readAll();
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    QStringList said;
    result.act = Sectors::actByHash(store, hash);
    result.onRecord = result.act.has_value();
    if (!result.act) {
        // A file with an unknown hash is looked for by the record number in its PDF subject; the
        // sector number there is not used for the lookup.
        if (const auto named = parseSubject(pdfSubject(bytes)))
            result.act = Sectors::act(store, named->second);
        if (result.act) {
            said.append(QStringLiteral("Il file NON è l'atto registrato: dice di essere l'atto %1 del settore %2 "
                                       "(registrazione %3), ma il suo contenuto è diverso da quello firmato il %4 da "
                                       "%5 (impronta SHA-256 registrata %6, del file %7).")
                            .arg(result.act->reference())
                            .arg(result.act->sector)
                            .arg(result.act->id)
                            .arg(stamp(result.act->recordedAt), result.act->user, result.act->sha256, hash));
        } else {
            // Neither the hash nor the subject found an act, so the result has no act and its
            // other flags keep their defaults.
            said.append(QStringLiteral("Il file NON è un atto registrato in questo archivio: nessun atto ha la sua "
                                       "impronta SHA-256 (%1) e non dice di quale settore sia.")
                            .arg(hash));
            result.message = said.join(u'\n');
            return result;
        }
    } else {
        said.append(QStringLiteral("Il file è l'atto %1 del settore %2, registrato il %3 da %4 (impronta SHA-256 %5).")
                        .arg(result.act->reference())
                        .arg(result.act->sector)
                        .arg(stamp(result.act->recordedAt), result.act->user, hash));
    }
    const auto closing = Sectors::closing(store, result.act->sector);
    // Current only when the file is the recorded act and the sector's closing act is this very
    // one; a file found by its subject alone is never current.
    result.current = result.onRecord && closing && closing->id == result.act->id;
    // A recorded act that is not current gets a line here only when it was reopened.
    if (result.onRecord && !result.current) {
        if (result.act->reopened())
            said.append(QStringLiteral("Non è più in vigore: il settore è stato riaperto il %1 da %2 (%3)%4.")
                            .arg(stamp(result.act->reopenedAt), result.act->reopenedBy, result.act->reopenReason,
                                 closing ? QStringLiteral(" e ora è chiuso dall'atto %1").arg(closing->reference())
                                         : QStringLiteral(" e non è ancora stato firmato di nuovo")));
    } else if (result.current) {
        said.append(QStringLiteral("È l'atto in vigore: il settore è chiuso da questo atto."));
    }
    // The residues' hash is taken now for the act's sector and compared with the one recorded at
    // signing, both for a matching file and for one found by its subject.
    result.residuesMatch = Sectors::residuesHash(store, result.act->sector) == result.act->residuesHash;
    said.append(result.residuesMatch
                    ? QStringLiteral("I residui del settore sono ancora quelli elencati dall'atto.")
                    : QStringLiteral("I residui del settore NON sono più quelli elencati dall'atto: sono cambiati dopo "
                                     "la firma."));
    result.message = said.join(u'\n');
    return result;
}

} // namespace ostrel::SectorAct
