#include "ResidueCsv.h"

#include "core/ordinary/CellValues.h"
#include "core/ordinary/TableInput.h"

#include <QHash>
#include <QRegularExpression>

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
    QStringList required = columns().mid(0, 11);
    required.removeOne(QStringLiteral("sub"));
    return required;
}

namespace {

// The checks of one line, its errors gathered.
using Ref = ColumnLayout::Ref;

struct LineReader {
    const ColumnLayout& layout;
    const TableRow& row;
    QList<LineError>& errors;

    void error(const Ref& column, const QString& message) { errors.append({row.line, column.name, message}); }
    QString text(const Ref& column, int maxLength, bool required)
    {
        QString value = layout.text(row, column);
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

// A code of the chart of accounts: E or U, then up to five levels of digits.
const QRegularExpression& chartCode()
{
    static const QRegularExpression re(QStringLiteral("^([EU])(\\.\\d{1,3}){1,5}$"));
    return re;
}

bool alphanumeric(const QString& text, int length)
{
    if (text.size() != length)
        return false;
    for (QChar c : text)
        if (!(c >= u'0' && c <= u'9') && !(c >= u'A' && c <= u'Z'))
            return false;
    return true;
}

} // namespace

Result read(const QString& path, const ReassessmentYear& year, const Progress& progress)
{
    Result result;
    const std::unique_ptr<TableInput> input = TableInput::csv(path);
    const ColumnLayout layout(input->header(), input->headerLine(), columns(), requiredColumns(), result.errors);
    for (const QString& name : requiredColumns())
        if (!layout.has(name))
            return result; // every line would fail for it: the header is what to mend
    const int N = year.residuesYear();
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
    int rows = 0;
    while (input->next(row)) {
        if (progress && (++rows & 0xFFF) == 0)
            progress(input->done(), input->total());
        const qsizetype before = result.errors.size();
        layout.checkExtras(row, result.errors);
        LineReader in{layout, row, result.errors};
        ResidueRecord r;
        r.line = row.line;
        const std::optional<ResidueKind> tipo = in.value<ResidueKind>(
            cTipo, true, [](const TableCell& c, QString* why) { return CellValues::kind(c, why); });
        const std::optional<int> anno = in.value<int>(cAnno, true,
                                                      [N](const TableCell& c, QString* why) {
                                                          return CellValues::year(c, N, why);
                                                      });
        r.numero = in.text(cNumero, kMaxNumero, true);
        r.sub = int(in.integer(cSub, 0, 32767, false).value_or(0));
        r.capitolo = int(in.integer(cCapitolo, 0, 2147483647, true).value_or(0));
        r.articolo = int(in.integer(cArticolo, 0, 32767, false).value_or(0));
        r.descrizione = in.text(cDescrizione, kMaxText, false);
        const std::optional<Amount> importo = in.value<Amount>(
            cImporto, true, [](const TableCell& c, QString* why) { return CellValues::amount(c, why); });
        if (importo && importo->units() < 0)
            in.error(cImporto, QStringLiteral("un residuo non può essere negativo (%1)")
                                                     .arg(formatAmount(importo->toDouble())));
        r.importo = importo.value_or(Amount());
        r.settore = int(in.integer(cSettore, 0, 32767, true).value_or(0));
        r.responsabile = in.text(cResponsabile, kMaxText, false);
        const QString classification = layout.text(row, cClassificazione);
        if (tipo) {
            QString why;
            r.classificazione = Classification::parse(*tipo, classification, &why);
            if (!r.classificazione)
                in.error(cClassificazione, why);
        }
        r.pianoConti = in.text(cPianoConti, 30, false).toUpper();
        if (!r.pianoConti.isEmpty()) {
            const QRegularExpressionMatch m = chartCode().match(r.pianoConti);
            if (!m.hasMatch())
                in.error(cPianoConti, QStringLiteral("'%1' non è un codice del piano dei conti "
                                                                        "(si scrive come U.1.03.02.99.999)")
                                                             .arg(r.pianoConti));
            else if (tipo && m.captured(1) != tipo->code())
                in.error(cPianoConti,
                         QStringLiteral("il codice %1 è di %2, ma il residuo è %3")
                             .arg(r.pianoConti,
                                  m.captured(1) == u"E" ? QStringLiteral("un'entrata") : QStringLiteral("un'uscita"),
                                  tipo->isRevenue() ? QStringLiteral("un'entrata") : QStringLiteral("un'uscita")));
        }
        r.soggetto = in.text(cSoggetto, kMaxText, false);
        const QString vincolo = layout.text(row, cVincolo);
        if (const auto c = constraintFromCode(vincolo))
            r.vincolo = *c;
        else
            in.error(cVincolo, QStringLiteral("'%1' non è un vincolo: si scrive L (leggi), T "
                                                              "(trasferimenti), M (mutui), E (ente) o niente")
                                                     .arg(vincolo));
        r.cig = layout.text(row, cCig).toUpper();
        if (!r.cig.isEmpty() && !alphanumeric(r.cig, 10))
            in.error(cCig, QStringLiteral("'%1' non è un CIG: dieci lettere o cifre").arg(r.cig));
        r.cup = layout.text(row, cCup).toUpper();
        if (!r.cup.isEmpty() && !alphanumeric(r.cup, 15))
            in.error(cCup, QStringLiteral("'%1' non è un CUP: quindici lettere o cifre").arg(r.cup));

        if (tipo && anno && !r.numero.isEmpty()) {
            r.tipo = *tipo;
            r.anno = *anno;
            const auto it = seen.constFind(r.key());
            if (it != seen.cend())
                in.error(cNumero, QStringLiteral("il residuo %1 è già alla riga %2")
                                                       .arg(r.key().label())
                                                       .arg(*it));
            else
                seen.insert(r.key(), row.line);
        }
        if (result.errors.size() == before)
            result.records.append(std::move(r));
    }
    return result;
}

} // namespace ostrel::ResidueCsv
