/*
 * Reads a CSV of residues into ResidueRecords and checks every column of every line. The errors of
 * all lines are gathered in one list, while Reader::next returns only the lines that have none.
 * Columns are looked up by name once per file, and a hash of keys catches a residue given twice.
 * read drains a Reader and reports progress every 4096 lines.
 */
#include "ResidueCsv.h"

#include "core/ordinary/CellValues.h"
#include "core/ordinary/TableInput.h"

#include <QHash>

namespace ostrel::ResidueCsv {

QStringList columns()
{
    return {QStringLiteral("tipo"),        QStringLiteral("anno"),         QStringLiteral("numero"),
            QStringLiteral("sub"),         QStringLiteral("capitolo"),     QStringLiteral("articolo"),
            QStringLiteral("descrizione"), QStringLiteral("importo"),      QStringLiteral("settore"),
            QStringLiteral("responsabile"), QStringLiteral("classificazione"), QStringLiteral("piano_conti"),
            QStringLiteral("soggetto"),    QStringLiteral("vincolo"),      QStringLiteral("cig"),
            QStringLiteral("cup")};
}

QStringList requiredColumns()
{
    // The first eleven columns, tipo through classificazione, less sub: ten in all. A column must
    // be in the header even where next accepts an empty value in it, as for articolo, descrizione
    // and responsabile.
    QStringList required = columns().mid(0, 11);
    required.removeOne(QStringLiteral("sub"));
    return required;
}

namespace {

// The checks of one line, its errors gathered.
using Ref = ColumnLayout::Ref;

// Each failed check appends an error with the line and the column, and the reading goes on, so one
// pass reports every error of the line.
struct LineReader {
    const ColumnLayout& layout;
    const TableRow& row;
    QList<LineError>& errors;

    void error(const Ref& column, const QString& message) { errors.append({row.line, column.name, message}); }
    QString text(const Ref& column, int maxLength, bool required)
    {
        QString value = layout.text(row, column);
        // An over-long text is reported but still returned. An empty one is an error only when
        // required.
        if (required && value.isEmpty())
            error(column, QStringLiteral("manca il valore"));
        else if (value.size() > maxLength)
            error(column, QStringLiteral("il testo ha %1 caratteri, al massimo %2").arg(value.size()).arg(maxLength));
        return value;
    }
    template <typename T, typename Convert>
    std::optional<T> value(const Ref& column, bool required, Convert convert)
    {
        QString why;
        const TableCell cell = layout.cell(row, column);
        // The converter's own reason wins over "manca il valore". An empty result with no reason
        // is an error only when the column is required.
        const std::optional<T> v = convert(cell, &why);
        if (!why.isEmpty())
            error(column, why);
        else if (!v && required)
            error(column, QStringLiteral("manca il valore"));
        return v;
    }
    std::optional<qint64> integer(const Ref& column, qint64 min, qint64 max, bool required)
    {
        return value<qint64>(column, required, [&](const TableCell& c, QString* why) {
            return CellValues::integer(c, min, max, why);
        });
    }
};

// A code of the chart of accounts: E or U, then one to five levels of one
// to three digits; its letter, or nothing. Read by hand: the file is read on
// a thread of its own, where a regular expression's code compiled at first
// use crashed the Windows build.
std::optional<QChar> chartCodeKind(const QString& code)
{
    if (code.isEmpty() || (code[0] != u'E' && code[0] != u'U'))
        return std::nullopt;
    int levels = 0;
    // Traced: "U.1.03.02.99.999" gives five levels and 'U'. "E" alone gives zero levels, "E." an
    // empty level and "E.1234" four digits, so each yields nothing. The level count grows in the
    // loop's increment.
    for (qsizetype i = 1; i < code.size(); ++levels) {
        if (code[i++] != u'.')
            return std::nullopt;
        const qsizetype from = i;
        while (i < code.size() && code[i] >= u'0' && code[i] <= u'9')
            ++i;
        if (i == from || i - from > 3)
            return std::nullopt;
    }
    if (levels < 1 || levels > 5)
        return std::nullopt;
    return code[0];
}

bool alphanumeric(const QString& text, int length)
{
    // Exact length, and only ASCII digits and capital letters; callers upper-case the text first.
    if (text.size() != length)
        return false;
    for (QChar c : text)
        if (!(c >= u'0' && c <= u'9') && !(c >= u'A' && c <= u'Z'))
            return false;
    return true;
}

} // namespace

// Member order matters: `input` and `errors` are declared before `layout`, which the constructor
// builds from them. The Refs are declared after `layout` and are initialised from it.
struct Reader::State {
    State(const QString& path, const ReassessmentYear& year)
        : input(TableInput::csv(path)),
          layout(input->header(), input->headerLine(), columns(), requiredColumns(), errors),
          N(year.residuesYear())
    {
        // One missing required column makes `complete` false, and next then reads no line at all.
        for (const QString& name : requiredColumns())
            complete = complete && layout.has(name);
        // Grown once: a residue takes over a hundred bytes of the file.
        seen.reserve(qsizetype(std::min<qint64>(input->total() / 100, 1 << 22)));
    }

    std::unique_ptr<TableInput> input;
    QList<LineError> errors;
    ColumnLayout layout;
    int N;
    // Every line would fail for a column missing: the header is what to mend.
    bool complete = true;
    // Found once: a lookup by name for every value would cost a third of the time.
    const Ref cTipo = layout.column(QStringLiteral("tipo"));
    const Ref cAnno = layout.column(QStringLiteral("anno"));
    const Ref cNumero = layout.column(QStringLiteral("numero"));
    const Ref cSub = layout.column(QStringLiteral("sub"));
    const Ref cCapitolo = layout.column(QStringLiteral("capitolo"));
    const Ref cArticolo = layout.column(QStringLiteral("articolo"));
    const Ref cDescrizione = layout.column(QStringLiteral("descrizione"));
    const Ref cImporto = layout.column(QStringLiteral("importo"));
    const Ref cSettore = layout.column(QStringLiteral("settore"));
    const Ref cResponsabile = layout.column(QStringLiteral("responsabile"));
    const Ref cClassificazione = layout.column(QStringLiteral("classificazione"));
    const Ref cPianoConti = layout.column(QStringLiteral("piano_conti"));
    const Ref cSoggetto = layout.column(QStringLiteral("soggetto"));
    const Ref cVincolo = layout.column(QStringLiteral("vincolo"));
    const Ref cCig = layout.column(QStringLiteral("cig"));
    const Ref cCup = layout.column(QStringLiteral("cup"));
    QHash<ResidueKey, int> seen;
    TableRow row;
};

Reader::Reader(const QString& path, const ReassessmentYear& year) : d(std::make_unique<State>(path, year)) {}

Reader::~Reader() = default;

const QList<LineError>& Reader::errors() const
{
    return d->errors;
}

qint64 Reader::done() const
{
    return d->input->done();
}

qint64 Reader::total() const
{
    return d->input->total();
}

bool Reader::next(ResidueRecord& r)
{
    State& s = *d;
    // `row` refers to s.row, which each input->next refills in place.
    if (!s.complete)
        return false;
    const ColumnLayout& layout = s.layout;
    const TableRow& row = s.row;
    const int N = s.N;
    while (s.input->next(s.row)) {
        // A line is returned only if it added no error; otherwise the loop skips it and reads on.
        const qsizetype before = s.errors.size();
        layout.checkExtras(row, s.errors);
        LineReader in{layout, row, s.errors};
        // Cleared per line so no value of an earlier line is left over.
        r = ResidueRecord();
        r.line = row.line;
        const std::optional<ResidueKind> tipo = in.value<ResidueKind>(
            s.cTipo, true, [](const TableCell& c, QString* why) { return CellValues::kind(c, why); });
        const std::optional<int> anno = in.value<int>(s.cAnno, true,
                                                      [N](const TableCell& c, QString* why) {
                                                          return CellValues::year(c, N, why);
                                                      });
        r.numero = in.text(s.cNumero, kMaxNumero, true);
        // The bounds are those of a 16-bit integer and, for capitolo, of a 32-bit int, so the
        // casts to int keep the value. A missing optional value becomes 0.
        r.sub = int(in.integer(s.cSub, 0, 32767, false).value_or(0));
        r.capitolo = int(in.integer(s.cCapitolo, 0, 2147483647, true).value_or(0));
        r.articolo = int(in.integer(s.cArticolo, 0, 32767, false).value_or(0));
        r.descrizione = in.text(s.cDescrizione, kMaxText, false);
        const std::optional<Amount> importo = in.value<Amount>(
            s.cImporto, true, [](const TableCell& c, QString* why) { return CellValues::amount(c, why); });
        // A negative amount is an error, though its value is still stored in the record.
        if (importo && importo->units() < 0)
            in.error(s.cImporto, QStringLiteral("un residuo non può essere negativo (%1)")
                                     .arg(formatAmount(importo->toDouble())));
        r.importo = importo.value_or(Amount());
        r.settore = int(in.integer(s.cSettore, 0, 32767, true).value_or(0));
        r.responsabile = in.text(s.cResponsabile, kMaxText, false);
        const QString classification = layout.text(row, s.cClassificazione);
        // The classification is parsed only when the kind is known, since the parse needs it; with
        // a bad tipo only that error stands.
        if (tipo) {
            QString why;
            r.classificazione = Classification::parse(*tipo, classification, &why);
            if (!r.classificazione)
                in.error(s.cClassificazione, why);
        }
        // Checked for length before it is upper-cased, so "u.1.03" is accepted as "U.1.03".
        r.pianoConti = in.text(s.cPianoConti, 30, false).toUpper();
        if (!r.pianoConti.isEmpty()) {
            const std::optional<QChar> kind = chartCodeKind(r.pianoConti);
            if (!kind)
                in.error(s.cPianoConti, QStringLiteral("'%1' non è un codice del piano dei conti "
                                                       "(si scrive come U.1.03.02.99.999)")
                                            .arg(r.pianoConti));
            else if (tipo && QString(*kind) != tipo->code())
                in.error(s.cPianoConti,
                         QStringLiteral("il codice %1 è di %2, ma il residuo è %3")
                             .arg(r.pianoConti,
                                  *kind == u'E' ? QStringLiteral("un'entrata") : QStringLiteral("un'uscita"),
                                  tipo->isRevenue() ? QStringLiteral("un'entrata") : QStringLiteral("un'uscita")));
        }
        r.soggetto = in.text(s.cSoggetto, kMaxText, false);
        const QString vincolo = layout.text(row, s.cVincolo);
        if (const auto c = constraintFromCode(vincolo))
            r.vincolo = *c;
        else
            in.error(s.cVincolo, QStringLiteral("'%1' non è un vincolo: si scrive L (leggi), T "
                                                "(trasferimenti), M (mutui), E (ente) o niente")
                                     .arg(vincolo));
        r.cig = layout.text(row, s.cCig).toUpper();
        // Upper-cased before the check, so lower-case letters pass; an empty value is accepted.
        if (!r.cig.isEmpty() && !alphanumeric(r.cig, 10))
            in.error(s.cCig, QStringLiteral("'%1' non è un CIG: dieci lettere o cifre").arg(r.cig));
        r.cup = layout.text(row, s.cCup).toUpper();
        if (!r.cup.isEmpty() && !alphanumeric(r.cup, 15))
            in.error(s.cCup, QStringLiteral("'%1' non è un CUP: quindici lettere o cifre").arg(r.cup));

        // Checked only when the parts of the key are valid. `seen` keeps the first line of each
        // key whatever its other errors, and a later line with that key is refused and points to
        // it.
        if (tipo && anno && !r.numero.isEmpty()) {
            r.tipo = *tipo;
            r.anno = *anno;
            const auto it = s.seen.constFind(r.key());
            if (it != s.seen.cend())
                in.error(s.cNumero, QStringLiteral("il residuo %1 è già alla riga %2")
                                        .arg(r.key().label())
                                        .arg(*it));
            else
                s.seen.insert(r.key(), row.line);
        }
        if (s.errors.size() == before)
            return true;
    }
    return false;
}

Result read(const QString& path, const ReassessmentYear& year, const Progress& progress)
{
    Result result;
    Reader reader(path, year);
    ResidueRecord record;
    int rows = 0;
    while (reader.next(record)) {
        // The mask 0xFFF makes progress fire once every 4096 records.
        if (progress && (++rows & 0xFFF) == 0)
            progress(reader.done(), reader.total());
        result.records.append(std::move(record));
    }
    // Copied after the last line, so these are the errors of every line, beside the records of the
    // clean ones.
    result.errors = reader.errors();
    return result;
}

} // namespace ostrel::ResidueCsv
