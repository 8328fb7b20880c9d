/*
 * Reads a residue's change history from the store's tStoria table, where each row keeps the
 * columns as they were and as they became in two JSON objects, and turns their differences into
 * Change lists. A residue is found by its Key (kind, year, number, sub), not by its Id, and keyOf
 * maps an Id to that Key. Entries come newest first and can be rendered as Italian text or as
 * JSON. latestAuthor and nameAuthorOfConflicts put the newest entry's author into a data set's
 * conflict refusals. Without a tStoria table, every read returns nothing.
 */
#include "ResidueHistory.h"

#include "core/platform/DataSet.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

namespace ostrel::ResidueHistory {

namespace {

// Columns shown as sì/no: any nonzero value reads as "sì".
const QStringList kFlags = {QStringLiteral("Dubbio"), QStringLiteral("Gara"), QStringLiteral("FlCop1"),
                            QStringLiteral("FlCop2"), QStringLiteral("FlCop3"), QStringLiteral("FlCopOltre")};

// Only these columns are compared, in this order; a column outside the list is never reported,
// even when the JSON holds it.
const QStringList kOrder = {
    QStringLiteral("ImportoBak"), QStringLiteral("AvLibero"),   QStringLiteral("AvAccantonato"),
    QStringLiteral("AvVincolato"), QStringLiteral("AvDestinato"), QStringLiteral("ResEliminato"),
    QStringLiteral("ResAnno1"),   QStringLiteral("ResAnno2"),    QStringLiteral("ResAnno3"),
    QStringLiteral("ResOltre"),   QStringLiteral("ResMantenuto"), QStringLiteral("Gara"),
    QStringLiteral("FlCop1"),     QStringLiteral("FlCop2"),      QStringLiteral("FlCop3"),
    QStringLiteral("FlCopOltre"), QStringLiteral("Causale1"),    QStringLiteral("Causale2"),
    QStringLiteral("Causale3"),   QStringLiteral("Causa"),       QStringLiteral("Motivazione"),
    QStringLiteral("Dubbio")};

bool isText(const QString& column)
{
    // Causale1, Causale2, Causale3 and Causa all begin with "Causa".
    return column.startsWith(QStringLiteral("Causa")) || column == u"Motivazione";
}

QString valueText(const QString& column, const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("vuoto");
    if (kFlags.contains(column))
        return value.toDouble() != 0 ? QStringLiteral("sì") : QStringLiteral("no");
    if (isText(column))
        return u'"' + value.toString() + u'"';
    static const QLocale italian(QLocale::Italian, QLocale::Italy);
    // Every other column is an amount in Italian form: 1000 gives "1.000,00" and 0.5 gives "0,50".
    return italian.toString(value.toDouble(), 'f', 2);
}

// What the officer knows the column by.
QString label(const QString& column)
{
    return column == u"ImportoBak" ? QStringLiteral("Importo") : column;
}

QVariant jsonValue(const QJsonValue& value)
{
    // A JSON null and a missing key both become a null QVariant, so a column that is absent on one
    // side and null on the other counts as unchanged.
    return value.isNull() || value.isUndefined() ? QVariant() : value.toVariant();
}

QList<Entry> read(LocalStore& store, const Key& key, bool newestOnly)
{
    QList<Entry> result;
    if (!isKept(store))
        return result;
    // Ordered by descending Id, so the newest row comes first, and LIMIT 1 keeps only that row
    // when newestOnly is set.
    StoreRows q = store.exec(
        QStringLiteral("SELECT Id, Quando, Utente, Programma, Prima, Dopo FROM tStoria "
                       "WHERE Tipo = ? AND Anno = ? AND Numero = ? AND Sub = ? ORDER BY Id DESC%1")
            .arg(newestOnly ? QStringLiteral(" LIMIT 1") : QString()),
        {key.kind.code(), key.year, key.number, key.sub},
        QStringLiteral("Impossibile leggere la storia del residuo %1").arg(key.text()));
    while (q.next()) {
        Entry entry;
        entry.id = q.value(0).toLongLong();
        entry.when = q.value(1).toString();
        entry.who = q.value(2).toString();
        entry.program = q.value(3).toString();
        // Text that does not parse as a JSON object gives an empty object, so its columns count as
        // empty on that side.
        const QJsonObject before = QJsonDocument::fromJson(q.value(4).toString().toUtf8()).object();
        const QJsonObject after = QJsonDocument::fromJson(q.value(5).toString().toUtf8()).object();
        // The amount first, the split, the texts (QJsonObject sorts its keys).
        for (const QString& column : kOrder) {
            if (!after.contains(column) && !before.contains(column))
                continue;
            const QVariant was = jsonValue(before.value(column));
            const QVariant is = jsonValue(after.value(column));
            // Amounts as the store keeps them, without a double's noise.
            const bool same = isText(column) ? was == is
                                             : was.isNull() == is.isNull()
                    && (was.isNull() || qRound64(was.toDouble() * 10000) == qRound64(is.toDouble() * 10000));
            // Amounts are compared at four decimals: 0.1 + 0.2 and 0.3 both round to 3000, so they
            // count as the same. An entry in which no column differs is still returned, with no
            // changes.
            if (!same)
                entry.changes.append({column, was, is});
        }
        result.append(entry);
    }
    return result;
}

} // namespace

QString Key::text() const
{
    return QStringLiteral("%1/%2/%3/%4").arg(kind.code()).arg(year).arg(number).arg(sub);
}

std::optional<Key> parseKey(const QString& text, QString* why)
{
    // The kind letter is accepted in either case. The year has four digits, the number is 1 to 8
    // characters without a slash, and the sub has up to five digits with an optional minus. Blanks
    // around the whole text are allowed.
    static const QRegularExpression form(QStringLiteral("^\\s*([EUeu])/(\\d{4})/([^/]{1,8})/(-?\\d{1,5})\\s*$"));
    const auto m = form.match(text);
    if (!m.hasMatch()) {
        if (why)
            *why = QStringLiteral("'%1' non è un residuo nella forma TIPO/ANNO/NUMERO/SUB, ad esempio E/2025/123/0 "
                                  "(E entrate, U uscite).")
                       .arg(text);
        return std::nullopt;
    }
    Key key;
    // After upper-casing, the pattern lets only E or U through.
    key.kind = *ResidueKind::fromCode(m.captured(1).toUpper());
    key.year = m.captured(2).toInt();
    // The number is trimmed here, as in keyOf and latestAuthor, so keys from all three compare
    // equal.
    key.number = m.captured(3).trimmed();
    key.sub = m.captured(4).toInt();
    return key;
}

QString Change::text() const
{
    return QStringLiteral("%1: %2 -> %3").arg(label(column), valueText(column, before), valueText(column, after));
}

QString Entry::whenText() const
{
    const QDateTime at = QDateTime::fromString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A stored time not in the yyyy-MM-dd HH:mm:ss form is shown as it is.
    return at.isValid() ? at.toString(QStringLiteral("dd/MM/yyyy 'alle' HH:mm:ss")) : when;
}

bool isKept(LocalStore& store)
{
    // A store created before the history existed has no tStoria columns.
    return !store.tableColumns(QStringLiteral("tStoria")).isEmpty();
}

QList<Entry> entries(LocalStore& store, const Key& key)
{
    return read(store, key, false);
}

std::optional<Entry> latest(LocalStore& store, const Key& key)
{
    const QList<Entry> found = read(store, key, true);
    // With LIMIT 1, the list holds at most the newest entry.
    return found.isEmpty() ? std::nullopt : std::optional<Entry>(found.first());
}

std::optional<Key> keyOf(LocalStore& store, ResidueKind kind, const QVariant& id)
{
    StoreRows q = store.exec(QStringLiteral("SELECT Anno, Numero, Sub FROM %1 WHERE Id = ?").arg(kind.table()), {id});
    if (!q.next())
        return std::nullopt;
    return Key{kind, q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toInt()};
}

QString latestAuthor(DataSet& query, ResidueKind kind)
{
    const Field* anno = query.findField(QStringLiteral("Anno"));
    const Field* numero = query.findField(QStringLiteral("Numero"));
    const Field* sub = query.findField(QStringLiteral("Sub"));
    // Without the key columns or a store behind the data set, no author can be named.
    if (!anno || !numero || !sub || !query.store())
        return QString();
    // The key is taken from the data set's current record.
    const Key key{kind, anno->value().toInt(), numero->value().toString().trimmed(), sub->value().toInt()};
    // The refusal is said in any case: a history that cannot be read only
    // leaves the author out.
    try {
        const auto entry = latest(*query.store(), key);
        if (!entry)
            return QString();
        return QStringLiteral("%1 il %2, con %3").arg(entry->who, entry->whenText(), entry->program);
    } catch (const Error&) {
        return QString();
    }
}

void nameAuthorOfConflicts(DataSet& query, ResidueKind kind)
{
    // The kind is captured by value, so the hook does not depend on the caller's variable.
    query.conflictAuthor = [kind](DataSet& q) { return latestAuthor(q, kind); };
}

QString text(const Key& key, const QList<Entry>& entries)
{
    QStringList lines;
    lines.append(QStringLiteral("Storia del residuo %1").arg(key.text()));
    if (entries.isEmpty())
        lines.append(QStringLiteral("Nessuna modifica registrata."));
    for (const Entry& entry : entries) {
        lines.append(QString());
        // The raw stored time is used here, not whenText.
        lines.append(QStringLiteral("%1, %2 (%3)").arg(entry.when, entry.who, entry.program));
        for (const Change& change : entry.changes)
            lines.append(QStringLiteral("  ") + change.text());
    }
    // Always ends with a newline. An empty history still gives the heading and the "Nessuna
    // modifica registrata." line.
    return lines.join(u'\n') + u'\n';
}

QJsonArray json(const QList<Entry>& entries)
{
    QJsonArray result;
    for (const Entry& entry : entries) {
        QJsonArray changes;
        for (const Change& change : entry.changes)
            changes.append(QJsonObject{{QStringLiteral("campo"), change.column},
                                       {QStringLiteral("prima"), QJsonValue::fromVariant(change.before)},
                                       {QStringLiteral("dopo"), QJsonValue::fromVariant(change.after)}});
        result.append(QJsonObject{{QStringLiteral("quando"), entry.when},
                                  {QStringLiteral("utente"), entry.who},
                                  {QStringLiteral("programma"), entry.program},
                                  {QStringLiteral("modifiche"), changes}});
    }
    return result;
}

} // namespace ostrel::ResidueHistory
