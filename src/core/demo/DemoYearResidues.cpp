/*
 * Generates a demo residue CSV for a reassessment year, the way an accounting system exports it.
 * For each line, write picks a chapter from a fixed table, draws a year of origin around the
 * ReassessmentYear's residues year, numbers the residue per kind and year, fills a description
 * template, and formats the amount and the optional codes. field() quotes the free-text columns.
 * Every value comes from one DemoRandom seeded once, so changing the order or the number of draws
 * changes all later output. The finished text is written in one go through QSaveFile.
 */
#include "DemoYearResidues.h"

#include "core/demo/DemoRandom.h"
#include "core/platform/Errors.h"

#include <QDir>
#include <QSaveFile>
#include <QStringList>

namespace ostrel::DemoYearResidues {

namespace {

using Random = DemoRandom;

// A sector code with the name of its head; the chapters refer to a sector by its code.
struct Sector {
    int code;
    const char* head;
};

// The codes run from 1 to 6 in order, so kSectors[code - 1] is the sector with that code, which
// write relies on.
const QList<Sector> kSectors = {
    {1, "D'ANGELO MARIA"}, // affari generali
    {2, "ROSSI GIUSEPPE"}, // finanziario
    {3, "BIANCHI LUCIA"},  // lavori pubblici
    {4, "FERRARI NICOLÒ"}, // servizi sociali
    {5, "DE LUCA ANDREA"}, // polizia locale
    {6, "COSTA SERENA"},   // cultura e istruzione
};

// One chapter of the demo budget. kind is "E" or "U", sector is a code into kSectors, and
// constraint is written as is into the vincolo column. cig and cup say whether rows on the chapter
// may carry those codes.
struct Chapter {
    const char* kind;
    int cap;
    const char* description;
    const char* classification;
    const char* chart;
    int sector;
    const char* constraint; // "", L, T, M, E
    bool cig;
    bool cup;
};

// Current part and capital account, constrained resources, and the titles
// never re-imputed: treasury advances (revenue 7, expenditure 5) and the
// clearing accounts (revenue 9, expenditure 7).
const QList<Chapter> kChapters = {
    {"E", 101, "Imposta municipale propria", "1.0101.06", "E.1.01.01.06.001", 2, "", false, false},
    {"E", 105, "Addizionale comunale all'IRPEF", "1.0101.16", "E.1.01.01.16.001", 2, "", false, false},
    {"E", 110, "Tassa sui rifiuti (TARI)", "1.0101.51", "E.1.01.01.51.001", 2, "", false, false},
    {"E", 180, "Fondo di solidarietà comunale", "1.0301.01", "E.1.03.01.01.001", 2, "", false, false},
    {"E", 210, "Contributo regionale per i servizi sociali", "2.0101.02", "E.2.01.01.02.001", 4, "T", false, false},
    {"E", 305, "Proventi delle mense scolastiche", "3.0100.02", "E.3.01.02.01.008", 6, "", false, false},
    {"E", 320, "Canoni d'affitto di immobili comunali", "3.0100.03", "E.3.01.03.02.002", 1, "", false, false},
    {"E", 340, "Sanzioni per violazioni al codice della strada", "3.0200.02", "E.3.02.02.01.004", 5, "L", false,
     false},
    {"E", 410, "Contributo regionale per l'edilizia scolastica", "4.0200.01", "E.4.02.01.02.001", 3, "T", false,
     true},
    {"E", 440, "Alienazione di aree e fabbricati", "4.0400.01", "E.4.04.01.08.999", 3, "E", false, false},
    {"E", 450, "Oneri di urbanizzazione", "4.0500.01", "E.4.05.01.01.001", 3, "L", false, false},
    {"E", 610, "Mutuo per la riqualificazione della piazza", "6.0300.01", "E.6.03.01.04.003", 2, "M", false, true},
    {"E", 710, "Anticipazione di tesoreria", "7.0100.01", "E.7.01.01.01.001", 2, "", false, false},
    {"E", 910, "Ritenute erariali per conto terzi", "9.0100.02", "E.9.01.02.01.001", 2, "", false, false},
    {"E", 930, "Depositi cauzionali di terzi", "9.0200.04", "E.9.02.04.01.001", 3, "", false, false},
    {"U", 1010, "Stipendi del personale dell'ufficio tecnico", "01.06.101", "U.1.01.01.01.002", 3, "", false, false},
    {"U", 1050, "Utenze e canoni per gli uffici comunali", "01.11.103", "U.1.03.02.05.004", 1, "", true, false},
    {"U", 1110, "Incarichi professionali per la progettazione", "01.06.103", "U.1.03.02.11.999", 3, "", true,
     false},
    {"U", 1210, "Acquisto di automezzi per la polizia locale", "03.01.202", "U.2.02.01.01.001", 5, "L", true, false},
    {"U", 1310, "Trasporto scolastico", "04.06.103", "U.1.03.02.15.002", 6, "", true, false},
    {"U", 1320, "Ristrutturazione della scuola primaria", "04.02.202", "U.2.02.01.09.003", 3, "M", true, true},
    {"U", 1410, "Acquisto di libri per la biblioteca civica", "05.02.103", "U.1.03.01.01.002", 6, "", true, false},
    {"U", 1420, "Spese per le attività culturali ed educative", "05.02.103", "U.1.03.02.02.005", 6, "", true, false},
    {"U", 1510, "Servizio di raccolta dei rifiuti solidi urbani", "09.03.103", "U.1.03.02.15.004", 3, "", true,
     false},
    {"U", 1610, "Manutenzione ordinaria di strade e piazze", "10.05.103", "U.1.03.02.09.008", 3, "", true, false},
    {"U", 1620, "Illuminazione pubblica: energia elettrica", "10.05.103", "U.1.03.02.05.004", 3, "", true, false},
    {"U", 1650, "Realizzazione della pista ciclabile", "10.05.202", "U.2.02.01.09.012", 3, "T", true, true},
    {"U", 1710, "Contributi alle associazioni di volontariato", "12.08.104", "U.1.04.04.01.001", 4, "", false,
     false},
    {"U", 1720, "Assistenza domiciliare agli anziani", "12.03.103", "U.1.03.02.15.009", 4, "T", true, false},
    {"U", 1810, "Interessi passivi su mutui", "50.01.107", "U.1.07.05.04.003", 2, "", false, false},
    {"U", 1820, "Rimborso quote capitale dei mutui", "50.02.403", "U.4.03.01.04.003", 2, "", false, false},
    {"U", 1910, "Rimborso dell'anticipazione di tesoreria", "60.01.501", "U.5.01.01.01.001", 2, "", false, false},
    {"U", 1990, "Versamento delle ritenute erariali", "99.01.701", "U.7.01.02.01.001", 2, "", false, false},
};

const QStringList kSubjects = {
    "Edil Città S.r.l.",       "Ferramenta Nicolò & C.", "Società Cooperativa L'Àncora",
    "Tipografia Dell'Orto",    "Energia Più S.p.A.",     "Studio Tecnico Agrò",
    "Regione Lombardia",       "Ministero dell'Interno", "Cassa depositi e prestiti S.p.A.",
    "Tesoriere comunale",      "Agenzia delle Entrate",  "Contribuenti diversi",
};

// Placeholders: {capitolo}, {numero}, {anno}, {soggetto}.
const QStringList kDescriptions = {
    "Saldo {capitolo}",
    "Acconto {capitolo} - seconda rata",
    "Fattura n. {numero} del {anno}",
    "Liquidazione a {soggetto}",
    "Contributo per l'anno {anno}",
    "Stato d'avanzamento lavori n. {numero}",
    "Ruolo {anno}; riscossione coattiva",
    "Conguaglio {capitolo}",
    "Determinazione n. {numero}/{anno} \"{soggetto}\"",
};

// Puts a dot every three digits from the right and a comma before two cent digits. For 123456789
// cents, whole is "1234567", a dot goes in at 4 and then at 1, which gives "1.234.567,89".
QString amountText(qint64 cents)
{
    QString whole = QString::number(cents / 100);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, u'.');
    return whole + u',' + QStringLiteral("%1").arg(cents % 100, 2, 10, QChar(u'0'));
}

// Quotes a field only when it holds a semicolon, a double quote or a line break, and doubles the
// inner quotes: the text a"b comes out as "a""b".
QString field(QString text)
{
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

// Draws length characters from the symbol set. sizeof minus one leaves out the terminating null,
// so below never picks it.
QString code(Random& random, int length)
{
    static const char symbols[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    QString out;
    for (int i = 0; i < length; ++i)
        out.append(QChar::fromLatin1(symbols[random.below(int(sizeof symbols) - 1)]));
    return out;
}

// Mostly the year itself and the two before it, some of three to five
// years before, a few older than five years.
int yearOfOrigin(Random& random, int N)
{
    // Out of 100, draws 0-39 give N, 40-69 give N-1 or N-2, 70-87 give N-3 to N-5, and 88-99 give
    // N-6 to N-12.
    const int r = random.below(100);
    if (r < 40)
        return N;
    if (r < 70)
        return N - 1 - random.below(2);
    if (r < 88)
        return N - 3 - random.below(3);
    return N - 6 - random.below(7);
}

} // namespace

QString fileName()
{
    return QStringLiteral("residui.csv");
}

void write(const QString& folder, const ReassessmentYear& year, int lines, quint32 seed)
{
    // The folder is created when missing, and a failure throws before anything is drawn.
    if (!QDir().mkpath(folder))
        throw EInOutError(QStringLiteral("Impossibile creare la cartella '%1'").arg(folder));
    Random random(seed);
    // N is the residues year, and every year of origin is drawn relative to it.
    const int N = year.residuesYear();
    QStringList out{QStringLiteral("tipo;anno;numero;sub;capitolo;articolo;descrizione;importo;settore;responsabile;"
                                   "classificazione;piano_conti;soggetto;vincolo;cig;cup")};
    out.reserve(lines + 1);
    QHash<QString, int> numbers; // the last number given, by kind and year
    for (int i = 0; i < lines; ++i) {
        const Chapter& c = random.pick(kChapters);
        const QString kind = QLatin1String(c.kind);
        const int anno = yearOfOrigin(random, N);
        // Each number advances by 1 to 3 from the last one given to this kind and year, so numbers
        // rise with gaps and never repeat within a kind and year: three revenue residues of 2014
        // might get 2, 3 and 6. The key is the kind letter followed by the year, for example
        // "E2014".
        const int numero = (numbers[kind + QString::number(anno)] += 1 + random.below(3));
        // One residue in ten gets a sub of 1 to 3; the others leave the sub column empty.
        const int sub = random.below(10) == 0 ? 1 + random.below(3) : 0;
        const QString subject = random.pick(kSubjects);
        QString description = random.pick(kDescriptions);
        description.replace(QStringLiteral("{capitolo}"), QString::fromUtf8(c.description).toLower())
            .replace(QStringLiteral("{numero}"), QString::number(10 + random.below(990)))
            .replace(QStringLiteral("{anno}"), QString::number(anno))
            .replace(QStringLiteral("{soggetto}"), subject);
        description.truncate(255);
        // Mostly small amounts, some large ones, the odd cent.
        qint64 cents = 5000 + random.below(800000);
        if (random.below(8) == 0)
            cents = cents * 40 + random.below(100);
        // Looks up the sector by its code; see kSectors.
        const Sector& sector = kSectors[c.sector - 1];
        // A braced list evaluates its elements left to right, so the draws for the article, the
        // CIG and the CUP happen in column order. The CIG's below(3) is drawn only on chapters
        // with cig set, and two times in three a 10-character code follows it.
        out.append(QStringList{kind,
                               QString::number(anno),
                               QString::number(numero),
                               sub ? QString::number(sub) : QString(),
                               QString::number(c.cap),
                               QString::number(1 + random.below(2)),
                               field(description),
                               amountText(cents),
                               QString::number(sector.code),
                               QString::fromUtf8(sector.head),
                               QLatin1String(c.classification),
                               QLatin1String(c.chart),
                               field(subject),
                               QLatin1String(c.constraint),
                               c.cig && random.below(3) != 0 ? code(random, 10) : QString(),
                               c.cup ? code(random, 15) : QString()}
                       .join(u';'));
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier residui.csv in place.
    QSaveFile file(QDir(folder).filePath(fileName()));
    // Starts with the byte order mark, and puts CRLF between lines and after the last one.
    const QByteArray bytes = "\xEF\xBB\xBF" + out.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(QStringLiteral("Impossibile scrivere il file '%1': %2")
                              .arg(QDir(folder).filePath(fileName()), file.errorString()));
}

} // namespace ostrel::DemoYearResidues
