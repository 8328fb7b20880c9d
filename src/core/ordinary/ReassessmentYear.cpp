/*
 * Builds the two kinds of reassessment: the fixed extraordinary one of 2014, and ordinary ones
 * within 2015..2099. Also maps the four re-imputation slots to years and captions.
 */
#include "ReassessmentYear.h"

namespace ostrel {

ReassessmentYear ReassessmentYear::extraordinary()
{
    return ReassessmentYear(Kind::Extraordinary, 2014);
}

std::optional<ReassessmentYear> ReassessmentYear::ordinary(int year)
{
    // Uses yearRefusal, so the two never disagree on the bounds.
    if (!yearRefusal(year).isEmpty())
        return std::nullopt;
    return ReassessmentYear(Kind::Ordinary, year);
}

QString ReassessmentYear::yearRefusal(int year)
{
    if (year >= kFirstOrdinaryYear && year <= kLastOrdinaryYear)
        return QString();
    return QStringLiteral("l'esercizio del riaccertamento ordinario deve essere un anno tra %1 e %2, "
                          "non %3")
        .arg(kFirstOrdinaryYear)
        .arg(kLastOrdinaryYear)
        .arg(year);
}

int ReassessmentYear::yearOf(Slot slot) const
{
    switch (slot) {
    case Slot::FirstYear:
        return m_year + 1;
    case Slot::SecondYear:
        return m_year + 2;
    case Slot::ThirdYear:
        return m_year + 3;
    case Slot::Later:
        break;
    }
    // Later falls through to N+4, the first year after N+3: for N = 2024 the slots give 2025,
    // 2026, 2027 and 2028.
    return m_year + 4;
}

QString ReassessmentYear::caption(Slot slot) const
{
    // Captioned by N+3, not by yearOf: "oltre il 2027" for N = 2024.
    if (slot == Slot::Later)
        return QStringLiteral("oltre il %1").arg(m_year + 3);
    return QString::number(yearOf(slot));
}

QStringList ReassessmentYear::captions() const
{
    QStringList list;
    for (Slot slot : kSlots)
        list.append(caption(slot));
    return list;
}

QString ReassessmentYear::title() const
{
    return QStringLiteral("Riaccertamento %1 dei residui al 31/12/%2")
        .arg(isOrdinary() ? QStringLiteral("ordinario") : QStringLiteral("straordinario"))
        .arg(m_year);
}

} // namespace ostrel
