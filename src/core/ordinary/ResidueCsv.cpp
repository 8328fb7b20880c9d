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
struct LineReader {
    const ColumnLayout& layout;
    const TableRow& row;
    QList<LineError>& errors;

    void error(const QString& column, const QString& message) { errors.append({row.line, column, message}); }
    QString text(const QString& column, int maxLength, bool required)
    {
        QString value = layout.text(row, column);
        if (required && value.isEmpty())
            error(column, QStringLiteral("manca il valore"));
        else if (value.size() > maxLength)
            error(column, QStringLiteral("il testo ha %1 caratteri, al massimo %2").arg(value.size()).arg(maxLength));
        return value;
    }
    template <typename T, typename Convert>
    std::optional<T> value(const QString& column, bool required, Convert convert)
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
    std::optional<qint64> integer(const QString& column, qint64 min, qint64 max, bool required)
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

Result read(const QString& path, const ReassessmentYear& year)
{
    Result result;
    const std::unique_ptr<TableInput> input = TableInput::csv(path);
    const ColumnLayout layout(input->header(), input->headerLine(), columns(), requiredColumns(), result.errors);
    for (const QString& name : requiredColumns())
        if (!layout.has(name))
            return result; // every line would fail for it: the header is what to mend
    const int N = year.residuesYear();
    QHash<ResidueKey, int> seen;
    TableRow row;
    while (input->next(row)) {
        const qsizetype before = result.errors.size();
        layout.checkExtras(row, result.errors);
        LineReader in{layout, row, result.errors};
        ResidueRecord r;
        r.line = row.line;
        const std::optional<ResidueKind> tipo = in.value<ResidueKind>(
            QStringLiteral("tipo"), true, [](const TableCell& c, QString* why) { return CellValues::kind(c, why); });
        const std::optional<int> anno = in.value<int>(QStringLiteral("anno"), true,
                                                      [N](const TableCell& c, QString* why) {
                                                          return CellValues::year(c, N, why);
                                                      });
        r.numero = in.text(QStringLiteral("numero"), kMaxNumero, true);
        r.sub = int(in.integer(QStringLiteral("sub"), 0, 32767, false).value_or(0));
        r.capitolo = int(in.integer(QStringLiteral("capitolo"), 0, 2147483647, true).value_or(0));
        r.articolo = int(in.integer(QStringLiteral("articolo"), 0, 32767, false).value_or(0));
        r.descrizione = in.text(QStringLiteral("descrizione"), kMaxText, false);
        const std::optional<Amount> importo = in.value<Amount>(
            QStringLiteral("importo"), true, [](const TableCell& c, QString* why) { return CellValues::amount(c, why); });
        if (importo && importo->units() < 0)
            in.error(QStringLiteral("importo"), QStringLiteral("un residuo non può essere negativo (%1)")
                                                     .arg(formatAmount(importo->toDouble())));
        r.importo = importo.value_or(Amount());
        r.settore = int(in.integer(QStringLiteral("settore"), 0, 32767, true).value_or(0));
        r.responsabile = in.text(QStringLiteral("responsabile"), kMaxText, false);
        const QString classification = layout.text(row, QStringLiteral("classificazione"));
        if (tipo) {
            QString why;
            r.classificazione = Classification::parse(*tipo, classification, &why);
            if (!r.classificazione)
                in.error(QStringLiteral("classificazione"), why);
        }
        r.pianoConti = in.text(QStringLiteral("piano_conti"), 30, false).toUpper();
        if (!r.pianoConti.isEmpty()) {
            const QRegularExpressionMatch m = chartCode().match(r.pianoConti);
            if (!m.hasMatch())
                in.error(QStringLiteral("piano_conti"), QStringLiteral("'%1' non è un codice del piano dei conti "
                                                                        "(si scrive come U.1.03.02.99.999)")
                                                             .arg(r.pianoConti));
            else if (tipo && m.captured(1) != tipo->code())
                in.error(QStringLiteral("piano_conti"),
                         QStringLiteral("il codice %1 è di %2, ma il residuo è %3")
                             .arg(r.pianoConti,
                                  m.captured(1) == u"E" ? QStringLiteral("un'entrata") : QStringLiteral("un'uscita"),
                                  tipo->isRevenue() ? QStringLiteral("un'entrata") : QStringLiteral("un'uscita")));
        }
        r.soggetto = in.text(QStringLiteral("soggetto"), kMaxText, false);
        const QString vincolo = layout.text(row, QStringLiteral("vincolo"));
        if (const auto c = constraintFromCode(vincolo))
            r.vincolo = *c;
        else
            in.error(QStringLiteral("vincolo"), QStringLiteral("'%1' non è un vincolo: si scrive L (leggi), T "
                                                              "(trasferimenti), M (mutui), E (ente) o niente")
                                                     .arg(vincolo));
        r.cig = layout.text(row, QStringLiteral("cig")).toUpper();
        if (!r.cig.isEmpty() && !alphanumeric(r.cig, 10))
            in.error(QStringLiteral("cig"), QStringLiteral("'%1' non è un CIG: dieci lettere o cifre").arg(r.cig));
        r.cup = layout.text(row, QStringLiteral("cup")).toUpper();
        if (!r.cup.isEmpty() && !alphanumeric(r.cup, 15))
            in.error(QStringLiteral("cup"), QStringLiteral("'%1' non è un CUP: quindici lettere o cifre").arg(r.cup));

        if (tipo && anno && !r.numero.isEmpty()) {
            r.tipo = *tipo;
            r.anno = *anno;
            const auto it = seen.constFind(r.key());
            if (it != seen.cend())
                in.error(QStringLiteral("numero"), QStringLiteral("il residuo %1 è già alla riga %2")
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
