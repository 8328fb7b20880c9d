/*
 * Lists the elimination causes allowed for each residue kind and converts between a cause and its
 * stored code, its display label and a one-line explanation. `forKind` is the single source of the
 * causes a kind admits. `appliesTo` and `fromText` both go through it, so editing its lists
 * changes what is accepted and which codes the refusal messages offer. `fromText` matches text
 * only against the code or label of the kind's own causes, plus one alias on expenditure.
 */
#include "EliminationCause.h"

#include <QStringList>

namespace ostrel::EliminationCauses {

QList<EliminationCause> forKind(ResidueKind kind)
{
    using C = EliminationCause;
    // Revenue admits five causes and expenditure three. This order is the order of the lists and
    // of the codes quoted in refusals.
    if (kind.isRevenue())
        return {C::Inesigibile, C::Insussistente, C::Prescritto, C::Stralcio, C::Riclassificazione};
    return {C::Economia, C::Prescritto, C::Riclassificazione};
}

bool appliesTo(EliminationCause cause, ResidueKind kind)
{
    return forKind(kind).contains(cause);
}

QString code(EliminationCause cause)
{
    // Economia leaves the switch and reaches the final return, so every enumerator is listed and
    // the function ends with a return.
    switch (cause) {
    case EliminationCause::Inesigibile:
        return QStringLiteral("inesigibile");
    case EliminationCause::Insussistente:
        return QStringLiteral("insussistente");
    case EliminationCause::Prescritto:
        return QStringLiteral("prescritto");
    case EliminationCause::Stralcio:
        return QStringLiteral("stralcio");
    case EliminationCause::Riclassificazione:
        return QStringLiteral("riclassificazione");
    case EliminationCause::Economia:
        break;
    }
    return QStringLiteral("economia");
}

QString label(EliminationCause cause)
{
    switch (cause) {
    case EliminationCause::Inesigibile:
        return QStringLiteral("Inesigibile");
    case EliminationCause::Insussistente:
        return QStringLiteral("Insussistente");
    case EliminationCause::Prescritto:
        return QStringLiteral("Prescritto");
    case EliminationCause::Stralcio:
        return QStringLiteral("Stralcio");
    case EliminationCause::Riclassificazione:
        return QStringLiteral("Riclassificazione");
    case EliminationCause::Economia:
        break;
    }
    return QStringLiteral("Economia / insussistenza");
}

QString explanation(EliminationCause cause)
{
    switch (cause) {
    case EliminationCause::Inesigibile:
        return QStringLiteral("il credito non si può riscuotere (debitore insolvente o irreperibile)");
    case EliminationCause::Insussistente:
        return QStringLiteral("il credito non è dovuto, è stato registrato per errore o è già stato "
                              "riscosso altrove");
    case EliminationCause::Prescritto:
        return QStringLiteral("il credito o il debito è prescritto");
    case EliminationCause::Stralcio:
        return QStringLiteral("credito di dubbia esigibilità con più di tre anni tolto dal conto del "
                              "bilancio; la riscossione prosegue fino alla prescrizione");
    case EliminationCause::Riclassificazione:
        return QStringLiteral("registrato sul capitolo sbagliato: eliminato qui e registrato di nuovo "
                              "su quello giusto");
    case EliminationCause::Economia:
        break;
    }
    return QStringLiteral("l'obbligazione non è più dovuta o è dovuta per meno");
}

std::optional<EliminationCause> fromText(ResidueKind kind, const QString& written, QString* why)
{
    // simplified() trims the text and collapses inner runs of blanks, so ' Economia  /
    // insussistenza ' still matches the label.
    const QString text = written.simplified().toLower();
    const QList<EliminationCause> causes = forKind(kind);
    // Only the kind's own causes are tried, so 'stralcio' on an expenditure is refused even though
    // it is a known code.
    for (EliminationCause c : causes)
        if (text == code(c) || text == label(c).toLower())
            return c;
    // On expenditure 'insussistente' is not a cause code, so it and 'insussistenza' map to
    // Economia. On revenue, 'insussistente' has already matched its own cause above.
    if (kind.isExpenditure() && (text == u"insussistente" || text == u"insussistenza"))
        return EliminationCause::Economia;
    // The message lists the kind's codes in order, for example 'economia, prescritto,
    // riclassificazione' for expenditure, and quotes the trimmed text as written. An empty text
    // gets the shorter 'manca la causa' form.
    if (why) {
        QStringList codes;
        for (EliminationCause c : causes)
            codes.append(code(c));
        const QString list = codes.join(QStringLiteral(", "));
        *why = text.isEmpty()
                   ? QStringLiteral("manca la causa (%1)").arg(list)
                   : QStringLiteral("'%1' non è una causa di eliminazione %2: si usa una tra %3")
                         .arg(written.trimmed(),
                              kind.isRevenue() ? QStringLiteral("di un'entrata")
                                               : QStringLiteral("di un'uscita"),
                              list);
    }
    return std::nullopt;
}

} // namespace ostrel::EliminationCauses
