#include "ResidueImport.h"

#include "core/app/DataModule.h"
#include "core/app/StoreCopies.h"
#include "core/app/WorkFolder.h"
#include "core/workspace/Reassessment.h"

#include "core/platform/AnsiCodec.h"
#include "core/platform/Errors.h"
#include "core/platform/OperationFeedback.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <iterator>
#include <optional>

namespace ostrel {

namespace {

// A line's field and the column it fills, in the order the fields are
// assigned: with several bad fields on a line, the first one is named.
// ImportoBak takes field 12 as Importo does.
struct Source {
    int field;
    const char* column;
    bool text;
};
const Source kSources[] = {
    {2, "Cap", false},       {3, "Art", false},          {5, "Oggetto", true},
    {6, "UEB", true},        {8, "Numero", true},        {9, "Sub", false},
    {10, "Anno", false},     {11, "Descrizione", true},  {12, "Importo", false},
    {13, "CodResp", false},  {14, "Responsabile", true},
};
constexpr int kTexts = 5;
constexpr int kNumbers = 6;
constexpr int kImporto = 4; // among the numbers

// A line of nothing but blanks, control characters and separators is no
// residue (an empty file, or the empty line after the last one).
bool isEmptyLine(const QString& line)
{
    for (const QChar c : line)
        if (c.unicode() > 32 && c != u'|')
            return false;
    return true;
}

QString refusal(const QString& path, const QString& why)
{
    return QStringLiteral("Il file '%1' non è un file di residui valido: %2. Nessun dato è stato "
                          "modificato.")
        .arg(path, why);
}

QString cancelled(const QString& path, qsizetype line, const QString& why)
{
    return QStringLiteral("Importazione annullata alla riga %1 del file '%2', nessun dato è stato "
                          "modificato: %3")
        .arg(line)
        .arg(path, why);
}

} // namespace

// One residue, its values converted and checked, kept compact (both files
// are held until the tables are replaced): the texts one after the other.
struct ResidueImport::Residue {
    QString texts;
    std::array<quint16, kTexts> textEnds;
    std::array<QVariant, kNumbers> numbers;
    qint32 line;
};

struct ResidueImport::File {
    ResidueKind kind;
    QString path;
    bool found = false;
    std::vector<Residue> residues;
};

ResidueImport::ResidueImport(TdTabelle& tables, OperationFeedback& feedback)
    : m_tables(tables), m_feedback(feedback)
{
}

ResidueImport::~ResidueImport() = default;

QString ResidueImport::fileFor(ResidueKind kind)
{
    return WorkFolder::file(kind.importFileName());
}

ResidueImport::File ResidueImport::read(ResidueKind kind)
{
    File file{kind, fileFor(kind), false, {}};
    const QString& path = file.path;
    QFile fTesto(path);
    if (!fTesto.open(QIODevice::ReadOnly))
        return file;
    file.found = true;
    const QFileInfo info(path);
    // Only a file on disk has an end and a size to check first.
    if (!info.isFile())
        throw EInOutError(refusal(path, QStringLiteral("non è un file ordinario")));
    const auto tooLarge = [&](qint64 size) {
        return EInOutError(QStringLiteral("Il file '%1' è di %2 MB, mentre un file di residui non "
                                          "supera i %3 MB: non viene letto. Nessun dato è stato "
                                          "modificato.")
                               .arg(path)
                               .arg((size + (1 << 20) - 1) >> 20)
                               .arg(kMaxFileBytes >> 20));
    };
    if (info.size() > kMaxFileBytes)
        throw tooLarge(info.size());

    DataSet& tTabella = m_tables.table(kind);
    std::array<const Field*, std::size(kSources)> fields;
    for (size_t i = 0; i < std::size(kSources); ++i)
        fields[i] = &tTabella.fieldByName(QString::fromLatin1(kSources[i].column));

    // A conversion error is told once the whole file is known to be text:
    // a UTF-8 file is refused as such, not for what its accents did to a field.
    std::optional<Error> firstError;
    Ansi::Utf8Detector utf8;
    char buffer[kMaxLineLength + 3]; // the longest line, CR, LF and NUL
    qint64 total = 0;
    for (qint32 number = 1; !fTesto.atEnd(); ++number) {
        const qint64 got = fTesto.readLine(buffer, sizeof buffer);
        if (got < 0)
            throw EInOutError(QStringLiteral("Errore di lettura del file '%1': %2. Nessun dato è "
                                             "stato modificato.")
                                  .arg(path, fTesto.errorString()));
        total += got;
        if (total > kMaxFileBytes)
            throw tooLarge(total);
        // A line ends with LF or CR LF; a CR alone is part of it.
        const bool ended = got > 0 && buffer[got - 1] == '\n';
        qsizetype length = ended ? got - 1 : got;
        if (ended && length > 0 && buffer[length - 1] == '\r')
            --length;
        if (length > kMaxLineLength)
            throw EInOutError(refusal(path, QStringLiteral("la riga %1 supera i %2 caratteri che una "
                                                           "riga di residuo ha al massimo")
                                                .arg(number)
                                                .arg(kMaxLineLength)));
        const QByteArray bytes = QByteArray::fromRawData(buffer, length);
        if (bytes.contains('\0'))
            throw EInOutError(refusal(path, QStringLiteral("la riga %1 contiene un carattere nullo "
                                                           "(byte 0), che un file di testo non "
                                                           "contiene")
                                                .arg(number)));
        utf8.add(bytes);
        if (firstError)
            continue;
        const QString S = Ansi::decode(bytes);
        if (isEmptyLine(S))
            continue;
        Residue residue;
        residue.line = number;
        int text = 0;
        int value = 0;
        try {
            for (size_t i = 0; i < std::size(kSources); ++i) {
                QString field = TdTabelle::LeggeCampo(S, kSources[i].field);
                if (!kSources[i].text) {
                    residue.numbers[value++] = fields[i]->fromText(field);
                    continue;
                }
                // An empty description is the chapter's (Oggetto, the first text).
                if (field.isEmpty() && qstrcmp(kSources[i].column, "Descrizione") == 0)
                    field = residue.texts.left(residue.textEnds[0]);
                fields[i]->checkLength(field);
                residue.texts += field;
                residue.textEnds[text++] = quint16(residue.texts.size());
            }
        } catch (const Error& e) {
            firstError.emplace(e.className(), cancelled(path, number, e.message()));
            continue;
        }
        file.residues.push_back(std::move(residue));
    }
    if (utf8.looksLikeUtf8())
        throw EInOutError(refusal(path, QStringLiteral("è scritto in UTF-8, mentre il programma legge "
                                                       "file in Windows-1252 (ANSI); salvarlo in ANSI "
                                                       "e ripetere l'importazione")));
    if (firstError)
        throw *firstError;
    return file;
}

void ResidueImport::refuseMissing(ResidueKind kind)
{
    m_feedback.tell(OperationFeedback::Notice::Error,
                    QStringLiteral("Non è stato trovato il file che serve a generare la tabella ")
                        + kind.table());
    throw EAbort();
}

void ResidueImport::replace(std::vector<File>& files)
{
    LocalStore& store = m_tables.cnOstrel;
    bool typedWork = false;
    for (const File& file : files) {
        const int typed = Reassessment::withWork(store, file.kind);
        typedWork = typedWork || typed > 0;
        const qsizetype residues = qsizetype(file.residues.size());
        if (2 * residues < typed
            && !m_feedback.ask(
                OperationFeedback::Question::ReplaceRegistered,
                QStringLiteral("Il file '%1' contiene %2 residui, mentre nella tabella %3 sono già "
                               "stati riaccertati %4 residui: importandolo la tabella viene "
                               "sostituita e quel lavoro resta solo nella copia dell'archivio. "
                               "Proseguo?")
                    .arg(file.path)
                    .arg(residues)
                    .arg(file.kind.table())
                    .arg(typed)))
            throw EAbort();
    }
    if (typedWork)
        StoreCopies::make(store, m_feedback);

    const File* current = nullptr;
    const Residue* at = nullptr;
    std::vector<int> rows;
    try {
        StoreTransaction transaction(store);
        for (File& file : files) {
            current = &file;
            DataSet& tTabella = m_tables.table(file.kind);
            m_tables.qCancella.clear();
            m_tables.qCancella.add(QStringLiteral("delete from ") + tTabella.name());
            m_tables.qCancella.execute();
            std::array<Field*, kTexts> texts;
            std::array<Field*, kNumbers> numbers;
            int text = 0;
            int value = 0;
            for (const Source& source : kSources)
                (source.text ? texts[text++] : numbers[value++]) =
                    &tTabella.fieldByName(QString::fromLatin1(source.column));
            Field& ImportoBak = tTabella.fieldByName(QStringLiteral("ImportoBak"));
            for (const Residue& residue : file.residues) {
                at = &residue;
                tTabella.append();
                qsizetype start = 0;
                for (int i = 0; i < kTexts; ++i) {
                    texts[i]->setValue(residue.texts.mid(start, residue.textEnds[i] - start));
                    start = residue.textEnds[i];
                }
                for (int i = 0; i < kNumbers; ++i)
                    numbers[i]->setValue(residue.numbers[i]);
                ImportoBak.setValue(residue.numbers[kImporto]);
                tTabella.post();
            }
            at = nullptr;
            rows.push_back(int(file.residues.size()));
            // The table's cursor holds them now.
            std::vector<Residue>().swap(file.residues);
        }
        current = nullptr;
        transaction.commit();
    } catch (const Error& e) {
        for (const File& file : files) {
            DataSet& tTabella = m_tables.table(file.kind);
            tTabella.cancel();
            // The rows appended to the table's cursor were rolled back in the store.
            tTabella.close();
            tTabella.open();
        }
        throw Error(e.className(),
                    current && at ? cancelled(current->path, at->line, e.message())
                                  : QStringLiteral("Importazione annullata, nessun dato è stato "
                                                   "modificato: %1")
                                        .arg(e.message()));
    }
    for (size_t i = 0; i < files.size(); ++i)
        m_rows[files[i].kind.isRevenue() ? 0 : 1] = rows[i];
}

void ResidueImport::importBoth()
{
    m_rows[0] = m_rows[1] = -1;
    std::vector<File> files;
    files.push_back(read(ResidueKind::Revenue));
    if (!files.back().found)
        refuseMissing(ResidueKind::Revenue);
    File expenditures = read(ResidueKind::Expenditure);
    const bool expendituresFound = expenditures.found;
    if (expendituresFound)
        files.push_back(std::move(expenditures));
    replace(files);
    if (!expendituresFound)
        refuseMissing(ResidueKind::Expenditure);
}

int ResidueImport::Importa(ResidueKind kind)
{
    m_rows[0] = m_rows[1] = -1;
    std::vector<File> files;
    files.push_back(read(kind));
    if (!files.back().found)
        refuseMissing(kind);
    replace(files);
    return rows(kind);
}

} // namespace ostrel
