/*
 * Turns the two queries' columns into integer cents and derives from them the rows of attachments
 * 5/1 and 5/2, keeping every input and derived row in one map from name to cents. The 5/1 rows are
 * worked out once for PC and once for CC and stored under prefixed names. The 5/2 rows come after
 * them, because g reads PC_3 and CC_3 from that map. value and fundCut read the map back, with 0
 * for any name it lacks.
 */
#include "AttachmentFigures.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

const QString kParts[] = {QStringLiteral("PC"), QStringLiteral("CC")};

} // namespace

AttachmentFigures::AttachmentFigures(const Columns& all51, const Columns& all52)
{
    for (const Columns* columns : {&all51, &all52})
        for (auto it = columns->begin(); it != columns->end(); ++it)
            if (!it.value().isNull())
                m_cents.insert(it.key(), std::llround(it.value().toDouble() * 100.0));

    Figures pc;
    Figures cc;
    for (const QString& part : kParts) {
        auto in = [&](const char* row) { return cents(part + u'_' + QLatin1String(row)); };
        // (3) is cut at zero: with (1) at 1000.00, (a) at 0 and (2) at 1500.00 the sum is −500.00,
        // so (3) is 0, which fundCut reports.
        const qint64 r3 = std::max<qint64>(0, in("1") + in("a") - in("2"));
        const qint64 r6 = in("4") + in("b") - in("5");
        const qint64 r7 = r3 - r6;
        const qint64 r8 = r7;
        const qint64 r11 = in("9") + in("c") - in("10");
        const qint64 r12 = r8 - r11;
        const qint64 r13 = r12;
        const qint64 r16 = in("14") + in("d") - in("15");
        const qint64 r17 = r13 - r16;
        // qAll51 has no later years for the gare: what (a) holds beyond (b), (c), (d).
        const qint64 e = in("a") - in("b") - in("c") - in("d");
        const qint64 r20 = r17 - in("UU_Oltre") - e + in("EE_Oltre");
        const std::pair<const char*, qint64> rows[] = {
            {"3", r3},   {"6", r6},   {"7", r7},   {"8", r8}, {"11", r11}, {"12", r12},
            {"13", r13}, {"16", r16}, {"17", r17}, {"e", e},  {"20", r20}};
        for (const auto& [row, value] : rows)
            put(part == u"PC" ? pc : cc, part + u'_' + QLatin1String(row), value);
    }
    // Both parts add the same eleven rows in the same order, so pairing by index interleaves them
    // as PC_3, CC_3, PC_6, CC_6 and so on.
    for (qsizetype i = 0; i < pc.size(); ++i)
        m_rows51 << pc[i] << cc[i];

    auto in = [&](const char* name) { return cents(QLatin1String(name)); };
    // The fund determined for each column apart, each when positive.
    const qint64 g = cents("PC_3") + cents("CC_3");
    const qint64 h = in("Punto_a") - in("Punto_b") + in("Punto_c") - in("Punto_d") + in("Punto_e")
                     + in("Punto_f") - g;
    const qint64 i = in("FondoCredito") + in("FondoAl");
    const qint64 l = in("VincoloLeggi") + in("VincoloTrasf") + in("VincoloMutui") + in("VincoloEnte")
                     + in("VincoloAltro");
    const qint64 n = h - i - l - in("Punto_m");
    put(m_rows52, "Punto_g", g);
    put(m_rows52, "Punto_h", h);
    put(m_rows52, "Punto_i", i);
    put(m_rows52, "Punto_l", l);
    put(m_rows52, "Punto_n", n);
}

qint64 AttachmentFigures::cents(const QString& name) const
{
    return m_cents.value(name, 0);
}

// The row also goes into the map, so later rows and value() can read it by name.
void AttachmentFigures::put(Figures& rows, const QString& name, qint64 value)
{
    m_cents.insert(name, value);
    rows.append({name, double(value) / 100.0});
}

double AttachmentFigures::value(const QString& name) const
{
    return double(cents(name)) / 100.0;
}

bool AttachmentFigures::fundCut(const QString& part) const
{
    return cents(part + "_1") + cents(part + "_a") - cents(part + "_2") < 0;
}

} // namespace ostrel
