/*
 * A single table, kEntries, ties each Document to its command-line name, its title pattern, its
 * button caption and its template file, and every lookup here walks that table in its declared
 * order. refusal compares a requested name with the year names and a fixed list of extraordinary
 * names to tell which kind of store the name belongs to. headerVariables and bindTemplate work as
 * a pair: the first builds the header map from the authority and the year, and the second loads
 * the template and answers the report's variable requests from that map.
 */
#include "YearDocuments.h"

#include "Authority.h"
#include "ReportRules.h"

#include "reportengine/Report.h"

namespace ostrel::YearDocuments {

namespace {

struct Entry {
    Document document;
    const char* name;
    const char* title; // %1 is N
    const char* caption;
    const char* templateName;
};

// The order of these entries is the order in which all() and yearNames() return the documents.
// Each of the seven Document values has exactly one entry.
const Entry kEntries[] = {
    {Document::ByYear, "by-year", "Residui conservati al 31/12/%1 per anno di provenienza e capitolo",
     "Residui per anno", "ResiduiPerAnno.html"},
    {Document::Eliminations, "eliminations", "Residui eliminati al 31/12/%1 per settore, con causa e motivazione",
     "Eliminazioni", "Eliminazioni.html"},
    {Document::Reimputations, "reimputations",
     "Residui reimputati al 31/12/%1 per esercizio di reimputazione, settore e classificazione", "Reimputazioni",
     "Reimputazioni.html"},
    {Document::Stralcio, "stralcio", "Crediti stralciati dal conto del bilancio al 31/12/%1", "Crediti stralciati",
     "Stralcio.html"},
    {Document::Fpv, "fpv", "Fondo pluriennale vincolato dalla reimputazione dei residui al 31/12/%1",
     "Fondo pluriennale", "FondoPluriennale.html"},
    {Document::Variation, "variation", "Variazione di esigibilità del bilancio per i residui reimputati al 31/12/%1",
     "Variazione di bilancio", "Variazione.html"},
    {Document::Checks, "checks", "Verifiche prima della firma del riaccertamento dei residui al 31/12/%1",
     "Verifiche", "VerificheEsercizio.html"},
};

// This is a linear search. A value missing from the table, such as an out-of-range cast, falls
// back to the first entry (ByYear), so the function always returns a valid reference.
const Entry& entry(Document document)
{
    for (const Entry& e : kEntries)
        if (e.document == document)
            return e;
    return kEntries[0];
}

} // namespace

QList<Document> all()
{
    QList<Document> list;
    for (const Entry& e : kEntries)
        list.append(e.document);
    return list;
}

QString name(Document document)
{
    return QString::fromLatin1(entry(document).name);
}

// The name must match exactly and case matters. An unknown name gives nullopt.
std::optional<Document> fromName(const QString& name)
{
    for (const Entry& e : kEntries)
        if (name == QLatin1String(e.name))
            return e.document;
    return std::nullopt;
}

// The year replaces %1. For example, ByYear with 2024 gives "Residui conservati al 31/12/2024 per
// anno di provenienza e capitolo".
QString title(Document document, int residuesYear)
{
    return QString::fromUtf8(entry(document).title).arg(residuesYear);
}

QString caption(Document document)
{
    return QString::fromUtf8(entry(document).caption);
}

QString templateName(Document document)
{
    return QString::fromLatin1(entry(document).templateName);
}

// "checks" is also a year name, so refusal never refuses it from either kind of store.
QStringList extraordinaryNames()
{
    return {QStringLiteral("detail"), QStringLiteral("all51"), QStringLiteral("all52"), QStringLiteral("checks")};
}

QStringList yearNames()
{
    QStringList names;
    for (const Entry& e : kEntries)
        names.append(QString::fromLatin1(e.name));
    return names;
}

QString refusal(const QString& name, const ReassessmentYear& year)
{
    // An ordinary store refuses only "detail", "all51" and "all52". For example, "all51" on year N
    // gives a message that lists the seven year names.
    if (year.isOrdinary() && extraordinaryNames().contains(name) && !yearNames().contains(name))
        return QStringLiteral("La stampa \"%1\" è del riaccertamento straordinario dei residui al 31/12/2014: "
                              "l'archivio contiene il %2, le cui stampe sono %3.")
            .arg(name, year.title().toLower(), yearNames().join(QStringLiteral(", ")));
    // This is the mirror case for the extraordinary store: "by-year" is refused there, and the
    // message lists the four extraordinary names.
    if (!year.isOrdinary() && yearNames().contains(name) && !extraordinaryNames().contains(name))
        return QStringLiteral("La stampa \"%1\" è del riaccertamento ordinario di un esercizio: l'archivio "
                              "contiene il %2, le cui stampe sono %3.")
            .arg(name, year.title().toLower(), extraordinaryNames().join(QStringLiteral(", ")));
    // The result is also empty for a name that is in neither list.
    return QString();
}

QHash<QString, QString> headerVariables(LocalStore* store, Document document, const ReassessmentYear& year)
{
    const Authority authority = Authority::read(store);
    QHash<QString, QString> v;
    v.insert(QStringLiteral("ente"), authority.name);
    v.insert(QStringLiteral("deliberazione"), authority.resolution);
    v.insert(QStringLiteral("titolo"), title(document, year.residuesYear()));
    v.insert(QStringLiteral("riaccertamento"), year.title());
    v.insert(QStringLiteral("esercizio"), QString::number(year.residuesYear()));
    v.insert(QStringLiteral("anno1"), year.caption(ReassessmentYear::Slot::FirstYear));
    v.insert(QStringLiteral("anno2"), year.caption(ReassessmentYear::Slot::SecondYear));
    v.insert(QStringLiteral("anno3"), year.caption(ReassessmentYear::Slot::ThirdYear));
    v.insert(QStringLiteral("oltre"), year.caption(ReassessmentYear::Slot::Later));
    return v;
}

// The names are sorted because QHash iteration order is arbitrary; sorting keeps the declaration
// order stable from run to run. The lambda holds its own copy of the map. A name that is not in
// the map leaves `value` untouched.
void bindTemplate(Report& report, Document document, const QHash<QString, QString>& variables)
{
    report.loadFromFile(ReportRules::templatePath(templateName(document)));
    QStringList names = variables.keys();
    names.sort();
    for (const QString& name : names)
        report.declareVariable(name);
    report.getValue = [variables](const QString& name, QVariant& value) {
        if (const auto it = variables.constFind(name); it != variables.cend())
            value = *it;
    };
}

} // namespace ostrel::YearDocuments
