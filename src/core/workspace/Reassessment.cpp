/*
 * Column lists and checks for a residue's split, shared by the main window's query and by
 * store-wide counts. The destination, text and flag lists chosen by kind and reassessment feed
 * each per-record helper (remainder, hasTypedValues, clearSplit, holdsWork, assigned).
 * workCondition and pendingCondition run the same kind of tests in SQL over the same columns, so
 * the store's counts agree with what the window checks. registerCorrection posts the record twice
 * inside one store transaction and puts the editing state back when that fails. defineQuery
 * declares the fields these helpers read by name.
 */
#include "Reassessment.h"

#include "YearSplit.h"

#include "core/app/StoreSchema.h"
#include "core/ordinary/Classification.h"
#include "core/ordinary/OutcomeRules.h"
#include "core/platform/DataSet.h"
#include "core/platform/Field.h"
#include "core/history/ResidueHistory.h"
#include "core/platform/LocalStore.h"


namespace ostrel::Reassessment {

// Revenue has six destinations and expenditure nine: the four Av quotas come first, then the same
// re-imputation and keep columns as revenue, without ResEliminato. The lists are static, so the
// returned references stay valid for the program's life.
const QStringList& destinations(ResidueKind kind)
{
    static const QStringList revenue = {"ResEliminato", "ResAnno1", "ResAnno2",
                                        "ResAnno3",     "ResOltre", "ResMantenuto"};
    static const QStringList expenditure = {"AvLibero", "AvAccantonato", "AvVincolato",
                                            "AvDestinato", "ResAnno1", "ResAnno2",
                                            "ResAnno3", "ResOltre", "ResMantenuto"};
    return kind.isRevenue() ? revenue : expenditure;
}

const QStringList& causes()
{
    static const QStringList list = {"Causale1", "Causale2", "Causale3"};
    return list;
}

const QStringList& expenditureFlags()
{
    static const QStringList list = {"Gara", "FlCop1", "FlCop2", "FlCop3", "FlCopOltre"};
    return list;
}

// In an ordinary (yearly) reassessment both kinds share the six revenue-style parts; otherwise the
// kind's own extraordinary list applies.
const QStringList& destinations(ResidueKind kind, const ReassessmentYear& year)
{
    static const QStringList parts = {"ResEliminato", "ResAnno1", "ResAnno2", "ResAnno3", "ResOltre", "ResMantenuto"};
    return year.isOrdinary() ? parts : destinations(kind);
}

// Ordinary: Causa and Motivazione; extraordinary: the three cause columns.
const QStringList& texts(const ReassessmentYear& year)
{
    static const QStringList ordinary = {"Causa", "Motivazione"};
    return year.isOrdinary() ? ordinary : causes();
}

// Four cases: ordinary revenue gets Dubbio, ordinary expenditure nothing, extraordinary
// expenditure the five expenditure flags (Gara included), extraordinary revenue nothing.
const QStringList& flags(ResidueKind kind, const ReassessmentYear& year)
{
    static const QStringList none;
    static const QStringList doubtful = {"Dubbio"};
    if (year.isOrdinary())
        return kind.isRevenue() ? doubtful : none;
    return kind.isExpenditure() ? expenditureFlags() : none;
}

// A Sub of 0 adds nothing, e.g. 2014, "7" and 0 give "2014 / 7".
QString residueLabel(const Field& anno, const Field& numero, const Field& sub)
{
    QString label = anno.asString() + QStringLiteral(" / ") + numero.asString();
    if (sub.asInteger() > 0)
        label += QStringLiteral(" - ") + sub.asString();
    return label;
}

QStringList yearCaptions()
{
    return {QStringLiteral(" 2015 "), QStringLiteral(" 2016 "), QStringLiteral(" 2017 ")};
}

// Ordinary captions come from the year's three slots, padded with a space on each side like the
// fixed ones.
QStringList yearCaptions(const ReassessmentYear& year)
{
    if (!year.isOrdinary())
        return yearCaptions();
    QStringList captions;
    for (const auto slot : {ReassessmentYear::Slot::FirstYear, ReassessmentYear::Slot::SecondYear,
                            ReassessmentYear::Slot::ThirdYear})
        captions.append(u' ' + year.caption(slot) + u' ');
    return captions;
}

// Subtracts each destination in list order; e.g. a base of 1000 with ResAnno1 300 and ResEliminato
// 200 leaves 500.
Amount remainder(Amount base, const DataSet& query, ResidueKind kind, const Year& year)
{
    Amount result = base;
    for (const QString& name : destinations(kind, year))
        result = result - Amount::fromVariant(query.fieldByName(name).value());
    return result;
}

// The remainder plus what the destination already holds: with the numbers above, ResAnno1 would
// become 500 + 300 = 800, the value that brings the remainder to zero.
Amount withRemainder(Amount base, const DataSet& query, ResidueKind kind, const QString& destination,
                     const Year& year)
{
    return remainder(base, query, kind, year) + Amount::fromVariant(query.fieldByName(destination).value());
}

// Compares each current value with the one read before editing, through the type each column is
// read as; outside editing there is nothing to lose.
bool hasTypedValues(const DataSet& query, ResidueKind kind, const Year& year)
{
    if (!query.isEditing())
        return false;
    // An empty amount, cause or flag and a zero, blank or false one lose
    // nothing.
    for (const QString& name : destinations(kind, year)) {
        const Field& f = query.fieldByName(name);
        if (Amount::fromVariant(f.value()) != Amount::fromVariant(f.oldValue()))
            return true;
    }
    for (const QString& name : texts(year)) {
        const Field& f = query.fieldByName(name);
        if (f.value().toString() != f.oldValue().toString())
            return true;
    }
    for (const QString& name : flags(kind, year)) {
        const Field& f = query.fieldByName(name);
        if (f.value().toBool() != f.oldValue().toBool())
            return true;
    }
    return false;
}

// Destinations and texts become null and flags false rather than null, which is what holdsWork and
// workCondition read as unset.
void clearSplit(DataSet& query, ResidueKind kind, const Year& year)
{
    for (const QString& name : destinations(kind, year))
        query.fieldByName(name).clear();
    for (const QString& name : texts(year))
        query.fieldByName(name).clear();
    for (const QString& name : flags(kind, year))
        query.fieldByName(name).setValue(false);
}

// Unlike hasTypedValues this looks at the record as it stands, not at its changes; a destination
// holding zero still counts, since it is not null.
bool holdsWork(const DataSet& q, ResidueKind kind, const Year& year)
{
    for (const QString& name : destinations(kind, year))
        if (!q.fieldByName(name).isNull())
            return true;
    for (const QString& name : texts(year))
        if (!q.fieldByName(name).asString().isEmpty())
            return true;
    for (const QString& name : flags(kind, year))
        if (q.fieldByName(name).asBoolean())
            return true;
    return false;
}

Amount assigned(const DataSet& q, ResidueKind kind, const Year& year)
{
    Amount sum;
    for (const QString& name : destinations(kind, year))
        sum = sum + Amount::fromVariant(q.fieldByName(name).value());
    return sum;
}

// The first post stores the typed Importo with an emptied split; the second copies that stored
// value into ImportoBak, so both columns end up equal. Both posts sit in one transaction, so the
// commit makes them visible together.
void registerCorrection(DataSet& q, ResidueKind kind, const Year& year)
{
    Field& importo = q.fieldByName(QStringLiteral("Importo"));
    bool firstWritten = false;
    QVariant typed;
    try {
        StoreTransaction transaction(*q.store());
        clearSplit(q, kind, year);
        q.post();
        // From here the record has left editing, so the handler knows it must bring it back.
        firstWritten = true;
        // Read after the post, so it is the amount as written, ready to be typed in again if the
        // transaction fails.
        typed = importo.value();
        q.edit();
        q.fieldByName(QStringLiteral("ImportoBak")).setValue(typed);
        q.post();
        transaction.commit();
    } catch (...) {
        // The store rolled both writes back: the record shows what it holds
        // again, with the correction still open.
        if (firstWritten) {
            q.cancel();
            if (q.refreshRecord()) {
                q.edit();
                clearSplit(q, kind, year);
                importo.setValue(typed);
            }
        }
        // Rethrown unchanged, so the caller still sees the failure after the record is restored.
        throw;
    }
}

// holdsWork in SQL over the same columns; e.g. extraordinary revenue gives nine terms: six IS NOT
// NULL, three non-blank cause texts and no flag. The brackets let it be joined with AND.
QString workCondition(ResidueKind kind, const Year& year)
{
    QStringList set;
    for (const QString& name : destinations(kind, year))
        set.append(name + QStringLiteral(" IS NOT NULL"));
    for (const QString& name : texts(year))
        set.append(QStringLiteral("COALESCE(%1, '') <> ''").arg(name));
    for (const QString& name : flags(kind, year))
        set.append(name + QStringLiteral(" <> 0"));
    return u'(' + set.join(QStringLiteral(" OR ")) + u')';
}

// The reassessment is read from the store itself, so the count uses the columns that store has; if
// no row comes back the result is 0.
int withWork(LocalStore& store, ResidueKind kind)
{
    StoreRows q = store.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                                 .arg(kind.table(), workCondition(kind, StoreSchema::reassessment(store))));
    return q.next() ? q.value(0).toInt() : 0;
}

// Selects Anno, Numero and Sub, then the parts, so part i is result column 3 + i; only rows with
// at least one part below zero are read, in residue order.
QStringList negativeParts(LocalStore& store, ResidueKind kind)
{
    const QStringList& parts = destinations(kind, StoreSchema::reassessment(store));
    QStringList below;
    for (const QString& name : parts)
        below.append(name + QStringLiteral(" < 0"));
    StoreRows q = store.exec(QStringLiteral("SELECT Anno, Numero, Sub, %1 FROM %2 WHERE %3 ORDER BY Anno, Numero, Sub")
                                 .arg(parts.join(u", "), kind.table(), below.join(QStringLiteral(" OR "))));
    QStringList found;
    while (q.next()) {
        // Same "anno / numero - sub" form as residueLabel, prefixed by the kind's word.
        QString label = (kind.isRevenue() ? QStringLiteral("Accertamento ") : QStringLiteral("Impegno "))
            + q.value(0).toString() + QStringLiteral(" / ") + q.value(1).toString();
        if (q.value(2).toInt() > 0)
            label += QStringLiteral(" - ") + q.value(2).toString();
        QStringList partsBelow;
        // Null parts are skipped; only the negative parts of a row are listed, joined by commas.
        for (int i = 0; i < parts.size(); ++i)
            if (!q.value(3 + i).isNull() && q.value(3 + i).toDouble() < 0)
                partsBelow.append(parts[i] + u' ' + formatCurrency(q.value(3 + i).toDouble()));
        found.append(label + QStringLiteral(": ") + partsBelow.join(QStringLiteral(", ")));
    }
    return found;
}

// A residue is pending unless Importo (null read as 0) is within half a cent of zero and some
// destination is non-zero. E.g. Importo 0.004 with ResAnno1 100 is done; Importo 0 with every
// destination null or zero is still pending, as is Importo 12.
QString pendingCondition(ResidueKind kind, const Year& year)
{
    QStringList assigned;
    for (const QString& name : destinations(kind, year))
        assigned.append(QStringLiteral("COALESCE(%1, 0) <> 0").arg(name));
    // Half a cent, as the registration rounds it.
    return QStringLiteral("NOT (ABS(COALESCE(Importo, 0)) < 0.005 AND (%1))")
        .arg(assigned.join(QStringLiteral(" OR ")));
}

// One query returns the row count, the pending count through pendingCondition and the sum of
// Importo; an optional sector restricts it to one CodResp, bound as a parameter.
Progress progress(LocalStore& store, ResidueKind kind, std::optional<int> sector)
{
    StoreRows q = store.exec(QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN %1 THEN 1 ELSE 0 END), "
                                            "SUM(COALESCE(Importo, 0)) FROM %2%3")
                                 .arg(pendingCondition(kind, StoreSchema::reassessment(store)), kind.table(),
                                      sector ? QStringLiteral(" WHERE CodResp = ?") : QString()),
                             sector ? QVariantList{*sector} : QVariantList{});
    Progress result;
    if (q.next()) {
        result.total = q.value(0).toInt();
        result.todo = q.value(1).toInt();
        result.done = result.total - result.todo;
        result.unassigned = q.value(2).toDouble();
    }
    return result;
}

QString numberOrder()
{
    return QStringLiteral("NUMERO_INIZIALE(Numero), Numero");
}

// Sets the text "SELECT * FROM table", "ORDER BY", "Anno, number order, Sub", then declares the
// fields the helpers above read by name.
void defineQuery(DataSet& q, ResidueKind kind)
{
    ResidueHistory::nameAuthorOfConflicts(q, kind);
    const bool revenue = kind.isRevenue();
    q.setSql({QStringLiteral("SELECT * FROM ") + kind.table(), QStringLiteral("ORDER BY"),
              QStringLiteral("  Anno, %1, Sub").arg(numberOrder())});
    // A null shows as empty; for display the amount is formatted, otherwise the plain number is
    // given as text.
    const auto amountFormat = [](const Field& f, bool display) {
        if (f.isNull())
            return QString();
        return display ? formatAmount(f.asFloat()) : f.asString();
    };
    q.addField("Id", FieldType::Int4);
    q.addField("Cap", FieldType::Int4);
    q.addField("Art", FieldType::Int2);
    q.addField("Oggetto", FieldType::Text, 255);
    q.addField("UEB", FieldType::Text, 7);
    q.addField("Numero", FieldType::Text, 8);
    q.addField("Sub", FieldType::Int2);
    q.addField("Anno", FieldType::Int2);
    q.addField("Descrizione", FieldType::Text, 255);
    q.addField("Importo", FieldType::Real).setOnGetText(amountFormat);
    Field& codResp = q.addField("CodResp", FieldType::Int2);
    if (revenue) // format "#": zero shows nothing
        codResp.setOnGetText([](const Field& f, bool) {
            return f.isNull() || f.asInteger() == 0 ? QString() : f.asString();
        });
    q.addField("Responsabile", FieldType::Text, 255);
    q.addField("ImportoBak", FieldType::Real).setOnGetText(amountFormat);
    if (revenue) {
        // Revenue: all six destinations, as currency.
        for (const QString& name : destinations(kind))
            q.addField(name, FieldType::Real).setCurrency(true);
    } else {
        // Expenditure: the first eight destinations (the Av quotas through ResOltre), then the
        // flags after Gara, then ResMantenuto; Gara and ResEliminato are added further down.
        for (const QString& name : destinations(kind).mid(0, 8))
            q.addField(name, FieldType::Real).setCurrency(true);
        for (const QString& name : expenditureFlags().mid(1))
            q.addField(name, FieldType::Bool);
        q.addField("ResMantenuto", FieldType::Real).setCurrency(true);
    }
    // A negative part would count against the others: the listing nets it,
    // the exports would write or leave it out.
    for (const QString& name : destinations(kind))
        q.fieldByName(name).setNotNegative(true);
    // The three cause columns, on both kinds.
    for (const QString& name : causes())
        q.addField(name, FieldType::Text, 255);
    if (!revenue)
        q.addField("Gara", FieldType::Bool);
    // The yearly reassessment's, empty in the extraordinary store.
    q.addField("Classificazione", FieldType::Text, 7);
    q.addField("PianoConti", FieldType::Text, 30);
    q.addField("Soggetto", FieldType::Text, 255);
    q.addField("Vincolo", FieldType::Text, 1);
    q.addField("CIG", FieldType::Text, 10);
    q.addField("CUP", FieldType::Text, 15);
    if (!revenue) {
        // ResEliminato is among the revenue destinations only, so expenditure declares it here
        // with the same currency and non-negative settings.
        Field& eliminated = q.addField("ResEliminato", FieldType::Real);
        eliminated.setCurrency(true);
        eliminated.setNotNegative(true);
    }
    q.addField("Causa", FieldType::Text, 20);
    q.addField("Motivazione", FieldType::Text, kMaxMotivation);
    if (revenue)
        q.addField("Dubbio", FieldType::Bool);
    // Calculated fields are set by calcFields for each record, not read from the store.
    Field& label = q.addCalculatedField(revenue ? "clAccertamento" : "clImpegno", FieldType::Text, 20);
    Field& chapter = q.addCalculatedField("clCapitolo", FieldType::Text, 10);
    Field& classification = q.addCalculatedField("clClassificazione", FieldType::Text, 20);
    Field& details = q.addCalculatedField("clDettagli", FieldType::Text, 600);
    // kind is captured by value because the lambda is kept in q and may run after defineQuery has
    // returned, when the parameter is gone.
    q.calcFields = [&label, &chapter, &classification, &details, kind](DataSet& ds) {
        label.setValue(residueLabel(ds.fieldByName("Anno"), ds.fieldByName("Numero"), ds.fieldByName("Sub")));
        chapter.setValue(ds.fieldByName("Cap").asString());
        // Cap, then " / ", then Art: e.g. 1040 and 3 give "1040 / 3".
        chapter.setValue(chapter.asString() + QStringLiteral(" / ") + ds.fieldByName("Art").asString());
        const QString digits = ds.fieldByName("Classificazione").asString();
        // Empty digits, and digits Classification::parse rejects, are shown as stored; parsed ones
        // are shown as their code.
        const auto parsed = digits.isEmpty() ? std::nullopt : Classification::parse(kind, digits);
        classification.setValue(parsed ? parsed->code() : digits);
        details.setValue(YearSplit::details(ds));
    };
}

} // namespace ostrel::Reassessment
