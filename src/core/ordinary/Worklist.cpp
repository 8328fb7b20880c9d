/*
 * Produces a sector's worklist of residues as a CSV file or an XLSX sheet, and reads the filled-in
 * outcomes back from either form. write sorts the entries and lays each one out through values(),
 * so the CSV and the workbook carry the same 21 columns in the order of columns(): eight that
 * describe the residue, four that form its key and nine for the outcome. read goes through
 * TableInput and ColumnLayout, converts each cell and collects every wrong value as a LineError,
 * and returns only rows free of errors. check then matches those rows against the stored residues
 * through the caller's lookup and validates each outcome.
 */
#include "Worklist.h"

#include "core/ordinary/CellValues.h"
#include "core/ordinary/TableInput.h"
#include "core/platform/AmountText.h"
#include "core/platform/Errors.h"
#include "core/xlsx/XlsxWriter.h"

#include <QHash>
#include <QSaveFile>

#include <algorithm>

namespace ostrel::Worklist {

namespace {

using Slot = ReassessmentYear::Slot;

QString causeColumn()
{
    return QStringLiteral("causa");
}

// The six amount columns of the outcome, looked up by name in columns().
QStringList amountColumns()
{
    return {QStringLiteral("eliminato"), QStringLiteral("reimputato_n1"), QStringLiteral("reimputato_n2"),
            QStringLiteral("reimputato_n3"), QStringLiteral("reimputato_oltre"), QStringLiteral("mantenuto")};
}

bool earlier(const Entry& a, const Entry& b)
{
    // Orders revenues before expenditures, then by year of origin, number and sub; writeXlsx
    // relies on revenues coming first.
    const ResidueRecord& x = a.residue;
    const ResidueRecord& y = b.residue;
    if (x.tipo != y.tipo)
        return x.tipo.isRevenue();
    if (x.anno != y.anno)
        return x.anno < y.anno;
    if (x.numero != y.numero) {
        // Numbers are texts; those of digits only go by value.
        bool xn = false;
        bool yn = false;
        const qint64 xv = x.numero.toLongLong(&xn);
        const qint64 yv = y.numero.toLongLong(&yn);
        if (xn && yn && xv != yv)
            return xv < yv;
        return x.numero < y.numero;
    }
    return x.sub < y.sub;
}

// The values of a line, as CSV and XLSX both write them.
QList<XlsxWriter::Value> values(const Entry& e)
{
    const ResidueRecord& r = e.residue;
    // The order of the elements must match columns(): the eight residue columns, then the four key
    // columns, with the outcome's nine after them.
    QList<XlsxWriter::Value> v{qint64(r.capitolo),
                               qint64(r.articolo),
                               r.descrizione,
                               r.classificazione ? r.classificazione->code() : QString(),
                               r.pianoConti,
                               r.soggetto,
                               constraintCode(r.vincolo),
                               r.importo,
                               r.tipo.code(),
                               qint64(r.anno),
                               r.numero,
                               qint64(r.sub)};
    // A residue without an outcome gets nine empty values, one for each outcome column, so every
    // line has the same width.
    if (!e.outcome) {
        for (int i = 0; i < 9; ++i)
            v.append(std::monostate());
        return v;
    }
    const Outcome& o = *e.outcome;
    // A zero amount is written as an empty cell rather than 0, so shares left at zero read blank.
    const auto amount = [](Amount a) -> XlsxWriter::Value {
        return a.units() == 0 ? XlsxWriter::Value(std::monostate()) : XlsxWriter::Value(a);
    };
    v.append(amount(o.eliminated));
    v.append(o.cause ? EliminationCauses::code(*o.cause) : QString());
    for (Slot slot : ReassessmentYear::kSlots)
        v.append(amount(o.reimputed[int(slot)]));
    v.append(amount(o.kept));
    v.append(o.doubtful ? XlsxWriter::Value(qint64(1)) : XlsxWriter::Value(std::monostate()));
    v.append(o.motivation);
    return v;
}

QString csvField(const XlsxWriter::Value& value)
{
    QString text;
    // An empty value (monostate) gives an empty field, and amounts take the Italian form from
    // AmountText.
    if (const QString* s = std::get_if<QString>(&value))
        text = *s;
    else if (const qint64* n = std::get_if<qint64>(&value))
        text = QString::number(*n);
    else if (const Amount* a = std::get_if<Amount>(&value))
        text = AmountText::italian(*a);
    // A field is quoted when its text holds the separator, a quote or a line break, or has blanks
    // at either end; quotes inside are doubled, so a"b becomes "a""b".
    const bool quote = text.contains(u';') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r')
                       || text != text.trimmed();
    if (!quote)
        return text;
    text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

void writeCsv(const QString& path, const QList<Entry>& entries)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Il file '%1' non si può scrivere (%2).").arg(path, file.errorString()));
    // The header line holds the names of columns() joined by semicolons, and every line ends in CR
    // LF.
    QByteArray out = "\xEF\xBB\xBF" + columns().join(u';').toUtf8() + "\r\n";
    for (const Entry& e : entries) {
        QStringList fields;
        for (const XlsxWriter::Value& v : values(e))
            fields.append(csvField(v));
        out += fields.join(u';').toUtf8() + "\r\n";
        // The buffer is written out each time it passes 1 MiB (1 << 20 bytes), so a long list is
        // never held whole in memory.
        if (out.size() > (1 << 20)) {
            file.write(out);
            out.clear();
        }
    }
    file.write(out);
    if (!file.commit())
        throw EInOutError(QStringLiteral("Il file '%1' non si può scrivere (%2).").arg(path, file.errorString()));
}

// Builds plain text lines that writeXlsx hands to book.addText as the Istruzioni sheet; the lists
// of causes come from EliminationCauses for each kind.
QStringList instructions(const ReassessmentYear& year, const Sector& sector)
{
    // N is the year the residues belong to; with N = 2024 the text says that keeping a residue of
    // 2019 or earlier needs a motivation.
    const int N = year.residuesYear();
    QStringList lines{
        QStringLiteral("# Come compilare l'elenco dei residui"),
        QStringLiteral("Settore %1%2 - %3.")
            .arg(sector.code)
            .arg(sector.responsible.isEmpty() ? QString() : u' ' + sector.responsible, year.title()),
        QString(),
        QStringLiteral("Per ogni residuo dividere l'importo in parti che sommate diano l'importo: eliminato, "
                       "reimputato, mantenuto. Un importo vuoto vale zero."),
        QStringLiteral("reimputato_n1 = reimputato al %1; reimputato_n2 = al %2; reimputato_n3 = al %3; "
                       "reimputato_oltre = %4.")
            .arg(year.caption(Slot::FirstYear), year.caption(Slot::SecondYear), year.caption(Slot::ThirdYear),
                 year.caption(Slot::Later)),
        QStringLiteral("Si reimputano solo i residui sorti nel %1 (anno = %1). Non si reimputano le entrate dei "
                       "titoli 7 e 9 né le uscite dei titoli 5 e 7.")
            .arg(N),
        QStringLiteral("Ogni eliminazione vuole la causa e la motivazione. Mantenere un residuo del %1 o "
                       "precedente vuole la motivazione.")
            .arg(N - 5),
        QStringLiteral("dubbio: 1 per un residuo attivo (entrata) mantenuto di dubbia esigibilità, altrimenti "
                       "vuoto."),
        QStringLiteral("Non cambiare le colonne da capitolo a sub: identificano il residuo. Le righe lasciate "
                       "vuote non modificano il residuo."),
        QString(),
        QStringLiteral("# Cause di eliminazione delle entrate"),
    };
    for (EliminationCause c : EliminationCauses::forKind(ResidueKind::Revenue))
        lines.append(EliminationCauses::code(c) + QStringLiteral(": ") + EliminationCauses::explanation(c));
    lines.append(QString());
    lines.append(QStringLiteral("# Cause di eliminazione delle uscite"));
    for (EliminationCause c : EliminationCauses::forKind(ResidueKind::Expenditure))
        lines.append(EliminationCauses::code(c) + QStringLiteral(": ") + EliminationCauses::explanation(c));
    return lines;
}

void writeXlsx(const QString& path, const ReassessmentYear& year, const Sector& sector, const QList<Entry>& entries)
{
    using Column = XlsxWriter::Column;
    using Type = XlsxWriter::Type;
    // The 21 columns come in the same order as columns() and values(); the indices found through
    // columns() below rely on that order.
    QList<Column> cols{{QStringLiteral("capitolo"), Type::Integer},
                       {QStringLiteral("articolo"), Type::Integer},
                       {QStringLiteral("descrizione"), Type::Text, false, false, 50},
                       {QStringLiteral("classificazione"), Type::Text},
                       {QStringLiteral("piano_conti"), Type::Text},
                       {QStringLiteral("soggetto"), Type::Text, false, false, 40},
                       {QStringLiteral("vincolo"), Type::Text},
                       {QStringLiteral("importo"), Type::Amount, false, true},
                       {QStringLiteral("tipo"), Type::Text},
                       {QStringLiteral("anno"), Type::Integer},
                       {QStringLiteral("numero"), Type::Text},
                       {QStringLiteral("sub"), Type::Integer},
                       {QStringLiteral("eliminato"), Type::Amount, true, true},
                       {QStringLiteral("causa"), Type::Text, true},
                       {QStringLiteral("reimputato_n1"), Type::Amount, true, true},
                       {QStringLiteral("reimputato_n2"), Type::Amount, true, true},
                       {QStringLiteral("reimputato_n3"), Type::Amount, true, true},
                       {QStringLiteral("reimputato_oltre"), Type::Amount, true, true},
                       {QStringLiteral("mantenuto"), Type::Amount, true, true},
                       {QStringLiteral("dubbio"), Type::Integer, true},
                       {QStringLiteral("motivazione"), Type::Text, true, false, 60}};
    // The title names the sector and the year that each reimputato column stands for.
    const QString title =
        QStringLiteral("Settore %1%2 - %3 - reimputato_n1 = %4, reimputato_n2 = %5, reimputato_n3 = %6, "
                       "reimputato_oltre = %7")
            .arg(sector.code)
            .arg(sector.responsible.isEmpty() ? QString() : u' ' + sector.responsible, year.title(),
                 year.caption(Slot::FirstYear), year.caption(Slot::SecondYear), year.caption(Slot::ThirdYear),
                 year.caption(Slot::Later));
    XlsxWriter book(path);
    XlsxWriter::Sheet& sheet = book.addTable(sheetName(), title, cols, int(entries.size()), true, true);
    for (const Entry& e : entries)
        sheet.addRow(values(e));
    // The entries arrive sorted by earlier, revenues first, so rows 0 to revenues - 1 are revenues
    // and the rest are expenditures; the choice lists below are set on these two ranges.
    const int revenues = int(std::count_if(entries.cbegin(), entries.cend(),
                                           [](const Entry& e) { return e.residue.tipo.isRevenue(); }));
    const int last = int(entries.size()) - 1;
    const int cause = int(columns().indexOf(causeColumn()));
    const int doubtful = int(columns().indexOf(QStringLiteral("dubbio")));
    const auto codes = [](ResidueKind kind) {
        QStringList list;
        for (EliminationCause c : EliminationCauses::forKind(kind))
            list.append(EliminationCauses::code(c));
        return list;
    };
    // Each kind gets its own list of cause codes, because revenues and expenditures have different
    // causes of elimination.
    sheet.addChoices(cause, 0, revenues - 1, codes(ResidueKind::Revenue),
                     QStringLiteral("Per un'entrata la causa è una tra: %1.").arg(codes(ResidueKind::Revenue).join(u',')));
    sheet.addChoices(cause, revenues, last, codes(ResidueKind::Expenditure),
                     QStringLiteral("Per un'uscita la causa è una tra: %1.").arg(codes(ResidueKind::Expenditure).join(u',')));
    sheet.addChoices(doubtful, 0, revenues - 1, {QStringLiteral("0"), QStringLiteral("1")},
                     QStringLiteral("dubbio: 1 se il residuo mantenuto è di dubbia esigibilità, altrimenti 0 o vuoto."));
    // For expenditures dubbio may only be 0, since only a revenue can be doubtful.
    sheet.addChoices(doubtful, revenues, last, {QStringLiteral("0")},
                     QStringLiteral("Solo un residuo attivo (entrata) può essere di dubbia esigibilità."));
    for (const QString& name : amountColumns())
        sheet.requireNonNegative(int(columns().indexOf(name)), 0, last,
                                 QStringLiteral("Un importo è un numero non negativo con al massimo due decimali."));
    book.addText(QStringLiteral("Istruzioni"), instructions(year, sector));
    book.close();
}

} // namespace

QStringList residueColumns()
{
    return {QStringLiteral("capitolo"),        QStringLiteral("articolo"), QStringLiteral("descrizione"),
            QStringLiteral("classificazione"), QStringLiteral("piano_conti"), QStringLiteral("soggetto"),
            QStringLiteral("vincolo"),         QStringLiteral("importo")};
}

QStringList keyColumns()
{
    return {QStringLiteral("tipo"), QStringLiteral("anno"), QStringLiteral("numero"), QStringLiteral("sub")};
}

QStringList outcomeColumns()
{
    // The key columns lead the outcome columns, so read needs only the key and outcome columns;
    // the residue columns are optional.
    return keyColumns()
           + QStringList{QStringLiteral("eliminato"),     QStringLiteral("causa"),         QStringLiteral("reimputato_n1"),
                         QStringLiteral("reimputato_n2"), QStringLiteral("reimputato_n3"), QStringLiteral("reimputato_oltre"),
                         QStringLiteral("mantenuto"),     QStringLiteral("dubbio"),        QStringLiteral("motivazione")};
}

QStringList columns()
{
    return residueColumns() + outcomeColumns();
}

QString sheetName()
{
    return QStringLiteral("Residui");
}

void write(const QString& path, const ReassessmentYear& year, const Sector& sector, QList<Entry> entries)
{
    // The sort is stable, so entries that compare equal keep their given order.
    std::stable_sort(entries.begin(), entries.end(), earlier);
    // The form is chosen by extension, with case ignored: ".xlsx" writes a workbook and anything
    // else writes CSV.
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        writeXlsx(path, year, sector, entries);
    else
        writeCsv(path, entries);
}

ReadResult read(const QString& path, const ReassessmentYear& year,
                const std::function<void(qint64 done, qint64 total)>& progress)
{
    ReadResult result;
    // tipo and numero locate the header row of a sheet among its first ten rows.
    const std::unique_ptr<TableInput> input =
        TableInput::open(path, sheetName(), {QStringLiteral("tipo"), QStringLiteral("numero")});
    QStringList required = outcomeColumns();
    // sub may be absent, in which case each row's sub becomes 0; every other key and outcome
    // column must be present.
    required.removeOne(QStringLiteral("sub"));
    const ColumnLayout layout(input->header(), input->headerLine(), columns(), required, result.errors);
    // Without a required column no row is read, and only the header's errors come back.
    for (const QString& name : std::as_const(required))
        if (!layout.has(name))
            return result;
    QList<ColumnLayout::Ref> filled;
    // The nine outcome columns after the key, in the order eliminato, causa, the four reimputato,
    // mantenuto, dubbio and motivazione; the indices used below depend on this order.
    for (const QString& name : outcomeColumns().mid(keyColumns().size()))
        filled.append(layout.column(name));
    const ColumnLayout::Ref cTipo = layout.column(QStringLiteral("tipo"));
    const ColumnLayout::Ref cAnno = layout.column(QStringLiteral("anno"));
    const ColumnLayout::Ref cNumero = layout.column(QStringLiteral("numero"));
    const ColumnLayout::Ref cSub = layout.column(QStringLiteral("sub"));
    const ColumnLayout::Ref cCausa = layout.column(causeColumn());
    const ColumnLayout::Ref cDubbio = layout.column(QStringLiteral("dubbio"));
    const ColumnLayout::Ref cMotivazione = layout.column(QStringLiteral("motivazione"));
    QHash<ResidueKey, int> seen;
    TableRow row;
    int rows = 0;
    while (input->next(row)) {
        // Progress is reported once every 4096 rows, when the low twelve bits of the count are
        // zero.
        if (progress && (++rows & 0xFFF) == 0)
            progress(input->done(), input->total());
        bool any = false;
        for (const ColumnLayout::Ref& column : filled)
            any = any || !layout.text(row, column).isEmpty();
        // A row with no numero that has a cell reading Totale, case ignored, is skipped before any
        // of its values are checked.
        if (layout.text(row, cNumero).isEmpty()) {
            // The totals row of the sheet Ostrel wrote, or one a sector added.
            bool totals = false;
            for (const TableCell& c : std::as_const(row.cells))
                totals = totals || c.text.trimmed().compare(QStringLiteral("Totale"), Qt::CaseInsensitive) == 0;
            if (totals)
                continue;
        }
        // A row with no outcome value is skipped, unless the reader found it malformed, because a
        // malformed row must still be reported.
        if (!any && row.problem.isEmpty())
            continue; // not filled in: the residue stays as it is
        // Errors added from here on belong to this row; comparing the count at the end decides
        // whether the row is kept.
        const qsizetype before = result.errors.size();
        layout.checkExtras(row, result.errors);
        const auto error = [&](const QString& column, const QString& message) {
            result.errors.append({row.line, column, message});
        };
        QString why;
        Row out;
        out.line = row.line;
        const std::optional<ResidueKind> tipo = CellValues::kind(layout.cell(row, cTipo), &why);
        // A conversion that fails without giving a reason means the cell was empty.
        if (!tipo)
            error(QStringLiteral("tipo"), why.isEmpty() ? QStringLiteral("manca il valore") : why);
        const std::optional<int> anno = CellValues::year(layout.cell(row, cAnno), year.residuesYear(), &why);
        if (!anno)
            error(QStringLiteral("anno"), why.isEmpty() ? QStringLiteral("manca il valore") : why);
        const TableCell numero = layout.cell(row, cNumero);
        out.key.numero = numero.text.trimmed();
        if (out.key.numero.isEmpty())
            error(QStringLiteral("numero"), QStringLiteral("manca il valore"));
        // sub accepts 0 to 32767; a failure is reported through its reason, and sub becomes 0 when
        // no value comes back.
        const std::optional<qint64> sub = CellValues::integer(layout.cell(row, cSub), 0, 32767, &why);
        if (!why.isEmpty())
            error(QStringLiteral("sub"), why);
        out.key.sub = int(sub.value_or(0));

        Outcome& o = out.outcome;
        const auto amount = [&](const ColumnLayout::Ref& column) {
            const std::optional<Amount> a = CellValues::amount(layout.cell(row, column), &why);
            if (!why.isEmpty())
                error(column.name, why);
            return a.value_or(Amount());
        };
        // filled: eliminato, causa, the four re-imputed, mantenuto, …
        o.eliminated = amount(filled[0]);
        for (Slot slot : ReassessmentYear::kSlots)
            o.reimputed[int(slot)] = amount(filled[2 + int(slot)]);
        o.kept = amount(filled[6]);
        const QString cause = layout.text(row, cCausa);
        // The cause is checked only when tipo is known, because the valid codes depend on the
        // kind; an empty cause leaves o.cause unset.
        if (!cause.isEmpty() && tipo) {
            o.cause = EliminationCauses::fromText(*tipo, cause, &why);
            if (!o.cause)
                error(causeColumn(), why);
        }
        const std::optional<bool> doubtful = CellValues::flag(layout.cell(row, cDubbio), &why);
        if (!doubtful)
            error(QStringLiteral("dubbio"), why);
        o.doubtful = doubtful.value_or(false);
        o.motivation = layout.cell(row, cMotivazione).text.trimmed();

        // The key is complete only when tipo, anno and numero all converted, and only then is it
        // tested against the earlier rows; a duplicate is reported with the line of the first
        // occurrence, e.g. "il residuo … è già alla riga 12".
        if (tipo && anno && !out.key.numero.isEmpty()) {
            out.key.kind = *tipo;
            out.key.anno = *anno;
            const auto it = seen.constFind(out.key);
            if (it != seen.cend())
                error(QStringLiteral("numero"), QStringLiteral("il residuo %1 è già alla riga %2")
                                                    .arg(out.key.label())
                                                    .arg(*it));
            else
                seen.insert(out.key, row.line);
        }
        // Any error in this row, including those from checkExtras, keeps it out of the result, so
        // the returned rows are only well-formed ones with each key at most once.
        if (result.errors.size() == before)
            result.rows.append(out);
    }
    return result;
}

QList<LineError> check(const QList<Row>& rows, const ReassessmentYear& year,
                       const std::function<std::optional<OrdinaryResidue>(const ResidueKey&)>& residueOf)
{
    QList<LineError> errors;
    // Each row is looked up by key through residueOf. A row whose residue is missing gets one
    // error on numero and its outcome is not checked; otherwise each refusal from checkOutcome
    // becomes an error under its field's column name.
    for (const Row& row : rows) {
        const std::optional<OrdinaryResidue> residue = residueOf(row.key);
        if (!residue) {
            errors.append({row.line, QStringLiteral("numero"),
                           QStringLiteral("il residuo %1 non è nell'archivio").arg(row.key.label())});
            continue;
        }
        for (const OutcomeRefusal& r : checkOutcome(*residue, row.outcome, year))
            errors.append({row.line, outcomeFieldName(r.field), r.message});
    }
    return errors;
}

} // namespace ostrel::Worklist
