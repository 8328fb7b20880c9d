/*
 * Maps each of the two residue kinds to its fixed names and codes: every accessor picks between a
 * revenue literal and an expenditure literal by the one flag. Only the two constants exist, so
 * fromCode scans both and gives nothing for any other text.
 */
#include "ResidueKind.h"

namespace ostrel {

namespace {

QString pick(bool revenue, const char* forRevenue, const char* forExpenditure)
{
    return QString::fromLatin1(revenue ? forRevenue : forExpenditure);
}

} // namespace

std::array<ResidueKind, 2> ResidueKind::both()
{
    return {Revenue, Expenditure};
}

// The comparison is exact and case-sensitive: "e", or the accounting code "S", gives no kind.
std::optional<ResidueKind> ResidueKind::fromCode(const QString& code)
{
    for (const ResidueKind kind : both())
        if (code == kind.code())
            return kind;
    return std::nullopt;
}

QString ResidueKind::table() const
{
    return pick(m_revenue, "tEntrate", "tUscite");
}

QString ResidueKind::label() const
{
    return pick(m_revenue, "Entrate", "Uscite");
}

QString ResidueKind::query() const
{
    return pick(m_revenue, "qEntrate", "qUscite");
}

QString ResidueKind::exportQuery() const
{
    return pick(m_revenue, "qEntrateM", "qUsciteM");
}

QString ResidueKind::detailQuery() const
{
    return pick(m_revenue, "qDettaglioE", "qDettaglioU");
}

QString ResidueKind::detailDataSet() const
{
    return pick(m_revenue, "frxDBDettaglioE", "frxDBDettaglioU");
}

QString ResidueKind::importFileName() const
{
    return pick(m_revenue, "97RIAE14.TXT", "97RIAU14.TXT");
}

QString ResidueKind::exportFileName() const
{
    return pick(m_revenue, "entrate.txt", "uscite.txt");
}

QString ResidueKind::code() const
{
    return pick(m_revenue, "E", "U");
}

// Differs from code() for expenditure only ("S" here, "U" there), so fromCode cannot read this
// value back.
QString ResidueKind::accountingCode() const
{
    return pick(m_revenue, "E", "S");
}

} // namespace ostrel
