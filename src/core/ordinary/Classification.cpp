/*
 * Parses and describes the seven-digit harmonised classification of a residue. `parse` accepts
 * revenue as groups of 1, 4 and 2 digits and expenditure as groups of 2, 2 and 3, dotted or run
 * together. It stores the bare digits, then checks that the title exists and that no group is all
 * zeros. The accessors read fixed digit positions from that array, and the title decides the
 * budget part and whether the residue may be re-imputed. `code` and `groupCode` rebuild the dotted
 * forms; `groupCode` stops at the level by which the budget variation groups.
 */
#include "Classification.h"

#include <cstring>

namespace ostrel {

namespace {

// The titles of the harmonised chart: revenue 1-7 and 9, expenditure 1-5 and 7.
bool titleExists(ResidueKind kind, int titolo)
{
    if (kind.isRevenue())
        return (titolo >= 1 && titolo <= 7) || titolo == 9;
    return (titolo >= 1 && titolo <= 5) || titolo == 7;
}

// The hint appended to parse's refusals, showing both accepted shapes for the kind.
QString form(ResidueKind kind)
{
    return kind.isRevenue()
               ? QStringLiteral("la classificazione di un'entrata è titolo, tipologia e categoria, "
                                "scritta 3.0100.02 o 3010002")
               : QStringLiteral("la classificazione di un'uscita è missione, programma e "
                                "macroaggregato, scritta 01.03.103 o 0103103");
}

// The digits of a written code, when it has one of its two shapes: groups
// of these lengths separated by points, or all of them run together.
bool digitsOf(const QString& text, std::initializer_list<int> groups, char* out)
{
    // The expected length is the digit count, plus one point between each pair of groups when any
    // point is present. For groups {1,4,2} that is 7 characters bare or 9 dotted.
    int total = 0;
    for (int g : groups)
        total += g;
    const bool dotted = text.contains(u'.');
    if (text.size() != (dotted ? total + int(groups.size()) - 1 : total))
        return false;
    qsizetype i = 0;
    int k = 0;
    bool first = true;
    for (int g : groups) {
        // Once the text contains a point, every separator is mandatory: '30.100.02' has the right
        // length but a digit where the first point must be, so it is refused.
        if (dotted && !first) {
            if (text[i] != u'.')
                return false;
            ++i;
        }
        first = false;
        for (int j = 0; j < g; ++j, ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            // Only ASCII digits are copied. `out` must hold the sum of the group lengths, which is
            // seven for both kinds.
            out[k++] = char(c);
        }
    }
    return true;
}

} // namespace

QString budgetPartLabel(BudgetPart part)
{
    switch (part) {
    case BudgetPart::Current:
        return QStringLiteral("parte corrente");
    case BudgetPart::Capital:
        return QStringLiteral("conto capitale");
    case BudgetPart::None:
        break;
    }
    return QString();
}

bool titleNeverReimputed(ResidueKind kind, int titolo)
{
    return kind.isRevenue() ? titolo == 7 || titolo == 9 : titolo == 5 || titolo == 7;
}

Classification::Classification(ResidueKind kind, const char* digits) : m_kind(kind)
{
    // Copies exactly seven characters from the array filled by digitsOf, which carries no
    // terminator.
    std::memcpy(m_digits, digits, sizeof m_digits);
}

std::optional<Classification> Classification::parse(ResidueKind kind, const QString& written, QString* why)
{
    const auto refuse = [&](const QString& reason) -> std::optional<Classification> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const QString text = written.trimmed();
    if (text.isEmpty())
        return refuse(QStringLiteral("manca la classificazione (%1)").arg(form(kind)));
    // Seven digits for both kinds; the array is filled only when the text has one of the accepted
    // shapes.
    char d[7];
    const bool shaped = kind.isRevenue() ? digitsOf(text, {1, 4, 2}, d) : digitsOf(text, {2, 2, 3}, d);
    if (!shaped)
        return refuse(QStringLiteral("'%1' non è una classificazione valida: %2").arg(text, form(kind)));
    // The title is read from the parsed digits before it is validated, so the message can name it:
    // '8.0100.01' is refused with titolo 8.
    const Classification c(kind, d);
    const int titolo = c.titolo();
    if (!titleExists(kind, titolo))
        return refuse(QStringLiteral("'%1': il titolo %2 non esiste tra %3 (%4)")
                          .arg(text)
                          .arg(titolo)
                          .arg(kind.isRevenue() ? QStringLiteral("le entrate (titoli da 1 a 7 e 9)")
                                                : QStringLiteral("le uscite (titoli da 1 a 5 e 7)"),
                               form(kind)));
    if (kind.isRevenue()) {
        // The four digits after the title must not all be zero. number(1, 4) looks only at those
        // digits, whereas tipologia() includes the title, so '3.0000.01' is reported as tipologia
        // 30000.
        if (c.number(1, 4) == 0)
            return refuse(QStringLiteral("'%1': la tipologia %2 non esiste (le cifre dopo il titolo "
                                         "non possono essere tutte zero)")
                              .arg(text)
                              .arg(c.tipologia()));
        if (c.categoria() == 0)
            return refuse(QStringLiteral("'%1': la categoria 00 non esiste").arg(text));
    } else {
        if (c.missione() == 0)
            return refuse(QStringLiteral("'%1': la missione 00 non esiste").arg(text));
        if (c.programma() == 0)
            return refuse(QStringLiteral("'%1': il programma 00 non esiste").arg(text));
        // The macroaggregato's first digit is the title, already checked, so only its last two
        // digits are tested here. '01.03.100' is refused as macroaggregato 100.
        if (c.number(5, 2) == 0)
            return refuse(QStringLiteral("'%1': il macroaggregato %2 non esiste")
                              .arg(text)
                              .arg(c.macroaggregato()));
    }
    return c;
}

int Classification::number(int from, int count) const
{
    // Reads `count` digits from position `from` as a decimal number. For the digits 3010002, (1,
    // 4) gives 100 and (0, 5) gives 30100.
    int n = 0;
    for (int i = from; i < from + count; ++i)
        n = n * 10 + (m_digits[i] - '0');
    return n;
}

BudgetPart Classification::part() const
{
    // Revenue titles 1-3 are current and 4-6 are capital. Expenditure titles 1 and 4 are current
    // and 2 and 3 are capital. Every other title falls in None, including all those never
    // re-imputed.
    const int t = titolo();
    if (m_kind.isRevenue()) {
        if (t >= 1 && t <= 3)
            return BudgetPart::Current;
        if (t >= 4 && t <= 6)
            return BudgetPart::Capital;
        return BudgetPart::None;
    }
    if (t == 1 || t == 4)
        return BudgetPart::Current;
    if (t == 2 || t == 3)
        return BudgetPart::Capital;
    return BudgetPart::None;
}

bool Classification::neverReimputed() const
{
    return titleNeverReimputed(m_kind, titolo());
}

QString Classification::reimputationRefusal() const
{
    if (!neverReimputed())
        return QString();
    const int t = titolo();
    // Revenue 9 and expenditure 7 are the clearing accounts; the other never-re-imputed title of
    // each kind is named as treasury advances.
    const bool clearing = t == (m_kind.isRevenue() ? 9 : 7);
    return QStringLiteral("i residui del titolo %1 delle %2 (%3) non si reimputano")
        .arg(t)
        .arg(m_kind.isRevenue() ? QStringLiteral("entrate") : QStringLiteral("uscite"),
             clearing ? QStringLiteral("conto terzi e partite di giro")
                      : QStringLiteral("anticipazioni da istituto tesoriere"));
}

int Classification::missione() const
{
    return m_kind.isRevenue() ? 0 : number(0, 2);
}

int Classification::programma() const
{
    return m_kind.isRevenue() ? 0 : number(2, 2);
}

int Classification::macroaggregato() const
{
    return m_kind.isRevenue() ? 0 : number(4, 3);
}

int Classification::tipologia() const
{
    return m_kind.isRevenue() ? number(0, 5) : 0;
}

int Classification::categoria() const
{
    return m_kind.isRevenue() ? number(5, 2) : 0;
}

QString Classification::code() const
{
    const QString d = digits();
    if (m_kind.isRevenue())
        return d.left(1) + u'.' + d.mid(1, 4) + u'.' + d.mid(5, 2);
    return d.left(2) + u'.' + d.mid(2, 2) + u'.' + d.mid(4, 3);
}

QString Classification::groupCode() const
{
    // Revenue drops the categoria, so 3010002 gives '3.0100'. Expenditure keeps only the
    // macroaggregato's first digit, which is the title, so 0103103 gives '01.03.1'.
    const QString d = digits();
    if (m_kind.isRevenue())
        return d.left(1) + u'.' + d.mid(1, 4);
    return d.left(2) + u'.' + d.mid(2, 2) + u'.' + d.mid(4, 1);
}

} // namespace ostrel
