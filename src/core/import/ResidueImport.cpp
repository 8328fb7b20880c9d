#include "ResidueImport.h"

#include "core/sectors/Sectors.h"

#include "core/app/DataModule.h"
#include "core/app/StoreCopies.h"
#include "core/app/WorkFolder.h"
#include "core/workspace/Reassessment.h"

#include "core/platform/AnsiCodec.h"
#include "core/platform/Errors.h"
#include "core/platform/ItalianNumbers.h"
#include "core/platform/LocalStore.h"
#include "core/platform/Money.h"
#include "core/platform/OperationFeedback.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <optional>

namespace ostrel {

namespace {

enum class Kind { Text, Integer, Real };

// A line's field and the column it fills, in the order the fields are
// assigned: with several bad fields on a line, the first one is named.
// ImportoBak takes field 12 as Importo does.
struct Source {
    int field;
    const char* column;
    Kind kind;
};
const Source kSources[] = {
    {2, "Cap", Kind::Integer},     {3, "Art", Kind::Integer},
    {5, "Oggetto", Kind::Text},    {6, "UEB", Kind::Text},
    {8, "Numero", Kind::Text},     {9, "Sub", Kind::Integer},
    {10, "Anno", Kind::Integer},   {11, "Descrizione", Kind::Text},
    {12, "Importo", Kind::Real},   {13, "CodResp", Kind::Integer},
    {14, "Responsabile", Kind::Text},
};
constexpr int kTexts = 5;
constexpr int kNumbers = 6;
// Places among the texts and the numbers, and the chapter's description.
constexpr int kOggettoField = 5;
constexpr int kNumero = 2;
constexpr int kDescrizione = 3;
constexpr int kSub = 2;
constexpr int kAnno = 3;
constexpr int kImporto = 4;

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
bool isEmptyLine(const char* p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) > 32 && p[i] != '|')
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

bool inRange(FieldType type, qint64 v)
{
    return type == FieldType::Int2 ? v >= -32768 && v <= 32767 : v >= INT32_MIN && v <= INT32_MAX;
}

// How often a reader says how far it got and looks for a request to stop.
constexpr qint64 kChunkBytes = 1 << 20;

} // namespace

// One residue, its values converted and checked, kept compact (both files
// are held until the tables are replaced): the texts in UTF-8 one after the
// other in the file's buffer, the numbers as doubles, which hold every
// integer of the columns exactly.
struct ResidueImport::Residue {
    quint32 textStart;
    std::array<quint16, kTexts> textEnds; // from textStart
    std::array<double, kNumbers> numbers;
    quint8 emptyNumbers = 0; // bit i: number i is null
    qint32 line;
};

struct ResidueImport::File {
    ResidueKind kind;
    QString path;
    bool found = false;
    std::vector<Residue> residues;
    QByteArray texts;
};

// The typed work of the tables an import replaces: the question shows it,
// and it is counted again under the write lock.
struct ResidueImport::Registered {
    struct Table {
        ResidueKind kind;
        int residues = 0;
        double amount = 0; // the registered parts, in euro
        bool operator==(const Table&) const = default;
    };
    std::vector<Table> tables;

    bool any() const
    {
        return std::any_of(tables.begin(), tables.end(), [](const Table& t) { return t.residues > 0; });
    }
    bool operator==(const Registered&) const = default;

    static Registered of(LocalStore& store, const std::vector<File>& files)
    {
        Registered result;
        for (const File& file : files) {
            QStringList parts;
            for (const QString& name : Reassessment::destinations(file.kind))
                parts.append(QStringLiteral("COALESCE(%1, 0)").arg(name));
            StoreRows q = store.exec(QStringLiteral("SELECT COUNT(*), SUM(%1) FROM %2 WHERE %3")
                                         .arg(parts.join(u'+'), file.kind.table(),
                                              Reassessment::workCondition(file.kind)));
            Table table{file.kind};
            if (q.next()) {
                table.residues = q.value(0).toInt();
                table.amount = q.value(1).toDouble();
            }
            result.tables.push_back(table);
        }
        return result;
    }
};

// Reads and checks one file; runs beside the other file's reader.
class ResidueImport::Reader {
public:
    Reader(File& file, const Fields& fields, std::atomic<qint64>& done, const std::atomic<bool>& stop)
        : m_file(file), m_fields(fields), m_done(done), m_stop(stop)
    {
    }

    // `chunkRead` runs after every chunk, on the reader's own thread.
    void run(const std::function<void()>& chunkRead);

private:
    void line(const char* p, qsizetype n, qint32 number);
    void checkLine(const char* p, qsizetype n, qint32 number);
    [[noreturn]] void refuseField(size_t source, const char* begin, const char* end);
    QByteArrayView numero(const Residue& residue) const;
    bool sameKey(const Residue& a, const Residue& b) const;
    size_t keyHash(const Residue& residue) const;
    void refuseDuplicates();

    File& m_file;
    const Fields& m_fields;
    std::atomic<qint64>& m_done;
    const std::atomic<bool>& m_stop;
    Ansi::Utf8Detector m_utf8;
    // A conversion error is told once the whole file is known to be text:
    // a UTF-8 file is refused as such, not for what its accents did to a field.
    std::optional<Error> m_firstError;
    qint32 m_firstErrorLine = 0;
    // The hash of Anno, Sub and Numero of every residue read, and its place.
    std::vector<std::pair<size_t, size_t>> m_keys;
};

void ResidueImport::Reader::run(const std::function<void()>& chunkRead)
{
    const QString& path = m_file.path;
    // Size and time before and after: a file still being written is refused.
    const QFileInfo before(path);
    QFile fTesto(path);
    if (!fTesto.open(QIODevice::ReadOnly))
        return;
    m_file.found = true;
    // Only a file on disk has an end and a size to check first.
    if (!before.isFile())
        throw EInOutError(refusal(path, QStringLiteral("non è un file ordinario")));
    const auto tooLarge = [&](qint64 size) {
        return EInOutError(QStringLiteral("Il file '%1' è di %2 MB, mentre un file di residui non "
                                          "supera i %3 MB: non viene letto. Nessun dato è stato "
                                          "modificato.")
                               .arg(path)
                               .arg((size + (1 << 20) - 1) >> 20)
                               .arg(kMaxFileBytes >> 20));
    };
    if (before.size() > kMaxFileBytes)
        throw tooLarge(before.size());
    m_file.residues.reserve(size_t(before.size() / 200));
    m_file.texts.reserve(before.size() / 2);

    QByteArray buffer;
    qsizetype start = 0; // of the line not yet taken
    qint64 total = 0;
    qint32 number = 1;
    bool atEnd = false;
    while (!atEnd) {
        if (m_stop.load(std::memory_order_relaxed))
            throw EAbort();
        // What is left of the last chunk moves to the front.
        buffer.remove(0, start);
        start = 0;
        const qsizetype kept = buffer.size();
        buffer.resize(kept + kChunkBytes);
        const qint64 got = fTesto.read(buffer.data() + kept, kChunkBytes);
        if (got < 0)
            throw EInOutError(QStringLiteral("Errore di lettura del file '%1': %2. Nessun dato è "
                                             "stato modificato.")
                                  .arg(path, fTesto.errorString()));
        buffer.resize(kept + got);
        atEnd = got == 0;
        total += got;
        if (total > kMaxFileBytes)
            throw tooLarge(total);
        const char* data = buffer.constData();
        const qsizetype size = buffer.size();
        for (;;) {
            const char* lf = static_cast<const char*>(std::memchr(data + start, '\n', size_t(size - start)));
            const qsizetype end = lf ? lf - data : size;
            // A line ends with LF or CR LF; a CR alone is part of it (the
            // LF of a line cut between two chunks may still come).
            qsizetype length = end - start;
            const bool crBeforeEnd = length > 0 && data[end - 1] == '\r';
            if (lf && crBeforeEnd)
                --length;
            if (length - (!lf && !atEnd && crBeforeEnd ? 1 : 0) > kMaxLineLength)
                throw EInOutError(refusal(path, QStringLiteral("la riga %1 supera i %2 caratteri che "
                                                               "una riga di residuo ha al massimo")
                                                    .arg(number)
                                                    .arg(kMaxLineLength)));
            if (!lf && !atEnd)
                break; // the rest of the line comes with the next chunk
            if (!lf && length == 0)
                break; // the file ends with its last line's end
            checkLine(data + start, length, number);
            // The last line of a file cut while it was written, or a residue
            // whose amount was cut ("2563,2" for "2563,25"); a file of CR
            // line ends is told by its first line's fields.
            if (!lf) {
                if (std::memchr(data + start, '\r', size_t(length)))
                    line(data + start, length, number);
                if (!m_firstError && !isEmptyLine(data + start, length)) {
                    m_firstErrorLine = number;
                    m_firstError.emplace(
                        "EInOutError",
                        cancelled(path, number,
                                  QStringLiteral("l'ultima riga non termina con il ritorno a capo: il "
                                                 "file sembra troncato. Se è completo, aggiungere un "
                                                 "ritorno a capo alla fine e ripetere l'importazione")));
                }
                start = size;
                break;
            }
            line(data + start, length, number);
            start = end + 1;
            ++number;
        }
        m_done.store(total, std::memory_order_relaxed);
        if (chunkRead)
            chunkRead();
    }
    if (m_utf8.looksLikeUtf8())
        throw EInOutError(refusal(path, QStringLiteral("è scritto in UTF-8, mentre il programma legge "
                                                       "file in Windows-1252 (ANSI); salvarlo in ANSI "
                                                       "e ripetere l'importazione")));
    const QFileInfo after(path);
    if (total != before.size() || after.size() != before.size()
        || after.lastModified() != before.lastModified())
        throw EInOutError(refusal(path, QStringLiteral("è cambiato mentre veniva letto (%1 byte prima, "
                                                       "%2 dopo): forse il programma che lo scrive non "
                                                       "ha finito; ripetere l'importazione quando il "
                                                       "file è completo")
                                            .arg(before.size())
                                            .arg(after.size())));
    refuseDuplicates();
    if (m_firstError)
        throw *m_firstError;
}

// What makes a whole file no residue text is refused at once.
void ResidueImport::Reader::checkLine(const char* p, qsizetype n, qint32 number)
{
    if (std::memchr(p, '\0', size_t(n)))
        throw EInOutError(refusal(m_file.path, QStringLiteral("la riga %1 contiene un carattere nullo "
                                                              "(byte 0), che un file di testo non "
                                                              "contiene")
                                                   .arg(number)));
    m_utf8.add(QByteArray::fromRawData(p, n));
}

void ResidueImport::Reader::refuseField(size_t source, const char* begin, const char* end)
{
    // The field's own words, as a value typed into it would get.
    const Field& field = *m_fields[source];
    const QString text = Ansi::decode(QByteArray(begin, end - begin));
    if (kSources[source].kind == Kind::Text)
        field.checkLength(text);
    else
        field.fromText(text);
    throw EConvertError(QStringLiteral("il valore '%1' del campo '%2' non è accettato").arg(text, field.name()));
}

void ResidueImport::Reader::line(const char* p, qsizetype n, qint32 number)
{
    if (m_firstError || isEmptyLine(p, n))
        return;
    try {
        // The fields: runs of characters between runs of "|".
        struct Span {
            const char* begin;
            const char* end;
        };
        std::array<Span, kFieldsPerLine> spans;
        int count = 0;
        bool carriageReturn = false;
        const char* at = p;
        const char* const stop = p + n;
        while (at < stop) {
            while (at < stop && *at == '|')
                ++at;
            if (at == stop)
                break;
            const char* begin = at;
            while (at < stop && *at != '|') {
                carriageReturn = carriageReturn || *at == '\r';
                ++at;
            }
            if (count < kFieldsPerLine)
                spans[size_t(count)] = {begin, at};
            ++count;
        }
        if (count != kFieldsPerLine)
            throw EConvertError(
                QStringLiteral("la riga ha %1 campi, mentre una riga di residuo ne ha %2 separati da \"|\"%3")
                    .arg(count)
                    .arg(kFieldsPerLine)
                    .arg(carriageReturn ? QStringLiteral(" (contiene un ritorno a capo CR senza LF: le "
                                                         "righe del file devono terminare con CR LF)")
                                        : QString()));
        for (Span& s : spans) {
            while (s.begin < s.end && static_cast<unsigned char>(*s.begin) <= 32)
                ++s.begin;
            while (s.end > s.begin && static_cast<unsigned char>(s.end[-1]) <= 32)
                --s.end;
        }

        Residue residue;
        residue.line = number;
        residue.textStart = quint32(m_file.texts.size());
        int text = 0;
        int value = 0;
        for (size_t i = 0; i < std::size(kSources); ++i) {
            Span s = spans[size_t(kSources[i].field - 1)];
            const Field& field = *m_fields[i];
            if (kSources[i].kind == Kind::Text) {
                // An empty description is the chapter's.
                if (s.begin == s.end && text == kDescrizione)
                    s = spans[size_t(kOggettoField - 1)];
                if (s.end - s.begin > field.size())
                    refuseField(i, s.begin, s.end);
                Ansi::appendUtf8(m_file.texts, s.begin, s.end - s.begin);
                residue.textEnds[size_t(text++)] = quint16(quint32(m_file.texts.size()) - residue.textStart);
                continue;
            }
            if (s.begin == s.end) {
                residue.emptyNumbers |= quint8(1 << value);
                residue.numbers[size_t(value++)] = 0;
                continue;
            }
            double converted;
            if (kSources[i].kind == Kind::Integer) {
                const std::optional<qint64> v = ItalianNumbers::parseInteger(s.begin, s.end);
                if (!v || !inRange(field.type(), *v))
                    refuseField(i, s.begin, s.end);
                converted = double(*v);
            } else {
                const std::optional<double> v = ItalianNumbers::parseReal(s.begin, s.end);
                if (!v)
                    refuseField(i, s.begin, s.end);
                converted = *v;
                if (std::fabs(converted) > kMaxAmount)
                    throw EConvertError(QStringLiteral("l'importo %1 del campo '%2' è oltre %3, il massimo "
                                                       "che il programma tratta")
                                            .arg(Ansi::decode(QByteArray(s.begin, s.end - s.begin)),
                                                 field.name(), formatAmount(kMaxAmount)));
            }
            residue.numbers[size_t(value++)] = converted;
        }

        m_keys.push_back({keyHash(residue), m_file.residues.size()});
        m_file.residues.push_back(residue);
    } catch (const Error& e) {
        m_firstError.emplace(e.className(), cancelled(m_file.path, number, e.message()));
        m_firstErrorLine = number;
    }
}

// A residue is its year, number and sub: a second line with the same three
// would make two rows the windows cannot tell apart.
QByteArrayView ResidueImport::Reader::numero(const Residue& residue) const
{
    const quint16 start = residue.textEnds[kNumero - 1];
    return QByteArrayView(m_file.texts.constData() + residue.textStart + start, residue.textEnds[kNumero] - start);
}

bool ResidueImport::Reader::sameKey(const Residue& a, const Residue& b) const
{
    const quint8 nulls = (1 << kAnno) | (1 << kSub);
    return (a.emptyNumbers & nulls) == (b.emptyNumbers & nulls) && a.numbers[kAnno] == b.numbers[kAnno]
        && a.numbers[kSub] == b.numbers[kSub] && numero(a) == numero(b);
}

size_t ResidueImport::Reader::keyHash(const Residue& residue) const
{
    const quint8 nulls = residue.emptyNumbers & ((1 << kAnno) | (1 << kSub));
    return qHashMulti(0, residue.numbers[kAnno], residue.numbers[kSub], nulls, qHash(numero(residue)));
}

// Found once the file is read: sorting the keys takes a fraction of the
// time a hash of every key took while reading.
void ResidueImport::Reader::refuseDuplicates()
{
    std::sort(m_keys.begin(), m_keys.end());
    const Residue* first = nullptr;
    const Residue* again = nullptr;
    for (size_t i = 0; i < m_keys.size();) {
        size_t j = i + 1;
        while (j < m_keys.size() && m_keys[j].first == m_keys[i].first)
            ++j;
        // Residues of one hash, in the order of their lines.
        for (size_t a = i; a < j; ++a)
            for (size_t b = a + 1; b < j; ++b) {
                const Residue& x = m_file.residues[m_keys[a].second];
                const Residue& y = m_file.residues[m_keys[b].second];
                if ((!again || y.line < again->line) && sameKey(x, y)) {
                    first = &x;
                    again = &y;
                }
            }
        i = j;
    }
    if (!again || (m_firstError && m_firstErrorLine < again->line))
        return;
    const auto numberText = [&](int i) { return QString::number(qint64(again->numbers[size_t(i)])); };
    QString label = (again->emptyNumbers & (1 << kAnno) ? QString() : numberText(kAnno)) + QStringLiteral(" / ")
        + QString::fromUtf8(numero(*again));
    if (!(again->emptyNumbers & (1 << kSub)) && again->numbers[kSub] > 0)
        label += QStringLiteral(" - ") + numberText(kSub);
    m_firstError.emplace("EConvertError",
                         cancelled(m_file.path, again->line,
                                   QStringLiteral("il residuo %1 (anno, numero e sub) è già alla riga %2: "
                                                  "ogni residuo compare una volta sola")
                                       .arg(label)
                                       .arg(first->line)));
}

ResidueImport::ResidueImport(TdTabelle& tables, OperationFeedback& feedback)
    : m_tables(tables), m_feedback(feedback)
{
    for (const ResidueKind kind : ResidueKind::both())
        m_paths[index(kind)] = fileFor(kind);
}

ResidueImport::~ResidueImport() = default;

QString ResidueImport::fileFor(ResidueKind kind)
{
    return WorkFolder::file(kind.importFileName());
}

std::vector<ResidueImport::File> ResidueImport::read(const std::vector<ResidueKind>& kinds)
{
    std::vector<File> files;
    for (const ResidueKind kind : kinds)
        files.push_back(File{kind, file(kind), false, {}, {}});
    std::vector<Fields> fields;
    qint64 totalBytes = 0;
    for (const File& file : files) {
        fields.push_back(fieldsOf(m_tables.table(file.kind)));
        const QFileInfo info(file.path);
        totalBytes += info.isFile() ? info.size() : 0;
    }
    std::array<std::atomic<qint64>, 2> done{};
    std::atomic<bool> stop{false};
    const QString reading = QStringLiteral("Lettura dei file dei residui");
    const auto tellProgress = [&] {
        const qint64 bytes = done[0].load() + done[1].load();
        m_feedback.progress(reading, int(bytes >> 10), int(std::max<qint64>(1, totalBytes >> 10)));
        if (m_feedback.cancelled())
            stop = true;
    };
    tellProgress();
    // The second file is read on a thread of its own: the two take half the time.
    std::future<void> second;
    if (files.size() > 1)
        second = std::async(std::launch::async, [&] {
            Reader(files[1], fields[1], done[1], stop).run(nullptr);
        });
    std::exception_ptr firstError;
    try {
        Reader(files[0], fields[0], done[0], stop).run(tellProgress);
    } catch (...) {
        firstError = std::current_exception();
        stop = true;
    }
    if (second.valid()) {
        while (second.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            tellProgress();
        try {
            second.get();
        } catch (...) {
            // The first file's error is the one told, as when read one after the other.
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError && files[0].found)
        std::rethrow_exception(firstError);
    if (!files[0].found)
        return files;
    if (m_feedback.cancelled() || stop)
        throw EAbort();
    return files;
}

void ResidueImport::refuseMissing(ResidueKind kind)
{
    m_feedback.tell(OperationFeedback::Notice::Error,
                    QStringLiteral("Non è stato trovato il file che serve a generare la tabella ")
                        + kind.table());
    throw EAbort();
}

bool ResidueImport::askToReplace(const Registered& registered)
{
    QStringList tables;
    for (const Registered::Table& t : registered.tables)
        if (t.residues > 0)
            tables.append(QStringLiteral("nella tabella %1 %2 residui riaccertati, per %3 ripartiti")
                              .arg(t.kind.table())
                              .arg(t.residues)
                              .arg(formatAmount(t.amount)));
    return m_feedback.ask(
        OperationFeedback::Question::ReplaceRegistered,
        QStringLiteral("L'archivio contiene lavoro già registrato: %1. L'importazione sostituisce "
                       "i residui con quelli dei file e quel lavoro resta solo nella copia "
                       "dell'archivio che viene fatta prima. Proseguo?")
            .arg(tables.join(QStringLiteral("; "))));
}

void ResidueImport::replace(std::vector<File>& files)
{
    LocalStore& store = m_tables.cnOstrel;
    // Asked outside the lock, counted again under it: when another copy
    // registered work in between, the question is put again with it.
    std::optional<Registered> agreed;
    QString copy;
    for (;;) {
        const Registered now = Registered::of(store, files);
        if (now.any() && now != agreed) {
            if (!askToReplace(now))
                throw EAbort();
            agreed = now;
        }
        try {
            StoreTransaction transaction(store);
            store.lockForWrite({ResidueKind::Revenue.table(), ResidueKind::Expenditure.table()});
            Sectors::refuseAnyClosed(store, QStringLiteral("L'importazione"));
            const Registered locked = Registered::of(store, files);
            if (locked.any() && locked != agreed)
                continue;
            // The copy holds exactly what the tables held under this lock.
            if (locked.any())
                copy = StoreCopies::copy(store);
            for (File& file : files)
                insertRows(file);
            Sectors::fillFromResidues(store);
            transaction.commit();
        } catch (const EAbort&) {
            // On a server the copy goes with the transaction.
            if (!copy.isEmpty() && !store.isServer())
                QFile::remove(copy);
            reread(files);
            throw;
        } catch (const Error& e) {
            // On a server the copy goes with the transaction.
            if (!copy.isEmpty() && !store.isServer())
                QFile::remove(copy);
            reread(files);
            throw Error(e.className(),
                        e.message().startsWith(QStringLiteral("Importazione annullata"))
                            ? e.message()
                            : QStringLiteral("Importazione annullata, nessun dato è stato modificato: %1")
                                  .arg(e.message()));
        }
        break;
    }
    for (File& file : files) {
        m_rows[index(file.kind)] = int(file.residues.size());
        std::vector<Residue>().swap(file.residues);
        QByteArray().swap(file.texts);
    }
    reread(files);
    if (!copy.isEmpty())
        m_feedback.tell(OperationFeedback::Notice::Information, StoreCopies::copyMessage(copy));
}

void ResidueImport::insertRows(File& file)
{
    // Written straight into the store, each value bound as it was converted:
    // posting every row through the table's cursor took most of the time.
    // The store numbers the rows (from 1: the table is emptied first, on a
    // server with its numbering restarted), and every row gets one new
    // version: none of them is a row a registration read before.
    QStringList columns;
    for (const Source& source : kSources)
        columns.append(QString::fromLatin1(source.column));
    columns << QStringLiteral("ImportoBak") << QStringLiteral("Versione") << QStringLiteral("Creato");
    const int importoBak = int(columns.size()) - 3;

    DataSet& tTabella = m_tables.table(file.kind);
    LocalStore& store = m_tables.cnOstrel;
    m_tables.qCancella.clear();
    const QStringList empty = store.dialect().emptyTable(tTabella.name());
    m_tables.qCancella.add(store.isServer() ? empty.first() : QStringLiteral("delete from ") + tTabella.name());
    m_tables.qCancella.execute();
    for (const QString& statement : empty.mid(1))
        store.exec(statement);
    const qint64 version = [&] {
        StoreRows taken = store.exec(store.dialect().takeVersion());
        return taken.next() ? taken.value(0).toLongLong() : 0;
    }();
    const Fields fields = fieldsOf(tTabella);
    std::array<bool, kNumbers> real;
    for (size_t i = 0, value = 0; i < std::size(kSources); ++i)
        if (kSources[i].kind != Kind::Text)
            real[value++] = fields[i]->type() == FieldType::Real;
    StoreInsert insert(m_tables.cnOstrel, tTabella.name(), columns,
                       QStringLiteral("L'archivio non ha accettato la registrazione"));
    insert.setInteger(importoBak + 1, version);
    insert.setInteger(importoBak + 2, version);
    const auto setNumber = [&](int column, const Residue& residue, int value) {
        if (residue.emptyNumbers & (1 << value))
            insert.setNull(column);
        else if (real[size_t(value)])
            insert.setReal(column, residue.numbers[size_t(value)]);
        else
            insert.setInteger(column, qint64(residue.numbers[size_t(value)]));
    };
    const QString writing = QStringLiteral("Scrittura di ") + tTabella.name();
    const int total = int(file.residues.size());
    m_feedback.progress(writing, 0, total);
    qint32 row = 0;
    for (const Residue& residue : file.residues) {
        if ((++row & 0x1FFF) == 0x1FFF) {
            m_feedback.progress(writing, row, total);
            if (m_feedback.cancelled())
                throw EAbort();
        }
        const char* texts = file.texts.constData() + residue.textStart;
        quint16 start = 0;
        int text = 0;
        int value = 0;
        try {
            for (size_t i = 0; i < std::size(kSources); ++i) {
                const int column = int(i);
                if (kSources[i].kind != Kind::Text) {
                    setNumber(column, residue, value++);
                    continue;
                }
                const quint16 end = residue.textEnds[size_t(text++)];
                insert.setUtf8(column, texts + start, end - start);
                start = end;
            }
            setNumber(importoBak, residue, kImporto);
            insert.insert();
        } catch (const Error& e) {
            throw Error(e.className(), cancelled(file.path, residue.line, e.message()));
        }
    }
    try {
        insert.finish();
    } catch (const Error& e) {
        // Rows sent together are refused together: the store names the one.
        const int failed = insert.failedRow();
        if (failed < 1 || failed > total)
            throw;
        throw Error(e.className(), cancelled(file.path, file.residues[size_t(failed - 1)].line, e.message()));
    }
    m_feedback.progress(writing, total, total);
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

void ResidueImport::refuseYearStore() const
{
    const ReassessmentYear& year = m_tables.reassessment();
    if (!year.isOrdinary())
        return;
    throw EDatabaseError(
        QStringLiteral("L'archivio '%1' è per il riaccertamento ordinario dei residui al 31/12/%2, i cui residui "
                       "vengono dal file CSV del programma di contabilità (ostrelctl import-csv FILE, o \"Importa "
                       "residui...\" del programma con il file CSV): i due file di testo (%3, %4) servono "
                       "all'archivio del riaccertamento straordinario. Nessun dato è stato modificato.")
            .arg(QDir::toNativeSeparators(m_tables.cnOstrel.dataSource()))
            .arg(year.residuesYear())
            .arg(QDir::toNativeSeparators(file(ResidueKind::Revenue)),
                 QDir::toNativeSeparators(file(ResidueKind::Expenditure))));
}

void ResidueImport::importBoth()
{
    m_rows[0] = m_rows[1] = -1;
    m_read.clear();
    refuseYearStore();
    std::vector<File> files = read({ResidueKind::Revenue, ResidueKind::Expenditure});
    if (!files[0].found)
        refuseMissing(ResidueKind::Revenue);
    const bool expendituresFound = files[1].found;
    if (!expendituresFound)
        files.pop_back();
    replace(files);
    for (const File& file : files)
        m_read.append(file.path);
    if (!expendituresFound)
        refuseMissing(ResidueKind::Expenditure);
}

int ResidueImport::Importa(ResidueKind kind)
{
    m_rows[0] = m_rows[1] = -1;
    m_read.clear();
    refuseYearStore();
    std::vector<File> files = read({kind});
    if (!files[0].found)
        refuseMissing(kind);
    replace(files);
    m_read.append(files[0].path);
    return rows(kind);
}

} // namespace ostrel
