/*
 * Gives the residue types their texts: a key's label, a key's hash for QHash, each constraint's
 * code and Italian label, the constraint for a code, and the Italian text of wrong lines, for one
 * line or gathered into one message for a file.
 */
#include "ResidueRecord.h"

namespace ostrel {

QString ResidueKey::label() const
{
    // The sub-number is added only when it is not zero, so a revenue key 2023 / 45 with sub 0
    // reads "entrata 2023 / 45".
    QString text = QStringLiteral("%1 %2 / %3")
                       .arg(kind.isRevenue() ? QStringLiteral("entrata") : QStringLiteral("uscita"))
                       .arg(anno)
                       .arg(numero);
    if (sub != 0)
        text += QStringLiteral(" - %1").arg(sub);
    return text;
}

size_t qHash(const ResidueKey& key, size_t seed)
{
    // Hashes the same four fields that the defaulted operator== compares, with the kind reduced to
    // whether it is revenue, so equal keys always give equal hashes.
    return qHashMulti(seed, key.kind.isRevenue(), key.anno, key.numero, key.sub);
}

QString constraintCode(Constraint constraint)
{
    switch (constraint) {
    case Constraint::Law:
        return QStringLiteral("L");
    case Constraint::Transfers:
        return QStringLiteral("T");
    case Constraint::Loans:
        return QStringLiteral("M");
    case Constraint::Authority:
        return QStringLiteral("E");
    case Constraint::None:
        break;
    }
    return QString();
}

QString constraintLabel(Constraint constraint)
{
    switch (constraint) {
    case Constraint::Law:
        return QStringLiteral("Vincolo derivante da leggi e dai principi contabili");
    case Constraint::Transfers:
        return QStringLiteral("Vincolo derivante da trasferimenti");
    case Constraint::Loans:
        return QStringLiteral("Vincolo derivante dalla contrazione di mutui");
    case Constraint::Authority:
        return QStringLiteral("Vincolo formalmente attribuito dall'ente");
    case Constraint::None:
        break;
    }
    return QString();
}

std::optional<Constraint> constraintFromCode(const QString& written)
{
    // Case and surrounding blanks are dropped before the text is compared with each constraint's
    // code, so " t " gives Transfers; text matching no code yields nullopt.
    const QString code = written.trimmed().toUpper();
    for (Constraint c : {Constraint::None, Constraint::Law, Constraint::Transfers, Constraint::Loans,
                         Constraint::Authority})
        if (code == constraintCode(c))
            return c;
    return std::nullopt;
}

QString LineError::text() const
{
    if (column.isEmpty())
        return QStringLiteral("riga %1: %2").arg(line).arg(message);
    return QStringLiteral("riga %1, colonna %2: %3").arg(line).arg(column, message);
}

QString lineErrorsMessage(const QString& path, const QList<LineError>& errors, int shown)
{
    // One error takes the singular wording; with the default shown = 50 and 53 errors, 50 error
    // lines follow and then "… e altri 3.".
    QString text = errors.size() == 1
                       ? QStringLiteral("Il file '%1' ha un errore; nessun dato è stato modificato:").arg(path)
                       : QStringLiteral("Il file '%1' ha %2 errori; nessun dato è stato modificato:")
                             .arg(path)
                             .arg(errors.size());
    for (qsizetype i = 0; i < errors.size() && i < shown; ++i)
        text += u'\n' + errors[i].text();
    if (errors.size() > shown)
        text += QStringLiteral("\n… e altri %1.").arg(errors.size() - shown);
    return text;
}

} // namespace ostrel
