#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

namespace ostrel {

// The rows both attachments derive from their queries' columns, in one
// place: 5/1 per column ("PC" parte corrente, "CC" conto capitale) and 5/2,
// whose fund (g) is the one 5/1 determines for each column. An empty column
// counts as 0; the figures are worked out in cents, so a split that adds up
// gives exactly 0 where it should.
class AttachmentFigures {
public:
    using Columns = QHash<QString, QVariant>;
    using Figures = QList<std::pair<QString, double>>;

    // The first rows of qAll51 and qAll52.
    AttachmentFigures(const Columns& all51, const Columns& all52);

    // A column of either query or a derived row: "PC_1", "CC_e", "Punto_g".
    double value(const QString& name) const;
    // The derived rows in print order, under the names Calcoli51 and
    // Calcoli52 expose: PC_3, CC_3, ... PC_e, CC_e, PC_20, CC_20; Punto_g,
    // Punto_h, Punto_i, Punto_l, Punto_n.
    const Figures& rows51() const { return m_rows51; }
    const Figures& rows52() const { return m_rows52; }
    // (1) + (a) - (2) of a column is below zero, so its (3) was cut at zero.
    bool fundCut(const QString& part) const;

private:
    qint64 cents(const QString& name) const;
    void put(Figures& rows, const QString& name, qint64 cents);

    QHash<QString, qint64> m_cents;
    Figures m_rows51;
    Figures m_rows52;
};

} // namespace ostrel
