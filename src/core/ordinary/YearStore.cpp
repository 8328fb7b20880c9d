/*
 * Reads and writes the residues of a reassessment year in the store's revenue and expenditure
 * tables. ResidueWriter empties both tables and inserts imported records, all stamped with one new
 * version; callers write each record and then call finish. StoredRows loads both tables once so a
 * worklist's keys can be matched to their ids, original amounts and stored outcomes, and
 * writeOutcomes then updates only the rows whose outcome or remaining amount differs, under one
 * new version. sectors, sectorEntries and typedWork are queries that list the sectors, build one
 * sector's worklist and total the work typed so far.
 */
#include "YearStore.h"

#include "core/platform/DataSet.h"
#include "core/platform/Errors.h"
#include "core/platform/Field.h"
#include "core/platform/LocalStore.h"
#include "core/workspace/Reassessment.h"

#include <QSqlQuery>

namespace ostrel::YearStore {

namespace {

using Slot = ReassessmentYear::Slot;

// The columns a residue of the CSV fills, in the order of the INSERT.
// The store numbers the rows; every row gets one new version (Versione,
// Creato): none of them is a row a registration read before.
const QStringList kImported = {"Cap",          "Art",        "UEB",          "Numero",       "Sub",
                               "Anno",         "Descrizione", "Importo",     "CodResp",      "Responsabile",
                               "ImportoBak",   "Classificazione", "PianoConti", "Soggetto",  "Vincolo",
                               "CIG",          "CUP",        "Versione",     "Creato"};

// The outcome's columns, in the order residues() and sectorEntries() read
// them after the residue's own.
QString outcomeSelect(ResidueKind kind)
{
    // Expenditures have no Dubbio column, so a constant 0 takes its place. This keeps the
    // motivation ninth for both kinds, and readOutcome reads value(7) as 0, which means not
    // doubtful.
    return QStringLiteral("ResEliminato, Causa, ResAnno1, ResAnno2, ResAnno3, ResOltre, ResMantenuto, %1, Motivazione")
        .arg(kind.isRevenue() ? QStringLiteral("Dubbio") : QStringLiteral("0"));
}

// Reads the outcome columns (value(0) the first); false when none holds anything.
bool readOutcome(const std::function<QVariant(int)>& value, ResidueKind kind, Outcome& o)
{
    // Set once any amount column is non-NULL, even one holding zero, or once the cause is
    // non-empty.
    bool any = false;
    const auto amount = [&](int column) {
        const QVariant v = value(column);
        any = any || !v.isNull();
        return Amount::fromVariant(v);
    };
    o.eliminated = amount(0);
    const QString cause = value(1).toString();
    if (!cause.isEmpty()) {
        any = true;
        o.cause = EliminationCauses::fromText(kind, cause);
    }
    // The four slots take columns 2 to 5 in the order of outcomeSelect, so the kept amount follows
    // at 6.
    for (Slot slot : ReassessmentYear::kSlots)
        o.reimputed[int(slot)] = amount(2 + int(slot));
    o.kept = amount(6);
    o.doubtful = value(7).toInt() != 0;
    o.motivation = value(8).toString();
    // A doubtful flag or a motivation alone also counts as an outcome. A row whose columns are all
    // NULL, with Dubbio 0, counts as none.
    return any || o.doubtful || !o.motivation.isEmpty();
}

// A NULL or empty stored classification gives nullopt; any other text goes to
// Classification::parse.
std::optional<Classification> classificationOf(ResidueKind kind, const QVariant& digits)
{
    const QString text = digits.toString();
    return text.isEmpty() ? std::nullopt : Classification::parse(kind, text);
}

} // namespace

// The FirstYear, SecondYear and ThirdYear slots have their own columns; Later, and any other
// value, falls through to ResOltre.
const char* Column::reimputed(Slot slot)
{
    switch (slot) {
    case Slot::FirstYear:
        return "ResAnno1";
    case Slot::SecondYear:
        return "ResAnno2";
    case Slot::ThirdYear:
        return "ResAnno3";
    case Slot::Later:
        break;
    }
    return "ResOltre";
}

// Revenue digits are stored unchanged. Expenditure digits are reordered as the fifth digit, then
// the first four, then the sixth and seventh: "1234567" gives "5123467".
QString uebOf(const Classification& c)
{
    if (c.kind().isRevenue())
        return c.digits();
    const QString d = c.digits();
    return d.mid(4, 1) + d.left(4) + d.mid(5, 2);
}

// Opens one read-only data set per kind, revenues at index 0 and expenditures at 1. Columns are Id
// 0, Anno 1, Numero 2, Sub 3, ImportoBak 4, Classificazione 5, the nine outcome columns 6 to 14
// and Importo 15. A NULL Sub reads as 0, so a key with sub 0 matches it.
StoredRows::StoredRows(LocalStore& store)
{
    for (const ResidueKind kind : ResidueKind::both()) {
        // Read through the data layer's own reader: the rows of a table are
        // many, and Qt's generic result takes several times as long.
        auto rows = std::make_unique<DataSet>(QStringLiteral("qResidui"), &store);
        rows->setReadOnly(true);
        rows->setSql({QStringLiteral("SELECT Id, Anno, Numero, COALESCE(Sub, 0) AS Sub, ImportoBak, Classificazione, "
                                     "%1, Importo FROM %2")
                          .arg(outcomeSelect(kind), kind.table())});
        rows->open();
        m_rows[kind.isRevenue() ? 0 : 1] = std::move(rows);
    }
}

StoredRows::~StoredRows() = default;

// Seeds the result with every wanted key, then scans every row of both tables once and fills in
// the keys that match. Repeated keys in `keys` collapse into one entry, and if two stored rows
// share a key the later one overwrites the earlier.
QHash<ResidueKey, Stored> StoredRows::match(const QList<ResidueKey>& keys) const
{
    QHash<ResidueKey, Stored> result;
    result.reserve(keys.size());
    for (const ResidueKey& key : keys)
        result.insert(key, Stored()); // Id 0 until found: ids start at 1
    ResidueKey key;
    for (const ResidueKind kind : ResidueKind::both()) {
        key.kind = kind;
        const DataSet& rows = *m_rows[kind.isRevenue() ? 0 : 1];
        const auto& fields = rows.fields();
        const auto value = [&](int row, int column) { return rows.valueAt(row, *fields[size_t(column)]); };
        QStringView numero;
        QString scratch;
        for (int row = 0, n = rows.recordCount(); row < n; ++row) {
            key.anno = value(row, 1).toInt();
            // When textAt reports nothing, the number is taken as empty, so such a row matches
            // only a key with an empty numero.
            key.numero = rows.textAt(row, *fields[2], &numero, scratch) ? numero.toString() : QString();
            key.sub = value(row, 3).toInt();
            const auto it = result.find(key);
            if (it == result.end())
                continue;
            Stored& s = *it;
            s.id = value(row, 0).toInt();
            s.residue.kind = kind;
            s.residue.yearOfOrigin = key.anno;
            // The residue's amount comes from ImportoBak, which holds the amount as imported;
            // Importo holds what remains after the outcome.
            s.residue.amount = Amount::fromVariant(value(row, 4));
            s.residue.classification = classificationOf(kind, value(row, 5));
            Outcome o;
            if (readOutcome([&](int column) { return value(row, 6 + column); }, kind, o))
                s.outcome = o;
            // A NULL Importo stays nullopt, so writeOutcomes can tell a remaining amount never
            // written apart from a zero one.
            const QVariant remaining = value(row, 15);
            s.remaining = remaining.isNull() ? std::nullopt : std::optional(Amount::fromVariant(remaining));
        }
    }
    // Keys with no stored row are dropped, so callers find them absent rather than with id 0.
    result.removeIf([](const QHash<ResidueKey, Stored>::iterator& it) { return it->id == 0; });
    return result;
}

// Loads both tables for a single match; when matching more than once, a kept StoredRows avoids
// reading them again.
QHash<ResidueKey, Stored> residues(LocalStore& store, const QList<ResidueKey>& keys)
{
    return StoredRows(store).match(keys);
}

// Reads the current record of `r`: year, ImportoBak as the amount, and the classification, nullopt
// when blank.
OrdinaryResidue residueOf(const DataSet& r, ResidueKind kind)
{
    OrdinaryResidue residue;
    residue.kind = kind;
    residue.yearOfOrigin = int(r.fieldByName(QStringLiteral("Anno")).asInteger());
    residue.amount = Amount::fromVariant(r.fieldByName(QStringLiteral("ImportoBak")).value());
    residue.classification = classificationOf(kind, r.fieldByName(QString::fromLatin1(Column::Classification)).value());
    return residue;
}

// Reads the outcome by column name from the current record. Dubbio is read only for revenues, so
// an expenditure keeps Outcome's default flag.
Outcome outcomeOf(const DataSet& r, ResidueKind kind)
{
    Outcome o;
    const auto amount = [&](const char* name) {
        return Amount::fromVariant(r.fieldByName(QString::fromLatin1(name)).value());
    };
    o.eliminated = amount(Column::Eliminated);
    for (Slot slot : ReassessmentYear::kSlots)
        o.reimputed[int(slot)] = amount(Column::reimputed(slot));
    o.kept = amount(Column::Kept);
    const QString cause = r.fieldByName(QString::fromLatin1(Column::Cause)).asString();
    if (!cause.isEmpty())
        o.cause = EliminationCauses::fromText(kind, cause);
    if (kind.isRevenue())
        o.doubtful = r.fieldByName(QString::fromLatin1(Column::Doubtful)).asBoolean();
    o.motivation = r.fieldByName(QString::fromLatin1(Column::Motivation)).asString();
    return o;
}

// One prepared INSERT per table over the kImported columns, each with the same message for a
// refused row.
struct ResidueWriter::Inserts {
    explicit Inserts(LocalStore& store)
        : revenues(store, ResidueKind::Revenue.table(), kImported,
                   QStringLiteral("L'archivio non ha accettato la registrazione")),
          expenditures(store, ResidueKind::Expenditure.table(), kImported,
                       QStringLiteral("L'archivio non ha accettato la registrazione"))
    {
    }
    StoreInsert revenues;
    StoreInsert expenditures;
};

// Runs the dialect's statements that empty both tables before any insert. It then takes a single
// version and binds it to Versione and Creato, the last two columns, of both inserts.
ResidueWriter::ResidueWriter(LocalStore& store)
{
    // Numbered from 1 again: on a server its numbering restarted.
    for (const ResidueKind kind : ResidueKind::both())
        for (const QString& statement : store.dialect().emptyTable(kind.table()))
            store.exec(statement);
    const qint64 version = [&] {
        StoreRows taken = store.exec(store.dialect().takeVersion());
        // When the store returns no row for the version, 0 is used.
        return taken.next() ? taken.value(0).toLongLong() : 0;
    }();
    m_inserts = std::make_unique<Inserts>(store);
    for (StoreInsert* insert : {&m_inserts->revenues, &m_inserts->expenditures}) {
        // write binds only columns 0 to 16, so these two stay bound for every row inserted
        // afterwards.
        insert->setInteger(int(kImported.size()) - 2, version);
        insert->setInteger(int(kImported.size()) - 1, version);
    }
}

// Finishes revenues first, then expenditures.
void ResidueWriter::finish()
{
    m_inserts->revenues.finish();
    m_inserts->expenditures.finish();
}

ResidueWriter::~ResidueWriter() = default;

void ResidueWriter::write(const ResidueRecord& r)
{
    StoreInsert& insert = r.tipo.isRevenue() ? m_inserts->revenues : m_inserts->expenditures;
    // UTF-8, as the store keeps its texts: bound as UTF-16 SQLite converts
    // them itself, a tenth of the import. They live until the row is written.
    QByteArray utf8[10];
    int next = 0;
    // With nullWhenEmpty, an empty value is bound as NULL. Numero, Descrizione and Responsabile
    // pass false and are stored as empty text.
    const auto text = [&](int column, const QString& value, bool nullWhenEmpty) {
        if (nullWhenEmpty && value.isEmpty()) {
            insert.setNull(column);
            return;
        }
        QByteArray& bytes = utf8[next++];
        bytes = value.toUtf8();
        insert.setUtf8(column, bytes.constData(), -1);
    };
    insert.setInteger(0, r.capitolo);
    insert.setInteger(1, r.articolo);
    text(2, r.classificazione ? uebOf(*r.classificazione) : QString(), true);
    text(3, r.numero, false);
    insert.setInteger(4, r.sub);
    insert.setInteger(5, r.anno);
    text(6, r.descrizione, false);
    // The same amount goes into Importo here and into ImportoBak at column 10. ImportoBak keeps
    // the original for matching, while writeOutcomes later replaces Importo with what remains.
    insert.setReal(7, r.importo.toDouble());
    insert.setInteger(8, r.settore);
    text(9, r.responsabile, false);
    insert.setReal(10, r.importo.toDouble());
    text(11, r.classificazione ? r.classificazione->digits() : QString(), true);
    text(12, r.pianoConti, true);
    text(13, r.soggetto, true);
    text(14, constraintCode(r.vincolo), true);
    text(15, r.cig, true);
    text(16, r.cup, true);
    try {
        insert.insert();
    } catch (const Error& e) {
        // Keeps the error's class but prefixes the record's line, as in "riga 12: …".
        throw Error(e.className(), QStringLiteral("riga %1: %2").arg(r.line).arg(e.message()));
    }
}

namespace {

// A row of the file whose outcome differs from the stored one.
struct Change {
    // Points into the caller's rows and stored hash, which must outlive the list of changes.
    const Worklist::Row* row;
    const Stored* stored;
    Amount remaining;
};

// Each through one prepared UPDATE per table: on a server, and to name the
// line of a row the store refuses.
void updateEach(LocalStore& store, const QList<Change>& changes, qint64 version, const Progress& progress)
{
    // Parameters are 0 eliminated, 1 cause, 2 to 5 the slots, 6 kept, 7 motivation, 8 Importo and
    // 9 Versione. After them, revenues take Dubbio at 10 and Id at 11, and expenditures take Id at
    // 10.
    const QString set = QStringLiteral(
        "UPDATE %1 SET ResEliminato = ?, Causa = ?, ResAnno1 = ?, ResAnno2 = ?, ResAnno3 = ?, ResOltre = ?, "
        "ResMantenuto = ?, Motivazione = ?, Importo = ?, Versione = ?%2 WHERE Id = ?");
    const QString what = QStringLiteral("L'archivio non ha accettato la registrazione");
    StoreUpdate revenues(store, set.arg(ResidueKind::Revenue.table(), QStringLiteral(", Dubbio = ?")), what);
    StoreUpdate expenditures(store, set.arg(ResidueKind::Expenditure.table(), QString()), what);
    for (StoreUpdate* update : {&revenues, &expenditures})
        update->setInteger(9, version);
    const int total = int(changes.size());
    int done = 0;
    QString cause;
    for (const Change& change : changes) {
        // Reports once every 8192 rows, at 8192, 16384 and so on, when the low 13 bits of the
        // count are zero.
        if (progress && (++done & 0x1FFF) == 0)
            progress(done, total);
        const Outcome& o = change.row->outcome;
        const bool revenue = change.row->key.kind.isRevenue();
        StoreUpdate& update = revenue ? revenues : expenditures;
        const auto amount = [&](int index, Amount a) {
            // A zero amount is stored as NULL, so a blank and a zero read back the same way.
            if (a.units() == 0)
                update.setNull(index);
            else
                update.setReal(index, a.toDouble());
        };
        const auto text = [&](int index, const QString& t) {
            if (t.isEmpty())
                update.setNull(index);
            else
                update.setText(index, t);
        };
        amount(0, o.eliminated);
        // The cause is stored as its code, which EliminationCauses::fromText reads back.
        cause = o.cause ? EliminationCauses::code(*o.cause) : QString();
        text(1, cause);
        for (Slot slot : ReassessmentYear::kSlots)
            amount(2 + int(slot), o.reimputed[int(slot)]);
        amount(6, o.kept);
        text(7, o.motivation);
        update.setReal(8, change.remaining.toDouble());
        if (revenue)
            update.setInteger(10, int(o.doubtful));
        update.setInteger(revenue ? 11 : 10, change.stored->id);
        try {
            update.exec();
        } catch (const Error& e) {
            throw Error(e.className(), QStringLiteral("riga %1: %2").arg(change.row->line).arg(e.message()));
        }
    }
}

// The outcome's columns, as the UPDATE sets them from the file's rows.
const QStringList kOutcomeColumns = {"Id",       "ResEliminato", "Causa",       "ResAnno1", "ResAnno2", "ResAnno3",
                                     "ResOltre", "ResMantenuto", "Motivazione", "Importo",  "Dubbio"};

// Named per kind so both temporary tables can be dropped by name after a failure.
QString outcomesTable(ResidueKind kind)
{
    return kind.isRevenue() ? QStringLiteral("esiti_entrate") : QStringLiteral("esiti_uscite");
}

// All at once on the local file: the rows into a table of the connection's
// own, then one UPDATE per table from it. SQLite runs one statement where
// it would run one per row, each with its own journal of what it changed.
void updateJoined(LocalStore& store, const QList<Change>& changes, qint64 version, const Progress& progress)
{
    const QString what = QStringLiteral("L'archivio non ha accettato la registrazione");
    for (const ResidueKind kind : ResidueKind::both()) {
        const bool revenue = kind.isRevenue();
        const QString table = outcomesTable(kind);
        // Drops any table of the same name left on this connection before creating it afresh.
        store.exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(table));
        store.exec(QStringLiteral("CREATE TEMP TABLE %1 (Id INTEGER PRIMARY KEY, ResEliminato DOUBLE PRECISION, "
                                  "Causa VARCHAR(20), ResAnno1 DOUBLE PRECISION, ResAnno2 DOUBLE PRECISION, "
                                  "ResAnno3 DOUBLE PRECISION, ResOltre DOUBLE PRECISION, ResMantenuto DOUBLE "
                                  "PRECISION, Motivazione VARCHAR(1000), Importo DOUBLE PRECISION%2)")
                       .arg(table, revenue ? QStringLiteral(", Dubbio INTEGER") : QString()));
        // Expenditures drop the last column, Dubbio, as the temporary table has none for them.
        const QStringList columns = revenue ? kOutcomeColumns : kOutcomeColumns.mid(0, kOutcomeColumns.size() - 1);
        StoreInsert insert(store, table, columns, what);
        QString cause;
        int done = 0;
        for (const Change& change : changes) {
            if (change.row->key.kind != kind)
                continue;
            if (progress && (++done & 0x1FFF) == 0)
                progress(done, int(changes.size()));
            const Outcome& o = change.row->outcome;
            const auto amount = [&](int index, Amount a) {
                if (a.units() == 0)
                    insert.setNull(index);
                else
                    insert.setReal(index, a.toDouble());
            };
            const auto text = [&](int index, const QString& t) {
                if (t.isEmpty())
                    insert.setNull(index);
                else
                    insert.setText(index, t);
            };
            // The stored Id is the temporary table's primary key, and the UPDATE joins on it.
            insert.setInteger(0, change.stored->id);
            amount(1, o.eliminated);
            cause = o.cause ? EliminationCauses::code(*o.cause) : QString();
            text(2, cause);
            for (Slot slot : ReassessmentYear::kSlots)
                amount(3 + int(slot), o.reimputed[int(slot)]);
            amount(7, o.kept);
            text(8, o.motivation);
            insert.setReal(9, change.remaining.toDouble());
            if (revenue)
                insert.setInteger(10, int(o.doubtful));
            insert.insert();
        }
        insert.finish();
        QStringList set;
        // Every column but Id is copied from the joined row; Versione is bound as the one
        // parameter.
        for (const QString& column : columns.mid(1))
            set.append(QStringLiteral("%1 = e.%1").arg(column));
        store.exec(QStringLiteral("UPDATE %1 SET %2, Versione = ? FROM %3 AS e WHERE %1.Id = e.Id")
                       .arg(kind.table(), set.join(QStringLiteral(", ")), table),
                   {version}, what);
        store.exec(QStringLiteral("DROP TABLE temp.%1").arg(table));
    }
}

} // namespace

void writeOutcomes(LocalStore& store, const QList<Worklist::Row>& rows, const QHash<ResidueKey, Stored>& stored,
                   const Progress& progress)
{
    QList<Change> changes;
    changes.reserve(rows.size());
    for (const Worklist::Row& row : rows) {
        // Each row's key must be in `stored`, as match leaves it for keys it found; the lookup is
        // dereferenced unchecked.
        const Stored& s = *stored.constFind(row.key);
        // What remains is the original amount less the outcome's total. For 1000,00 with 300,00
        // accounted for, Importo becomes 700,00.
        const Amount remaining = s.residue.amount - row.outcome.total();
        // A residue the file leaves as it is keeps its version: whoever
        // has it open in the program can still save it.
        if (s.outcome.value_or(Outcome()) != row.outcome || s.remaining != remaining)
            changes.append({&row, &s, remaining});
    }
    // Every row written gets one new version, as an import gives: set here,
    // the store's trigger does not write each row a second time for it.
    const qint64 version = [&] {
        StoreRows taken = store.exec(store.dialect().takeVersion());
        return taken.next() ? taken.value(0).toLongLong() : 0;
    }();
    // A server gets one UPDATE per row. The local file first tries the joined update and falls
    // back to row-by-row after a database error.
    if (store.isServer()) {
        updateEach(store, changes, version, progress);
    } else {
        try {
            updateJoined(store, changes, version, progress);
        } catch (const EDatabaseError&) {
            // Refused somewhere: row by row, the line it is on is named.
            for (const ResidueKind kind : ResidueKind::both())
                store.exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(outcomesTable(kind)));
            // Rows the joined pass already updated are written again with the same values and
            // version. The row the store refuses is then named by its line.
            updateEach(store, changes, version, progress);
        }
    }
    // Reports the count of file rows, not of changes, so progress ends at its total.
    if (progress)
        progress(int(rows.size()), int(rows.size()));
}

// Counts residues per code and name across both tables, skipping NULL codes. Ordering by code,
// then count descending, then name puts the name to keep first. For code 3 with 5 rows named A and
// 7 named B, the result is B with 12 residues.
QList<Sector> sectors(LocalStore& store)
{
    // The head is the one most residues name; ties go to the first name.
    QList<Sector> result;
    StoreRows q = store.exec(QStringLiteral(
        "SELECT CodResp, Responsabile, COUNT(*) FROM (SELECT CodResp, Responsabile FROM tEntrate UNION ALL "
        "SELECT CodResp, Responsabile FROM tUscite) AS r WHERE CodResp IS NOT NULL "
        "GROUP BY CodResp, Responsabile ORDER BY CodResp, COUNT(*) DESC, Responsabile"));
    while (q.next()) {
        const int code = q.value(0).toInt();
        if (!result.isEmpty() && result.last().code == code) {
            result.last().residues += q.value(2).toInt();
            continue;
        }
        result.append({code, q.value(1).toString(), q.value(2).toInt()});
    }
    return result;
}

// Lists both tables' residues for one sector code. A NULL Sub, Cap or Art becomes 0, and the
// amount shown is ImportoBak, the original.
QList<Worklist::Entry> sectorEntries(LocalStore& store, int sector, QString* responsible)
{
    QList<Worklist::Entry> entries;
    for (const ResidueKind kind : ResidueKind::both()) {
        StoreRows q = store.exec(
            QStringLiteral("SELECT Anno, Numero, COALESCE(Sub, 0), COALESCE(Cap, 0), COALESCE(Art, 0), Descrizione, "
                           "ImportoBak, Responsabile, Classificazione, PianoConti, Soggetto, Vincolo, CIG, CUP, %1 "
                           "FROM %2 WHERE CodResp = ?")
                .arg(outcomeSelect(kind), kind.table()),
            {sector});
        while (q.next()) {
            Worklist::Entry e;
            ResidueRecord& r = e.residue;
            r.tipo = kind;
            r.anno = q.value(0).toInt();
            r.numero = q.value(1).toString();
            r.sub = q.value(2).toInt();
            r.capitolo = q.value(3).toInt();
            r.articolo = q.value(4).toInt();
            r.descrizione = q.value(5).toString();
            r.importo = Amount::fromVariant(q.value(6));
            r.settore = sector;
            r.responsabile = q.value(7).toString();
            r.classificazione = classificationOf(kind, q.value(8));
            r.pianoConti = q.value(9).toString();
            r.soggetto = q.value(10).toString();
            // A code that constraintFromCode does not recognise is listed as Constraint::None.
            r.vincolo = constraintFromCode(q.value(11).toString()).value_or(Constraint::None);
            r.cig = q.value(12).toString();
            r.cup = q.value(13).toString();
            Outcome o;
            if (readOutcome([&](int column) { return q.value(14 + column); }, kind, o))
                e.outcome = o;
            // Only an empty string is filled, so the first non-empty responsible found wins.
            if (responsible && responsible->isEmpty())
                *responsible = r.responsabile;
            entries.append(std::move(e));
        }
    }
    return entries;
}

Work typedWork(LocalStore& store, const ReassessmentYear& year)
{
    Work work;
    for (const ResidueKind kind : ResidueKind::both()) {
        QStringList parts;
        for (const QString& name : Reassessment::destinations(kind, year))
            parts.append(QStringLiteral("COALESCE(%1, 0)").arg(name));
        StoreRows q = store.exec(QStringLiteral("SELECT COUNT(*), SUM(%1) FROM %2 WHERE %3")
                                     .arg(parts.join(u'+'), kind.table(), Reassessment::workCondition(kind, year)));
        const int i = kind.isRevenue() ? 0 : 1;
        if (q.next()) {
            work.residues[i] = q.value(0).toInt();
            work.amount[i] = q.value(1).toDouble();
        }
    }
    return work;
}

} // namespace ostrel::YearStore
