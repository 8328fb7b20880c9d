/*
 * Draws a reproducible audit sample of revenue and expense residues from a store, and records
 * which sampled residues an officer has checked. draw reads every residue with a positive amount
 * in a fixed order. It takes the largest half of the sample by amount, then fills the rest by a
 * draw weighted by amount from a seeded SplitMix64, so the same seed on the same data gives the
 * same sample. Each chosen residue then gets its sector's acts and its own changes, plus the ticks
 * stored in tCampione under that seed. setChecked writes those ticks, and toJson writes the sample
 * out with amounts in euros.
 */
#include "AuditSample.h"

#include "Sectors.h"

#include "core/app/ResidueKind.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace ostrel::AuditSample {

namespace {

qint64 cents(const QVariant& value)
{
    // Amounts are held in whole cents, rounded to nearest rather than truncated: 10.1 * 100 is
    // 1009.999… in double, and llround gives 1010. A null amount counts as 0.
    return value.isNull() ? 0 : std::llround(value.toDouble() * 100.0);
}

// SplitMix64: a few lines, the same numbers on every compiler and library.
class Draw {
public:
    explicit Draw(quint64 seed) : m_state(seed) {}
    // Each call advances the state by a fixed increment and mixes it, so a given seed always
    // yields the same sequence.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, bound), bound > 0, without the modulo's bias.
    quint64 below(quint64 bound)
    {
        // limit is the largest multiple of bound the generator can reach, and draws at or above it
        // are redrawn so that every remainder is equally likely. With a generator of 0..9 and
        // bound 4, limit would be 8: 8 and 9 are redrawn, and 0..7 give each remainder twice.
        const quint64 limit = ~quint64(0) - (~quint64(0) % bound);
        quint64 x;
        do
            x = next();
        while (x >= limit);
        return x % bound;
    }

private:
    quint64 m_state;
};

double euros(qint64 cents)
{
    return double(cents) / 100.0;
}

} // namespace

Sample draw(LocalStore& store, int size, quint64 seed)
{
    // A size below 1 is refused; a size above the number of residues is cut down to that number
    // further on.
    if (size < 1)
        throw EDatabaseError(QStringLiteral("Il campione deve avere almeno un residuo (indicato: %1).").arg(size));
    Sample sample;
    sample.seed = seed;
    sample.size = size;
    // The fingerprint of the residues, taken before reading, goes into the sample so that a later
    // reader can tell whether the data it was drawn from has changed.
    sample.residuesHash = Sectors::residuesHash(store);
    QList<Item> all;
    for (const ResidueKind kind : ResidueKind::both()) {
        // The fixed ORDER BY matters: the weighted draw walks rows in read order, so a different
        // order would give different picks for the same seed.
        StoreRows q = store.exec(QStringLiteral("SELECT Anno, Numero, Sub, Cap, Art, Descrizione, CodResp, Responsabile, "
                                                "ImportoBak, ResEliminato, Causa, ResAnno1, ResAnno2, ResAnno3, ResOltre, "
                                                "ResMantenuto, Motivazione FROM %1 ORDER BY Anno, Numero, Sub, Id")
                                     .arg(kind.table()));
        while (q.next()) {
            Item item;
            item.tipo = kind.isRevenue() ? QStringLiteral("E") : QStringLiteral("U");
            item.anno = q.value(0).toInt();
            item.numero = q.value(1).toString().trimmed();
            item.sub = q.value(2).toInt();
            item.cap = q.value(3).toInt();
            item.art = q.value(4).toInt();
            item.descrizione = q.value(5).toString();
            item.settore = q.value(6).toInt();
            item.responsabile = q.value(7).toString();
            item.importoCents = cents(q.value(8));
            item.eliminatoCents = cents(q.value(9));
            item.causa = q.value(10).toString();
            for (int s = 0; s < 4; ++s)
                item.reimputatoCents[s] = cents(q.value(11 + s));
            item.mantenutoCents = cents(q.value(15));
            item.motivazione = q.value(16).toString();
            // Residues with no positive amount are never sampled and are not counted in the
            // population.
            if (item.importoCents > 0)
                all.append(item);
        }
    }
    sample.population = int(all.size());
    // The largest first; on equal amounts the order read (kind, year, number).
    QList<int> order(all.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // A stable sort, so equal amounts keep the order read: the kind order of ResidueKind::both(),
    // then year, number, sub and Id.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return all[a].importoCents > all[b].importoCents; });
    const int wanted = std::min(size, int(all.size()));
    // The largest half, rounded up: a wanted of 5 takes the 3 largest and draws 2, and a wanted of
    // 1 takes the largest and draws none.
    const int largest = (wanted + 1) / 2;
    QList<bool> taken(all.size(), false);
    QList<int> chosen;
    for (int i = 0; i < largest; ++i) {
        taken[order[i]] = true;
        chosen.append(order[i]);
        all[order[i]].selezione = QStringLiteral("tra i maggiori");
    }
    Draw random(seed);
    qint64 remaining = 0;
    for (int i = 0; i < all.size(); ++i)
        if (!taken[i])
            remaining += all[i].importoCents;
    // Drawing is without replacement, weighted by amount: a point is drawn in [0, remaining) and
    // the untaken rows are walked, each covering as many cents as its amount. With untaken amounts
    // of 100 and 300 cents, points 0..99 pick the first and 100..399 the second. The point is
    // below the sum of the untaken amounts, so some row is always found. Since every amount is
    // positive, remaining reaches 0 only when no row is left.
    while (chosen.size() < wanted && remaining > 0) {
        qint64 at = qint64(random.below(quint64(remaining)));
        int pick = -1;
        for (int i = 0; i < all.size(); ++i) {
            if (taken[i])
                continue;
            if (at < all[i].importoCents) {
                pick = i;
                break;
            }
            at -= all[i].importoCents;
        }
        taken[pick] = true;
        remaining -= all[pick].importoCents;
        all[pick].selezione = QStringLiteral("estratto");
        chosen.append(pick);
    }
    // The sectors' acts, and each residue's own changes.
    QHash<int, QStringList> history;
    // Items keep the chosen order: the largest first, then the drawn ones in draw order.
    for (const int i : chosen) {
        Item item = all[i];
        // A sector's acts are read once and shared by every chosen residue of that sector.
        if (!history.contains(item.settore)) {
            QStringList lines;
            for (const Sectors::Act& act : Sectors::acts(store, item.settore)) {
                lines.append(QStringLiteral("%1: atto %2 firmato da %3").arg(act.recordedAt, act.reference(), act.user));
                if (act.reopened())
                    lines.append(QStringLiteral("%1: settore riaperto da %2 (%3)")
                                     .arg(act.reopenedAt, act.reopenedBy, act.reopenReason));
            }
            history.insert(item.settore, lines);
        }
        item.storia = history.value(item.settore);
        item.modifiche = ResidueHistory::entries(store, item.key());
        sample.items.append(item);
    }
    // Ticks are read only when the store has tCampione; in an older store every item keeps its
    // default.
    if (!store.tableColumns(QStringLiteral("tCampione")).isEmpty()) {
        QSet<QString> ticked;
        StoreRows q = store.exec(QStringLiteral("SELECT Tipo, Anno, Numero, Sub FROM tCampione WHERE Seme = ? AND "
                                                "Controllato = 1"),
                                 {QString::number(seed)});
        while (q.next())
            ticked.insert(QStringLiteral("%1/%2/%3/%4")
                              .arg(q.value(0).toString())
                              .arg(q.value(1).toInt())
                              .arg(q.value(2).toString())
                              .arg(q.value(3).toInt()));
        for (Item& item : sample.items)
            item.controllato = ticked.contains(item.key().text());
    }
    return sample;
}

ResidueHistory::Key Item::key() const
{
    // An unknown type code is read as revenue.
    return {ResidueKind::fromCode(tipo).value_or(ResidueKind::Revenue), anno, numero, sub};
}

void setChecked(LocalStore& store, quint64 seed, const Item& item, bool checked)
{
    if (store.tableColumns(QStringLiteral("tCampione")).isEmpty())
        throw EDatabaseError(QStringLiteral("L'archivio '%1' è di una versione precedente: le spunte del campione non "
                                            "possono esservi registrate.")
                                 .arg(store.displayName()));
    // The upsert keeps one row for each seed and residue: ticking again overwrites the flag, the
    // time and the officer, so the last tick wins.
    store.exec(QStringLiteral("INSERT INTO tCampione (Seme, Tipo, Anno, Numero, Sub, Controllato, Quando, Utente) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (Seme, Tipo, Anno, Numero, Sub) DO UPDATE "
                              "SET Controllato = excluded.Controllato, Quando = excluded.Quando, "
                              "Utente = excluded.Utente"),
               {QString::number(seed), item.tipo, item.anno, item.numero, item.sub, checked ? 1 : 0,
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), Sectors::officer()},
               QStringLiteral("La spunta del residuo %1 non è stata registrata").arg(item.key().text()));
}

QStringList Item::changeLines() const
{
    // One line per history entry: when, who, with which program, then that entry's changes joined
    // by commas.
    QStringList lines;
    for (const ResidueHistory::Entry& entry : modifiche) {
        QStringList changes;
        for (const ResidueHistory::Change& change : entry.changes)
            changes.append(change.text());
        lines.append(QStringLiteral("%1 %2 (%3): %4").arg(entry.when, entry.who, entry.program,
                                                          changes.join(QStringLiteral(", "))));
    }
    return lines;
}

QByteArray Sample::toJson(const ReassessmentYear& year) const
{
    QJsonArray rows;
    for (const Item& i : items) {
        QJsonArray storia;
        for (const QString& line : i.storia)
            storia.append(line);
        rows.append(QJsonObject{{"tipo", i.tipo},
                                {"anno", i.anno},
                                {"numero", i.numero},
                                {"sub", i.sub},
                                {"capitolo", i.cap},
                                {"articolo", i.art},
                                {"descrizione", i.descrizione},
                                {"settore", i.settore},
                                {"responsabile", i.responsabile},
                                {"importo", euros(i.importoCents)},
                                {"eliminato", euros(i.eliminatoCents)},
                                {"causa", i.causa},
                                {"reimputato_n1", euros(i.reimputatoCents[0])},
                                {"reimputato_n2", euros(i.reimputatoCents[1])},
                                {"reimputato_n3", euros(i.reimputatoCents[2])},
                                {"reimputato_oltre", euros(i.reimputatoCents[3])},
                                {"mantenuto", euros(i.mantenutoCents)},
                                {"motivazione", i.motivazione},
                                {"selezione", i.selezione},
                                {"storia", storia},
                                {"modifiche", ResidueHistory::json(i.modifiche)},
                                {"controllato", i.controllato}});
    }
    // The seed is written as text because a JSON reader holding numbers as doubles would lose
    // digits of seeds above 2^53.
    return QJsonDocument(QJsonObject{{"esercizio", year.residuesYear()},
                                     {"seme", QString::number(seed)},
                                     {"dimensione", size},
                                     {"residui_totali", population},
                                     {"impronta_residui", residuesHash},
                                     {"residui", rows}})
        .toJson(QJsonDocument::Indented);
}

} // namespace ostrel::AuditSample
