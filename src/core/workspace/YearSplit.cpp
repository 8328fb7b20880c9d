/*
 * Applies the yearly reassessment's outcome rules to the record the main window shows. Each check
 * turns the record into a residue and an outcome through YearStore and passes them to the rule
 * functions. Their refusals become the Italian texts shown, and columnOf maps a refused field back
 * to the query column to focus. causeChoices and details feed the window's choice list and the
 * line under the description.
 */
#include "YearSplit.h"

#include "core/ordinary/ResidueRecord.h"
#include "core/ordinary/YearStore.h"
#include "core/platform/DataSet.h"
#include "core/platform/Field.h"

namespace ostrel::YearSplit {

// Motivation, and any value not listed, falls through to the Motivation column.
QString columnOf(OutcomeField field)
{
    switch (field) {
    case OutcomeField::Amount:
        return QStringLiteral("Importo");
    case OutcomeField::Year:
        return QStringLiteral("Anno");
    case OutcomeField::Eliminated:
        return QString::fromLatin1(YearStore::Column::Eliminated);
    case OutcomeField::Cause:
        return QString::fromLatin1(YearStore::Column::Cause);
    case OutcomeField::ReimputedN1:
        return QString::fromLatin1(YearStore::Column::reimputed(ReassessmentYear::Slot::FirstYear));
    case OutcomeField::ReimputedN2:
        return QString::fromLatin1(YearStore::Column::reimputed(ReassessmentYear::Slot::SecondYear));
    case OutcomeField::ReimputedN3:
        return QString::fromLatin1(YearStore::Column::reimputed(ReassessmentYear::Slot::ThirdYear));
    case OutcomeField::ReimputedLater:
        return QString::fromLatin1(YearStore::Column::reimputed(ReassessmentYear::Slot::Later));
    case OutcomeField::Kept:
        return QString::fromLatin1(YearStore::Column::Kept);
    case OutcomeField::Doubtful:
        return QString::fromLatin1(YearStore::Column::Doubtful);
    case OutcomeField::Motivation:
        break;
    }
    return QString::fromLatin1(YearStore::Column::Motivation);
}

Refusal check(const DataSet& record, ResidueKind kind, const ReassessmentYear& year)
{
    const QList<OutcomeRefusal> refusals =
        checkOutcome(YearStore::residueOf(record, kind), YearStore::outcomeOf(record, kind), year);
    if (refusals.isEmpty())
        return {};
    // A header line, then one "– message;" line per refusal, with the last semicolon turned into a
    // full stop: two refusals a and b give three lines, the last "– b.".
    QStringList lines{QStringLiteral("Il residuo non può essere registrato così:")};
    for (const OutcomeRefusal& r : refusals)
        lines.append(QStringLiteral("– ") + r.message + u';');
    lines.last().chop(1);
    lines.last().append(u'.');
    // Parts that do not add up are put right from the first of them.
    const OutcomeField first = refusals.first().field;
    return {lines.join(u'\n'), columnOf(first == OutcomeField::Amount ? OutcomeField::Eliminated : first)};
}

bool reimputable(const DataSet& record, ResidueKind kind, const ReassessmentYear& year)
{
    // An empty refusal text means the residue can be re-imputed.
    return reimputationRefusal(YearStore::residueOf(record, kind), year).isEmpty();
}

QString notes(const DataSet& record, ResidueKind kind, const ReassessmentYear& year)
{
    // No open data set, or no record, gives no notes.
    if (!record.isActive() || record.isEmpty())
        return QString();
    const OrdinaryResidue residue = YearStore::residueOf(record, kind);
    QStringList notes;
    const QString closed = reimputationRefusal(residue, year);
    if (!closed.isEmpty())
        notes.append(QStringLiteral("Non reimputabile: ") + closed + u'.');
    // Compares the residue's year of origin with the year of the residues.
    if (keepingNeedsMotivation(residue.yearOfOrigin, year.residuesYear()))
        notes.append(QStringLiteral("Residuo del %1, cinque o più anni prima del %2: per mantenerlo serve la "
                                    "motivazione.")
                         .arg(residue.yearOfOrigin)
                         .arg(year.residuesYear()));
    // The notes, at most two, are joined by a space into one line.
    return notes.join(u' ');
}

QList<QPair<QString, QString>> causeChoices(ResidueKind kind)
{
    // The leading empty pair lets the choice show no cause.
    QList<QPair<QString, QString>> choices{{QString(), QString()}};
    for (const EliminationCause cause : EliminationCauses::forKind(kind))
        choices.append({EliminationCauses::code(cause), EliminationCauses::label(cause)});
    return choices;
}

QString details(const DataSet& record)
{
    // A field the query lacks counts as empty text; values are trimmed, so blanks add nothing.
    const auto text = [&](const char* name) {
        const Field* f = record.findField(QString::fromLatin1(name));
        return f ? f->asString().trimmed() : QString();
    };
    QStringList parts;
    if (const QString s = text("Soggetto"); !s.isEmpty())
        parts.append(QStringLiteral("Soggetto: ") + s);
    // An unknown code, or Constraint::None, adds nothing.
    if (const auto c = constraintFromCode(text("Vincolo")); c && *c != Constraint::None)
        parts.append(constraintLabel(*c));
    if (const QString s = text("PianoConti"); !s.isEmpty())
        parts.append(QStringLiteral("Piano dei conti: ") + s);
    if (const QString s = text("CIG"); !s.isEmpty())
        parts.append(QStringLiteral("CIG ") + s);
    if (const QString s = text("CUP"); !s.isEmpty())
        parts.append(QStringLiteral("CUP ") + s);
    // E.g. a record with only Soggetto and CIG gives "Soggetto: … · CIG …".
    return parts.join(QStringLiteral(" · "));
}

} // namespace ostrel::YearSplit
