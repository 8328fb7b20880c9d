/*
 * Exports the later-year quotas of the reassessed residues from the local store into the
 * accounting database, in one server transaction that the user confirms. bbExportDbClick checks
 * the local data and any earlier export, opens the session and runs Esporta for each kind. For
 * each positive quota, creaImpegno adds an accertamento or impegno with its detail on a chapter of
 * the quota's year, which CreaCapitolo creates or AggiornaCapitolo tops up. Tipo, Anno, Capitolo,
 * Articolo and FlCop carry the current quota into the lookup's parameters, m_tTabella points at
 * the current residue, and m_commitments and m_chapters gather what summary and record report.
 */
#include "DatabaseExport.h"

#include "ExportRecord.h"

#include "core/app/DataModule.h"
#include "core/platform/Errors.h"
#include "core/platform/Money.h"
#include "core/platform/OperationFeedback.h"
#include "core/workspace/Reassessment.h"

#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <cmath>

namespace ostrel {

namespace {

const QString kQuestion = QStringLiteral(
    "Attenzione, si stanno per esportare i riaccertamenti straordinari nel programma Kestra "
    "(Brenvale). Continuo?");
const QString kConfirm = QStringLiteral(
    "Elaborazione terminata. Confermi?\nSe rispondi \"Sì\" l'elaborazione diventerà definitiva.");
const QString kDone = QStringLiteral("-> Brenvale: Esportazione terminata.");
const QString kDiscarded = QStringLiteral("Esportazione annullata.");

// Each quota column, the exercise year its amount goes to, and the expenditure column that holds
// its coverage flag.
struct Quota {
    const char* column;
    const char* year;
    const char* flag;
};
const Quota kQuotas[] = {
    {"ResAnno2", "2016", "FlCop2"},
    {"ResAnno3", "2017", "FlCop3"},
    {"ResOltre", "2018", "FlCopOltre"},
};

// The field list of both export queries, in the order of their SELECT columns. Only expenditure
// has the three coverage flags, and every field is read-only.
void declareFields(DataSet& query, ResidueKind kind)
{
    query.addField(QStringLiteral("Tipo"), FieldType::Text, 255);
    query.addField(QStringLiteral("UEB"), FieldType::Text, 7);
    query.addField(QStringLiteral("Numero"), FieldType::Text, 8);
    query.addField(QStringLiteral("Sub"), FieldType::Int2);
    query.addField(QStringLiteral("Anno"), FieldType::Int2);
    for (const char* amount : {"ImportoBak", "ResAnno2", "ResAnno3", "ResOltre"})
        query.addField(QString::fromLatin1(amount), FieldType::Real);
    if (kind.isExpenditure())
        for (const char* flag : {"FlCop2", "FlCop3", "FlCopOltre"})
            query.addField(QString::fromLatin1(flag), FieldType::Bool);
    query.addField(QStringLiteral("Cap"), FieldType::Int4);
    query.addField(QStringLiteral("Art"), FieldType::Int2);
    query.addField(QStringLiteral("Descrizione"), FieldType::Text, 255).setReadOnly(true);
    query.setReadOnly(true);
}

// Hourglass on for as long as it lives, off at most once.
class Busy {
public:
    explicit Busy(OperationFeedback& feedback) : m_feedback(feedback) { m_feedback.setBusy(true); }
    ~Busy() { off(); }
    // Clears busy once; after an explicit off(), the destructor sends nothing more.
    void off()
    {
        if (m_on)
            m_feedback.setBusy(false);
        m_on = false;
    }

private:
    OperationFeedback& m_feedback;
    bool m_on = true;
};

} // namespace

// The chapter lookup matches app, exercise, chapter, article and coverage flag. Its parameter
// names must match the :Name placeholders in the text, since open() binds each name with a colon
// in front.
DatabaseExport::DatabaseExport(TdTabelle& tables, QString settingsBaseName)
    : qEntrateM(ResidueKind::Revenue.exportQuery(), &tables.cnOstrel),
      qUsciteM(ResidueKind::Expenditure.exportQuery(), &tables.cnOstrel),
      oqCFCAPITOLIPEG(tables.acKestra,
                      {QStringLiteral("SELECT"), QStringLiteral("idcapitolo"), QStringLiteral("FROM"),
                       QStringLiteral("cfcapitolipeg"), QStringLiteral("WHERE"),
                       QStringLiteral("app = :Tipo AND"), QStringLiteral("eser = :Anno AND"),
                       QStringLiteral("cap = :Capitolo AND"), QStringLiteral("art = :Articolo AND"),
                       QStringLiteral("flcopfplur = :FlCop")},
                      {QStringLiteral("Tipo"), QStringLiteral("Anno"), QStringLiteral("Capitolo"),
                       QStringLiteral("Articolo"), QStringLiteral("FlCop")},
                      &m_log),
      m_tables(tables), m_settingsBaseName(std::move(settingsBaseName))
{
    // Selects only residues with some positive later quota; the description falls back to Oggetto
    // when Descrizione is null. The order by year, number and sub is the order in which
    // commitments are created.
    qEntrateM.setSql({QStringLiteral(
        "SELECT 'E' AS Tipo, UEB, Numero, Sub, Anno, ImportoBak, ResAnno2, ResAnno3, ResOltre, Cap, "
        "Art, COALESCE(Descrizione, Oggetto) AS Descrizione FROM tEntrate WHERE "
        "ResAnno2 > 0 OR ResAnno3 > 0 OR ResOltre > 0 ORDER BY Anno, Numero, Sub")});
    // Expenditure rows carry 'S' as Tipo, the value matched against APP in chapter lookups and
    // inserts.
    qUsciteM.setSql({QStringLiteral(
        "SELECT 'S' AS Tipo, UEB, Numero, Sub, Anno, ImportoBak, ResAnno2, ResAnno3, ResOltre, "
        "FlCop2, FlCop3, FlCopOltre, Cap, Art, COALESCE(Descrizione, Oggetto) AS "
        "Descrizione FROM tUscite WHERE ResAnno2 > 0 OR ResAnno3 > 0 OR ResOltre > 0 ORDER BY Anno, "
        "Numero, Sub")});
    for (const ResidueKind kind : ResidueKind::both())
        declareFields(query(kind), kind);
    // Binds the current Tipo, Anno, Capitolo, Articolo and FlCop every time the lookup opens.
    oqCFCAPITOLIPEG.beforeOpen = [this](AccountingLookup& lookup) { oqCFCAPITOLIPEGBeforeOpen(lookup); };
}

DatabaseExport::~DatabaseExport()
{
    // Ends the prepared lookup while the accounting session may still be open.
    oqCFCAPITOLIPEG.release();
}

// Renders a double as a plain SQL number, with a point as separator and no exponent, rounded to 15
// significant digits. For 1234.5, e is "1.23450000000000e+03": the digits are "12345" after
// dropping zeros, the exponent is 3 and there are four integer digits, giving "1234.5". For 0.05,
// the digits are "5", the exponent is -2 and the integer digits are -1, giving "0.05". 1200 gives
// digits "12", padded to "1200". 0.1 + 0.2 comes out as "0.3".
QString DatabaseExport::amountText(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    // d.dddddddddddddde±x: the 15 significant digits and where the point goes.
    const QString e = QString::number(value, 'e', 14);
    const bool negative = e.startsWith(u'-');
    const qsizetype mark = e.indexOf(u'e');
    QString digits = e.mid(negative ? 1 : 0, mark - (negative ? 1 : 0)).remove(u'.');
    const int exponent = e.mid(mark + 1).toInt();
    while (digits.endsWith(u'0'))
        digits.chop(1);
    const int integerDigits = exponent + 1;
    QString text;
    if (integerDigits <= 0)
        text = QStringLiteral("0.") + QString(-integerDigits, u'0') + digits;
    else if (integerDigits >= digits.size())
        text = digits + QString(integerDigits - digits.size(), u'0');
    else
        text = digits.left(integerDigits) + u'.' + digits.mid(integerDigits);
    return negative ? u'-' + text : text;
}

// Makes a single-quoted SQL literal with inner quotes doubled: l'anno becomes 'l''anno'.
QString DatabaseExport::quoted(const QString& text)
{
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

// Reads a column of the residue Esporta is on. m_tTabella is set only during Esporta, so this
// works only inside it.
QString DatabaseExport::sourceText(const char* field) const
{
    return m_tTabella->fieldByName(QString::fromLatin1(field)).asString();
}

// Today's date as a quoted dd/MM/yyyy literal, matching the 'DD/MM/YYYY' mask of the to_date
// calls.
QString DatabaseExport::dateText() const
{
    return quoted(today().toString(QStringLiteral("dd/MM/yyyy")));
}

// The quoted "Numero/Anno Descrizione" of the current residue. earlierOnServer builds the same
// text unquoted to recognise rows that a past run wrote.
QString DatabaseExport::subject() const
{
    return quoted(sourceText("Numero") + u'/' + sourceText("Anno") + u' ' + sourceText("Descrizione"));
}

// Copies the five members into the lookup. They must be set before each open; for revenue,
// creaImpegno sets FlCop to "N".
void DatabaseExport::oqCFCAPITOLIPEGBeforeOpen(AccountingLookup& DataSet)
{
    DataSet.setParameter(QStringLiteral("Tipo"), Tipo);
    DataSet.setParameter(QStringLiteral("Anno"), Anno);
    DataSet.setParameter(QStringLiteral("Capitolo"), Capitolo);
    DataSet.setParameter(QStringLiteral("Articolo"), Articolo);
    DataSet.setParameter(QStringLiteral("FlCop"), FlCop);
}

// Resets every per-run collection and id, and builds qTemp on the current session, logging into
// m_log.
void DatabaseExport::startRun()
{
    m_log.clear();
    m_commitments.clear();
    m_chapters.clear();
    IdCapitolo.clear();
    IdAcc.clear();
    NumAcc.clear();
    IdImp.clear();
    NumImp.clear();
    // The session was opened again: a statement prepared on the old one is gone.
    oqCFCAPITOLIPEG.release();
    qTemp = std::make_unique<AccountingStatement>(m_tables.acKestra, &m_log);
}

// Groups the created commitments by kind and exercise year. The map orders false before true, so
// accertamenti lines come before impegni, and it orders years as text, which sorts correctly for
// four-digit years. Each amount goes from its SQL text through double into Amount before it is
// summed.
QString DatabaseExport::summary() const
{
    const ExportRecord::DatabaseExport run = record();
    // Per kind, then year: accertamenti first, as the run creates them.
    QMap<std::pair<bool, QString>, std::pair<int, Amount>> groups;
    for (const Commitment& c : m_commitments) {
        auto& [count, sum] = groups[{c.kind.isExpenditure(), c.year}];
        ++count;
        sum = sum + Amount::fromDouble(c.amount.toDouble());
    }
    QStringList lines = {QStringLiteral("Capitoli creati: %1; capitoli aumentati: %2.")
                             .arg(run.chaptersCreated)
                             .arg(run.chaptersToppedUp)};
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        lines.append(QStringLiteral("%1 %2: %3, per %4.")
                         .arg(it.key().first ? QStringLiteral("Impegni") : QStringLiteral("Accertamenti"),
                              it.key().second)
                         .arg(it.value().first)
                         .arg(formatCurrency(it.value().second.toDouble())));
    lines.append(QStringLiteral("Totale: %1 tra accertamenti e impegni, per %2.")
                     .arg(run.revenues + run.expenditures)
                     .arg(formatCurrency(run.amount)));
    return lines.join(u'\n');
}

// Builds the record of this run from the collected chapters and commitments: the counts, the total
// amount, and the ids as named lists, such as "capitoli creati 57; accertamenti 12, 13". Empty
// lists are left out.
ExportRecord::DatabaseExport DatabaseExport::record() const
{
    ExportRecord::DatabaseExport run;
    run.server = m_tables.Host;
    run.schema = m_tables.CodIstat;
    QStringList created, toppedUp, revenues, expenditures;
    for (const Chapter& c : m_chapters)
        if (c.created)
            created.append(c.idCapitolo);
    // A chapter the run created is not counted again when later quotas add to it.
    for (const Chapter& c : m_chapters)
        if (!c.created && !created.contains(c.idCapitolo) && !toppedUp.contains(c.idCapitolo))
            toppedUp.append(c.idCapitolo);
    Amount total;
    // Each commitment goes to the revenue or the expenditure list by its kind, and the total adds
    // up every quota amount.
    for (const Commitment& c : m_commitments) {
        (c.kind.isRevenue() ? revenues : expenditures).append(c.id);
        total = total + Amount::fromDouble(c.amount.toDouble());
    }
    run.chaptersCreated = int(created.size());
    run.chaptersToppedUp = int(toppedUp.size());
    run.revenues = int(revenues.size());
    run.expenditures = int(expenditures.size());
    run.amount = total.toDouble();
    QStringList ids;
    const std::pair<const char*, const QStringList*> lists[] = {
        {"capitoli creati", &created}, {"capitoli aumentati", &toppedUp},
        {"accertamenti", &revenues}, {"impegni", &expenditures}};
    for (const auto& [name, list] : lists)
        if (!list->isEmpty())
            ids.append(QString::fromLatin1(name) + u' ' + list->join(QStringLiteral(", ")));
    run.ids = ids.join(QStringLiteral("; "));
    return run;
}

// Runs the whole export. The local checks come before any contact with the server, followed by the
// repeat questions, the opening of the session, the start question, the run and the final
// confirmation. Each return before the run leaves the server untouched. After the run starts,
// every exit either commits or rolls back, or closes the session when the rollback itself fails.
DatabaseExport::Outcome DatabaseExport::bbExportDbClick(OperationFeedback& feedback)
{
    QDateTime last;
    QStringList negative;
    try {
        // A valid date means that an export was confirmed before.
        last = ExportRecord::lastDatabaseExport(m_tables.cnOstrel);
        for (const ResidueKind kind : ResidueKind::both())
            negative += Reassessment::negativeParts(m_tables.cnOstrel, kind);
    } catch (const std::exception& e) {
        feedback.tellFailure(e);
        return Outcome::Failed;
    }
    // A negative quota would be left out while the others go: the residue
    // would reach Kestra split otherwise than it was registered.
    if (!negative.isEmpty()) {
        // Lists at most the first ten negative parts.
        feedback.tell(OperationFeedback::Notice::Error,
                      QStringLiteral("Alcune parti dei residui sono negative: correggerle nel programma e "
                                     "ripetere l'esportazione. Nulla è stato scritto nella banca dati di "
                                     "Kestra.\n%1")
                          .arg(negative.mid(0, 10).join(u'\n')));
        return Outcome::Failed;
    }
    const bool onRecord = last.isValid();
    if (onRecord
        && !feedback.ask(OperationFeedback::Question::RepeatDatabaseExport,
                         QStringLiteral("È già stata confermata un'esportazione il %1 alle %2: "
                                        "ripeterla duplica gli impegni. Proseguo?")
                             .arg(last.toString(QStringLiteral("dd/MM/yyyy")),
                                  last.toString(QStringLiteral("HH:mm")))))
        return Outcome::Declined;
    // Opens the session on the configured host. On failure, the reason is shown and the parameters
    // are opened for correction.
    if (QString reason; !m_tables.ApriKestra(m_tables.Host, &reason)) {
        feedback.tell(OperationFeedback::Notice::Error,
                      QStringLiteral("Non è stato possibile accedere alla banca dati di Kestra. "
                                     "Controllare nei parametri, oppure il file ")
                          + m_settingsBaseName
                          + QStringLiteral(".ini.\nSuccessivamente rilanciare l'esportazione.\n\n") + reason);
        feedback.showParameters();
        return Outcome::NotConnected;
    }
    // With no export on record locally, looks on the server for rows matching this run, which a
    // restored store or another copy of it could have written.
    if (!onRecord) {
        Earlier earlier;
        try {
            earlier = earlierOnServer();
        } catch (const std::exception& e) {
            feedback.tellFailure(e);
            return Outcome::Failed;
        }
        if (earlier.any()
            && !feedback.ask(OperationFeedback::Question::RepeatDatabaseExport,
                             QStringLiteral("Nella banca dati di Kestra ci sono già %1 accertamenti e %2 impegni "
                                            "di questo riaccertamento (stesso residuo, anno e importo), creati "
                                            "da un'esportazione che l'archivio non ha a registro: forse "
                                            "l'archivio è stato ripristinato da una copia di prima, o "
                                            "l'esportazione è stata fatta da un'altra copia dell'archivio. "
                                            "Ripeterla li duplica. Proseguo?")
                                 .arg(earlier.revenues)
                                 .arg(earlier.expenditures)))
            return Outcome::Declined;
    }
    if (!feedback.ask(OperationFeedback::Question::StartDatabaseExport, kQuestion))
        return Outcome::Declined;
    // Stays on through the run and the confirmation; off() is called before each closing message,
    // and the destructor covers any other exit.
    Busy busy(feedback);
    try {
        // Per-run state is reset only now, after the session is open.
        startRun();
        for (const ResidueKind kind : ResidueKind::both())
            Esporta(kind, &feedback);
        // Releases the lookup before the commit or rollback, while the session is still open.
        oqCFCAPITOLIPEG.release();
        if (feedback.ask(OperationFeedback::Question::ConfirmDatabaseExport,
                         summary() + QStringLiteral("\n\n") + kConfirm)) {
            // The record is written first and kept only when the server
            // commits: an export is never on record without having happened.
            ExportRecord::DatabaseExport run = record();
            run.when = QDateTime::currentDateTime();
            // If the server commit throws, the outer catch rolls the server back, and this local
            // transaction is never committed.
            StoreTransaction recorded(m_tables.cnOstrel);
            ExportRecord::add(m_tables.cnOstrel, run);
            m_tables.acKestra.commit();
            // qTemp is dropped once the server has committed; the next run builds a new one.
            qTemp.reset();
            try {
                // Only this can fail after the server commit, so the export counts as Committed
                // even when its record is lost.
                recorded.commit();
            } catch (const std::exception& e) {
                busy.off();
                feedback.tell(OperationFeedback::Notice::Error,
                              QStringLiteral("L'esportazione è stata confermata in Kestra, ma "
                                             "l'archivio non ha potuto registrarla: %1")
                                  .arg(errorText(e)));
                return Outcome::Committed;
            }
            busy.off();
            feedback.tell(OperationFeedback::Notice::Information, kDone);
            return Outcome::Committed;
        }
        busy.off();
        // The user declined the confirmation, so nothing is kept on the server.
        m_tables.acKestra.rollback();
        feedback.tell(OperationFeedback::Notice::Information, kDiscarded);
        return Outcome::Discarded;
    } catch (const std::exception& e) {
        busy.off();
        try {
            m_tables.acKestra.rollback();
        } catch (const std::exception&) {
            // Closing ends the transaction without a commit just the same.
            m_tables.acKestra.close();
        }
        // Releases the lookup in case the failure left it prepared.
        oqCFCAPITOLIPEG.release();
        // The office reads what went wrong, not the program's class names.
        feedback.tell(OperationFeedback::Notice::Plain,
                      QStringLiteral("Si è verificato un errore, nulla è stato scritto nella banca dati di Kestra: ")
                          + errorText(e));
        return Outcome::Failed;
    }
}

// Counts the server commitments with no act and no responsibility centre in 2016-2018 whose year,
// subject and amount in cents match a quota this run would create. Subjects are cut to 255
// characters on both sides, so a truncated column still matches. For example, 1234.5 for 2016 on
// residue 12/2014 keys as "2016|12/2014 <description>|123450". Every matching server row counts,
// so two rows for one quota count as two.
DatabaseExport::Earlier DatabaseExport::earlierOnServer()
{
    // Year, subject and amount in cents of every quota this run would create.
    const auto key = [](const QString& year, const QString& subject, double amount) {
        return year + u'|' + subject.left(255) + u'|' + QString::number(qint64(std::llround(amount * 100)));
    };
    Earlier earlier;
    for (const ResidueKind kind : ResidueKind::both()) {
        DataSet& q = query(kind);
        // Reopened so that the query reads the store as it is now.
        q.close();
        q.open();
        QSet<QString> quotas;
        for (q.first(); !q.eof(); q.next()) {
            const QString subject = q.fieldByName(QStringLiteral("Numero")).asString() + u'/'
                + q.fieldByName(QStringLiteral("Anno")).asString() + u' '
                + q.fieldByName(QStringLiteral("Descrizione")).asString();
            for (const Quota& quota : kQuotas) {
                const double value = q.fieldByName(QString::fromLatin1(quota.column)).asFloat();
                // Only positive quotas are created by Esporta, so only those are looked for.
                if (value > 0)
                    quotas.insert(key(QString::fromLatin1(quota.year), subject, value));
            }
        }
        q.close();
        // With no quotas of this kind, the server is not queried for it.
        if (quotas.isEmpty())
            continue;
        // Only rows as this program writes them: no act, no responsibility centre.
        QSqlQuery found = m_tables.acKestra.query(
            kind.isRevenue() ? QStringLiteral("SELECT ESER, OGGETTO, IMPINI FROM CFACCERTAMENTI WHERE ESER IN "
                                              "(2016, 2017, 2018) AND IDATTO = 0 AND CODCDR = 0")
                             : QStringLiteral("SELECT ESER, OGGETTO, IMPINI FROM CFIMPEGNI WHERE ESER IN "
                                              "(2016, 2017, 2018) AND IDATTO = 0 AND CODCDR = 0"));
        int& count = kind.isRevenue() ? earlier.revenues : earlier.expenditures;
        while (found.next())
            if (quotas.contains(key(QString::number(found.value(0).toInt()), found.value(1).toString(),
                                    found.value(2).toDouble())))
                ++count;
    }
    return earlier;
}

// Walks the residues of one kind. For each positive quota, it sets Anno to the quota's year and,
// for expenditure, sets FlCop to "S" or "N" from the quota's flag, then creates the commitment. A
// zero, negative or NaN quota is skipped by !(value > 0). An Error raised on a residue is rethrown
// with its kind, number, year, sub and chapter added, keeping the class name.
void DatabaseExport::Esporta(ResidueKind kind, OperationFeedback* feedback)
{
    DataSet& tTabella = query(kind);
    const QString label = kind.label();
    tTabella.close();
    tTabella.open();
    // sourceText and the commitment builders read the current row through this pointer.
    m_tTabella = &tTabella;
    m_kind = kind;
    const int total = tTabella.recordCount();
    int done = 0;
    if (feedback)
        feedback->progress(label, done, total);
    for (tTabella.first(); !tTabella.eof(); tTabella.next()) {
        try {
            for (const Quota& quota : kQuotas) {
                const double value = tTabella.fieldByName(QString::fromLatin1(quota.column)).asFloat();
                if (!(value > 0))
                    continue;
                Anno = QString::fromLatin1(quota.year);
                if (kind.isExpenditure()) {
                    FlCop = QStringLiteral("N");
                    if (tTabella.fieldByName(QString::fromLatin1(quota.flag)).asBoolean())
                        FlCop = QStringLiteral("S");
                }
                if (kind.isRevenue())
                    CreaAcc(amountText(value));
                else
                    CreaImp(amountText(value));
            }
        } catch (const Error& e) {
            // Which residue, so that it can be found and put right.
            const QString sub = sourceText("Sub");
            throw Error(e.className(),
                        QStringLiteral("%1 %2/%3%4, capitolo %5/%6: %7")
                            .arg(kind.isRevenue() ? QStringLiteral("Accertamento") : QStringLiteral("Impegno"),
                                 sourceText("Numero"), sourceText("Anno"),
                                 sub.isEmpty() ? QString() : QStringLiteral(" sub ") + sub,
                                 sourceText("Cap"), sourceText("Art"), e.message()));
        }
        if (feedback)
            feedback->progress(label, ++done, total);
    }
    tTabella.close();
    m_tTabella = nullptr;
    // Gives the per-programme and the per-centre tables a row keyed 0 for every chapter that has
    // none yet, which takes in the chapters that this kind's quotas created. The pass for the
    // second kind finds only its own new chapters.
    qTemp->set({QStringLiteral(
        "INSERT INTO CFPEGPERPROGRAMMI (IDCAPITOLO, IDPROGETTO, STANZINI, VARAUM, VARDIM) SELECT "
        "IDCAPITOLO, 0, STANZINI, VARAUM, VARDIM FROM CFCAPITOLIPEG WHERE IDCAPITOLO NOT IN (SELECT "
        "IDCAPITOLO FROM CFPEGPERPROGRAMMI)")});
    qTemp->execute();
    qTemp->set({QStringLiteral(
        "INSERT INTO CFPEGPERCdC (IDCAPITOLO, CODCDC, IMPSTA, IMPVARAUM, IMPVARDIM, ASSESTANNPREC) "
        "SELECT IDCAPITOLO, 0 , STANZINI, VARAUM, VARDIM, ASSESTANNPREC FROM CFCAPITOLIPEG WHERE "
        "IDCAPITOLO NOT IN (SELECT IDCAPITOLO FROM CFPEGPERCdC)")});
    qTemp->execute();
}

void DatabaseExport::CreaAcc(const QString& Importo)
{
    creaImpegno(ResidueKind::Revenue, Importo);
}

void DatabaseExport::CreaImp(const QString& Importo)
{
    creaImpegno(ResidueKind::Expenditure, Importo);
}

// Creates one accertamento or impegno for the current quota. The id is the table's maximum plus
// one, and the number is the maximum within the quota's exercise Anno plus one, both read inside
// the open transaction, so numbering continues from earlier quotas of this run. For example, if
// the highest number in 2016 is 40, the next one is 41.
void DatabaseExport::creaImpegno(ResidueKind kind, const QString& Importo)
{
    const bool revenue = kind.isRevenue();
    const QString table = revenue ? QStringLiteral("cfaccertamenti") : QStringLiteral("cfimpegni");
    const QString id = revenue ? QStringLiteral("idacc") : QStringLiteral("idimp");
    const QString number = revenue ? QStringLiteral("numacc") : QStringLiteral("numimp");
    qTemp->set({QStringLiteral("SELECT NVL(MAX(%1), 0) + 1").arg(id), QStringLiteral("FROM ") + table});
    const QString newId = qTemp->value();
    qTemp->set({QStringLiteral("SELECT NVL(MAX(%1), 0) + 1").arg(number), QStringLiteral("FROM ") + table,
                QStringLiteral("WHERE Eser = ") + Anno});
    const QString newNumber = qTemp->value();
    (revenue ? IdAcc : IdImp) = newId;
    (revenue ? NumAcc : NumImp) = newNumber;

    // Tipo, chapter and article come from the residue, while Anno and FlCop were set by Esporta.
    // Revenue chapters are always looked up with FlCop "N".
    oqCFCAPITOLIPEG.close();
    Tipo = sourceText("Tipo");
    Capitolo = sourceText("Cap");
    Articolo = sourceText("Art");
    if (revenue)
        FlCop = QStringLiteral("N");
    oqCFCAPITOLIPEG.open();
    // If no chapter exists for the quota's year with this flag, one is created from the chapter of
    // the residue's year; otherwise the found chapter is increased.
    if (oqCFCAPITOLIPEG.isEmpty()) {
        CreaCapitolo(Importo);
    } else {
        // The update is narrowed to this row, so it is read first.
        IdCapitolo = oqCFCAPITOLIPEG.value(0);
        AggiornaCapitolo(Importo);
    }

    const QString date = dateText();
    const QString oggetto = subject();
    // The header row takes the quota as its initial amount, with act and responsibility centre set
    // to 0.
    if (revenue)
        qTemp->set({QStringLiteral("INSERT INTO CFACCERTAMENTI (IDACC, ESER, NUMACC, DTAACC, IDATTO, "
                                   "OGGETTO, CODCDR, IDCAPITOLO, IMPINI) VALUES (")
                    + IdAcc + QStringLiteral(", ") + Anno + QStringLiteral(", ") + NumAcc
                    + QStringLiteral(", ") + QStringLiteral("to_date(") + date
                    + QStringLiteral(", 'DD/MM/YYYY'), ") + QStringLiteral("0, ") + oggetto
                    + QStringLiteral(", ") + QStringLiteral("0, ") + IdCapitolo + QStringLiteral(", ")
                    + Importo + u')'});
    else
        qTemp->set({QStringLiteral("INSERT INTO CFIMPEGNI (IDIMP, ESER, NUMIMP, DTAIMP, IDATTO, "
                                   "OGGETTO, CODCDR, IDCAPITOLO, IMPINI) VALUES (")
                    + IdImp + QStringLiteral(", ") + Anno + QStringLiteral(", ") + NumImp
                    + QStringLiteral(", ") + QStringLiteral("to_date(") + date
                    + QStringLiteral(", 'DD/MM/YYYY'), ") + QStringLiteral("0, ") + oggetto
                    + QStringLiteral(", ") + QStringLiteral("0, ") + IdCapitolo + QStringLiteral(", ")
                    + Importo + u')'});
    qTemp->execute();

    const QString detailHead =
        revenue ? QStringLiteral("INSERT INTO CFDETTACCERTAMENTI (IDACC, NUMDETTACC, DTAMOV, IDATTO, "
                                 "OGGETTO, CODCDR, IDCREDDEB, IMPINI) VALUES (")
                : QStringLiteral("INSERT INTO CFDETTIMPEGNI (IDIMP, NUMDETTIMP, DTAMOV, IDATTO, "
                                 "OGGETTO, CODCDR, IDCREDDEB, IMPINI) VALUES (");
    // The detail's creditor or debtor id is copied from the detail of the commitment on the
    // residue's own chapter, which is found through the residue's original year rather than the
    // quota's.
    const QString subqueries =
        revenue ? QStringLiteral("(SELECT IDCREDDEB FROM CFDETTACCERTAMENTI WHERE IDACC = (")
                      + QStringLiteral("SELECT IDACC FROM CFACCERTAMENTI WHERE IDCAPITOLO = (")
                : QStringLiteral("(SELECT IDCREDDEB FROM CFDETTIMPEGNI WHERE IDIMP = (")
                      + QStringLiteral("SELECT IDIMP FROM CFIMPEGNI WHERE IDCAPITOLO = (");
    qTemp->set({detailHead + newId + QStringLiteral(", ") + QStringLiteral("1, ")
                + QStringLiteral("to_date(") + dateText() + QStringLiteral(", 'DD/MM/YYYY'), ")
                + QStringLiteral("0, ") + oggetto + QStringLiteral(", ") + QStringLiteral("0, ")
                + subqueries + QStringLiteral("SELECT IDCAPITOLO FROM CFCAPITOLIPEG WHERE APP = ")
                + quoted(sourceText("Tipo")) + QStringLiteral(" ") + QStringLiteral("AND ESER = ")
                + sourceText("Anno") + QStringLiteral(" ") + QStringLiteral("AND CAP = ")
                + sourceText("Cap") + QStringLiteral(" ") + QStringLiteral("AND ART = ")
                + sourceText("Art") + QStringLiteral("))), ") + Importo + u')'});
    qTemp->execute();
    // Closed so that the next quota reopens it with its own parameters.
    oqCFCAPITOLIPEG.close();

    // Kept for summary and record: kind, id, exercise year, number, chapter, amount text and the
    // residue's subject.
    m_commitments.push_back({kind, newId, Anno, newNumber, IdCapitolo, Importo,
                             sourceText("Numero") + u'/' + sourceText("Anno") + u' '
                                 + sourceText("Descrizione")});
}

// Creates the quota's chapter in Anno as a copy of the same chapter and article in the residue's
// year. It takes the classification columns and CODGEST from the source, sets PROPOSTA, STANZINI
// and ASSESTANNPLUR to the quota amount, sets VARAUM and VARDIM to 0, and sets FLCOPFPLUR to
// FlCop. The new id is the table maximum plus one.
void DatabaseExport::CreaCapitolo(const QString& Importo)
{
    qTemp->set({QStringLiteral("SELECT NVL(MAX(idcapitolo), 0) + 1"), QStringLiteral("FROM cfcapitolipeg")});
    IdCapitolo = qTemp->value();

    const QString tipo = quoted(sourceText("Tipo"));
    const QString residueYear = sourceText("Anno");
    const QString where = QStringLiteral("WHERE APP = ") + tipo + QStringLiteral(" AND CAP = ") + Capitolo
        + QStringLiteral(" AND ART = ") + Articolo + QStringLiteral(" AND ESER = ") + residueYear;
    // The copy needs exactly one row to copy: none would leave the new
    // commitment on a chapter that does not exist, several would insert
    // several rows under the same new id.
    qTemp->set({QStringLiteral("SELECT COUNT(*), MIN(IDCAPITOLO)"), QStringLiteral("FROM CFCAPITOLIPEG"), where});
    const QStringList source = qTemp->row();
    // row() returns the count and the lowest id. With several source rows, the copy is narrowed to
    // that lowest id: if rows 3 and 9 are found, only 3 is copied.
    const int rows = source.value(0).toInt();
    if (rows == 0)
        throw EDatabaseError(
            QStringLiteral("Impossibile creare il capitolo %1 %2 articolo %3 del %4: nel %5 non esiste "
                           "il capitolo %1 %2 articolo %3 da copiare")
                .arg(m_kind.isRevenue() ? QStringLiteral("di entrata") : QStringLiteral("di spesa"),
                     Capitolo, Articolo, Anno, residueYear));

    qTemp->set({QStringLiteral("INSERT INTO CFCAPITOLIPEG (IDCAPITOLO, ESER, CODCDR, APP, UEB, CODVOCE, CAP, "
                               "ART, CODTIT, CODCAT, CODFNZ, CODRIS, CODSER, CODINT, PROPOSTA, STANZINI, "
                               "VARAUM, VARDIM, ASSESTANNPLUR, CODGEST, FLCOPFPLUR) SELECT ")
                + IdCapitolo + QStringLiteral(", ") + Anno + QStringLiteral(", ") + QStringLiteral("CODCDR, ")
                + tipo + QStringLiteral(", ") + QStringLiteral("UEB, ") + QStringLiteral("CODVOCE, ")
                + Capitolo + QStringLiteral(", ") + Articolo + QStringLiteral(", ")
                + QStringLiteral("CODTIT, ") + QStringLiteral("CODCAT, ") + QStringLiteral("CODFNZ, ")
                + QStringLiteral("CODRIS, ") + QStringLiteral("CODSER, ") + QStringLiteral("CODINT, ")
                + Importo + QStringLiteral(", ") + Importo + QStringLiteral(", ") + QStringLiteral("0, 0, ")
                + Importo + QStringLiteral(", CODGEST, ") + quoted(FlCop) + QStringLiteral(" ")
                + QStringLiteral("FROM CFCAPITOLIPEG ") + where
                + (rows > 1 ? QStringLiteral(" AND IDCAPITOLO = ") + source.value(1) : QString())});
    qTemp->execute();
    m_chapters.push_back({true, IdCapitolo, sourceText("Tipo"), Anno, Capitolo, Articolo, FlCop, Importo});
}

// Adds the quota to the found chapter's PROPOSTA, STANZINI and ASSESTANNPLUR, leaving the
// variations alone.
void DatabaseExport::AggiornaCapitolo(const QString& Importo)
{
    // Only the row the lookup found: the same chapter may be there under
    // the other coverage flag too.
    qTemp->set({QStringLiteral("UPDATE CFCAPITOLIPEG SET PROPOSTA = PROPOSTA + ") + Importo
                + QStringLiteral(", ") + QStringLiteral("STANZINI = STANZINI + ") + Importo
                + QStringLiteral(", ") + QStringLiteral("ASSESTANNPLUR = ASSESTANNPLUR + ") + Importo
                + QStringLiteral(" ") + QStringLiteral("WHERE APP = ") + quoted(sourceText("Tipo"))
                + QStringLiteral(" AND CAP = ") + Capitolo + QStringLiteral(" AND ART = ") + Articolo
                + QStringLiteral(" AND ESER = ") + Anno + QStringLiteral(" AND IDCAPITOLO = ")
                + IdCapitolo});
    qTemp->execute();
    // Recorded as not created; record() counts it once among the topped-up chapters, and not at
    // all if this run created it.
    m_chapters.push_back({false, IdCapitolo, sourceText("Tipo"), Anno, Capitolo, Articolo, FlCop, Importo});
}

} // namespace ostrel
