#pragma once

#include <QString>

#include <array>
#include <optional>

namespace ostrel {

// Revenue (accertamenti) or expenditure (impegni): the two kinds of residue,
// each with its table, its queries, its files and the codes the accounting
// products give it.
class ResidueKind {
public:
    static const ResidueKind Revenue;
    static const ResidueKind Expenditure;
    // Revenues first, the order of every run over both tables.
    static std::array<ResidueKind, 2> both();
    // "E" or "U", the codes of the text export and of the listing's choice.
    static std::optional<ResidueKind> fromCode(const QString& code);

    bool isRevenue() const { return m_revenue; }
    bool isExpenditure() const { return !m_revenue; }

    // The store's table: "tEntrate", "tUscite".
    QString table() const;
    // The tab's caption and progress label: "Entrate", "Uscite".
    QString label() const;
    // The main window's query: "qEntrate", "qUscite".
    QString query() const;
    // The database export's query: "qEntrateM", "qUsciteM".
    QString exportQuery() const;
    // The detail listing's query and its report data set.
    QString detailQuery() const;
    QString detailDataSet() const;
    // In the work folder: the import file and the text export's file.
    QString importFileName() const;
    QString exportFileName() const;
    // "E", "U": the text export's code.
    QString code() const;
    // "E", "S": the kind (APP) of a chapter in the accounting database.
    QString accountingCode() const;

    friend bool operator==(ResidueKind, ResidueKind) = default;

private:
    constexpr explicit ResidueKind(bool revenue) : m_revenue(revenue) {}

    bool m_revenue;
};

inline constexpr ResidueKind ResidueKind::Revenue{true};
inline constexpr ResidueKind ResidueKind::Expenditure{false};

} // namespace ostrel
