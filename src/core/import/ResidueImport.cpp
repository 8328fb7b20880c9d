#include "ResidueImport.h"

#include "core/app/DataModule.h"
#include "core/app/StoreCopies.h"
#include "core/app/WorkFolder.h"
#include "core/workspace/Reassessment.h"

#include "core/platform/AnsiCodec.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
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

using Fields = std::array<const Field*, std::size(kSources)>;

Fields fieldsOf(const DataSet& table)
{
    Fields fields;
    for (size_t i = 0; i < std::size(kSources); ++i)
        fields[i] = &table.fieldByName(QString::fromLatin1(kSources[i].column));
    return fields;
}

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
// are held until the tables are replaced): the texts one after the other,
// the numbers as doubles, which hold every integer of the columns exactly.
struct ResidueImport::Residue {
    QString texts;
    std::array<quint16, kTexts> textEnds;
    std::array<double, kNumbers> numbers;
    quint8 emptyNumbers = 0; // bit i: number i is null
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

    const Fields fields = fieldsOf(m_tables.table(kind));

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
                    const QVariant number = fields[i]->fromText(field);
                    if (number.isValid())
                        residue.numbers[value] = number.toDouble();
                    else
                        residue.emptyNumbers |= 1 << value;
                    ++value;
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

    // Written straight into the store, each value bound as it was converted:
    // posting every row through the table's cursor took most of the time.
    // The cursors read the tables afterwards: the new rows, or the old ones
    // when the store refused.
    QStringList columns{QStringLiteral("Id")};
    for (const Source& source : kSources)
        columns.append(QString::fromLatin1(source.column));
    columns.append(QStringLiteral("ImportoBak"));
    const int importoBak = int(columns.size()) - 1;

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
            const Fields fields = fieldsOf(tTabella);
            std::array<bool, kNumbers> real;
            for (size_t i = 0, value = 0; i < std::size(kSources); ++i)
                if (!kSources[i].text)
                    real[value++] = fields[i]->type() == FieldType::Real;
            StoreInsert insert(store, tTabella.name(), columns,
                               QStringLiteral("L'archivio non ha accettato la registrazione"));
            const auto setNumber = [&](int column, const Residue& residue, int value) {
                if (residue.emptyNumbers & (1 << value))
                    insert.setNull(column);
                else if (real[value])
                    insert.setReal(column, residue.numbers[value]);
                else
                    insert.setInteger(column, qint64(residue.numbers[value]));
            };
            // The table is empty now: numbered from 1, as rows posted one by one were.
            qint32 id = 0;
            for (const Residue& residue : file.residues) {
                at = &residue;
                insert.setInteger(0, ++id);
                qsizetype start = 0;
                int text = 0;
                int value = 0;
                for (size_t i = 0; i < std::size(kSources); ++i) {
                    const int column = int(i) + 1;
                    if (!kSources[i].text) {
                        setNumber(column, residue, value++);
                        continue;
                    }
                    const qsizetype end = residue.textEnds[text++];
                    insert.setText(column, QStringView(residue.texts).mid(start, end - start));
                    start = end;
                }
                setNumber(importoBak, residue, kImporto);
                insert.insert();
            }
            at = nullptr;
            rows.push_back(int(file.residues.size()));
            std::vector<Residue>().swap(file.residues);
        }
        current = nullptr;
        transaction.commit();
    } catch (const Error& e) {
        reread(files);
        throw Error(e.className(),
                    current && at ? cancelled(current->path, at->line, e.message())
                                  : QStringLiteral("Importazione annullata, nessun dato è stato "
                                                   "modificato: %1")
                                        .arg(e.message()));
    }
    for (size_t i = 0; i < files.size(); ++i)
        m_rows[files[i].kind.isRevenue() ? 0 : 1] = rows[i];
    reread(files);
}

void ResidueImport::reread(const std::vector<File>& files)
{
    for (const File& file : files) {
        DataSet& tTabella = m_tables.table(file.kind);
        tTabella.cancel();
        tTabella.close();
        tTabella.open();
    }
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
