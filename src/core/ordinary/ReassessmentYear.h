#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ostrel {

// Which reassessment a store holds: the extraordinary one of the residues at
// 31/12/2014 (done once, at 1/1/2015), or the ordinary one of the residues
// at 31/12/N that every authority does each year, N from 2015 to 2099.
// Either way the residues are those open at the end of `residuesYear()` and
// re-imputation goes to the three years after it and later ones.
class ReassessmentYear {
public:
    enum class Kind { Extraordinary, Ordinary };
    // The four columns a quota can be re-imputed to.
    enum class Slot { FirstYear, SecondYear, ThirdYear, Later };
    static constexpr Slot kSlots[] = {Slot::FirstYear, Slot::SecondYear, Slot::ThirdYear, Slot::Later};

    static constexpr int kFirstOrdinaryYear = 2015;
    static constexpr int kLastOrdinaryYear = 2099;

    // The extraordinary reassessment, as every store made before the yearly
    // one existed.
    static ReassessmentYear extraordinary();
    // The ordinary reassessment of year N; nullopt outside 2015..2099.
    static std::optional<ReassessmentYear> ordinary(int year);
    // Why a year is refused ("l'esercizio deve essere tra 2015 e 2099: …"),
    // empty when ordinary(year) accepts it.
    static QString yearRefusal(int year);

    Kind kind() const { return m_kind; }
    bool isOrdinary() const { return m_kind == Kind::Ordinary; }
    // N: the year whose residues at 31/12 are reviewed (2014 for the
    // extraordinary reassessment).
    int residuesYear() const { return m_year; }
    // The year a slot stands for: N+1, N+2, N+3; for Later, the first year
    // after N+3.
    int yearOf(Slot slot) const;

    // "2016", "2017", "2018" and "oltre il 2018" for N = 2015.
    QString caption(Slot slot) const;
    QStringList captions() const;
    // The caption of the main window and of reports: "Riaccertamento
    // ordinario dei residui al 31/12/2024", "Riaccertamento straordinario
    // dei residui al 31/12/2014".
    QString title() const;

    friend bool operator==(const ReassessmentYear&, const ReassessmentYear&) = default;

private:
    constexpr ReassessmentYear(Kind kind, int year) : m_kind(kind), m_year(year) {}

    Kind m_kind;
    int m_year;
};

} // namespace ostrel
