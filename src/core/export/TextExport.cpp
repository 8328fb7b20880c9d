/*
 * Writes the revenue and expenditure residues of the store to two fixed-width text files, one
 * CRLF-ended line per residue, each field encoded to one byte per character. A read-only query per
 * kind supplies the rows; the type and display width declared for each of its fields decide how
 * ScriviFixDim formats that column. Esporta streams one query into a device in chunks of about 64
 * KiB. bbExportFileClick refuses negative parts, writes both files through QSaveFile, and commits
 * them only after both are written. It then logs the run in the store and reports through
 * OperationFeedback.
 */
#include "TextExport.h"

#include "ExportRecord.h"

#include "core/app/WorkFolder.h"
#include "core/platform/AnsiCodec.h"
#include "core/platform/Errors.h"
#include "core/platform/LocalStore.h"
#include "core/platform/OperationFeedback.h"
#include "core/workspace/Reassessment.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <optional>

namespace ostrel {

namespace {

const QString kQuestion = QStringLiteral(
    "Attenzione, si stanno per esportare i riaccertamenti straordinari nel programma Dovenia "
    "(Kemo). Continuo?");
const QString kDone = QStringLiteral("-> Kemo: Esportazione terminata.");
// Less room than this left after a failed write: the disk is full.
constexpr qint64 kFullBelowBytes = qint64(4) << 20;

// Thirteen positions hold sign, integer digits, comma and two decimals: 9999999999,99 fits,
// -9999999999,99 (14 characters) does not.
constexpr int kAmountWidth = 13;
// Past 18 digits the amount leaves the fixed-point range (and any column).
constexpr int kMaxDigits = 18;

// 1,5 is held as units 15000; overflow marks a text with more digits than a qint64 can take at
// this scale.
struct FixedPoint {
    qint64 units = 0; // ten-thousandths
    bool overflow = false;
};

// The text of an amount read back with four decimals, rounding half away
// from zero on the decimal digits themselves, so 0,125 stays 0,1250 and
// prints as 0,13. Unreadable text gives 0.
FixedPoint readFixedPoint(const QString& text)
{
    FixedPoint result;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const QChar* c = text.constData();
    bool negative = false;
    // A leading sign is optional; only '-' makes the value negative.
    if (i < n && (c[i] == u'-' || c[i] == u'+'))
        negative = c[i++] == u'-';
    // Significant digits only; a text of ours never has more than 17.
    char digits[40];
    int count = 0;
    int decimals = 0;
    bool anyDigit = false;
    auto isDigit = [&](qsizetype k) { return k < n && c[k] >= u'0' && c[k] <= u'9'; };
    // Leading zeros are skipped even after the comma, so "0,05" keeps the single digit 5 with
    // decimals 2.
    auto take = [&](QChar d) {
        anyDigit = true;
        if (count == 0 && d == u'0')
            return true;
        // More significant digits than the buffer holds count as overflow, not as unreadable text.
        if (count == int(sizeof digits))
            return false;
        digits[count++] = char(d.unicode());
        return true;
    };
    for (; isDigit(i); ++i)
        if (!take(c[i])) {
            result.overflow = true;
            return result;
        }
    // Only a comma separates the decimals; a point leaves i short of n and the text reads as 0.
    if (i < n && c[i] == u',') {
        for (++i; isDigit(i); ++i, ++decimals)
            if (!take(c[i])) {
                result.overflow = true;
                return result;
            }
    }
    int exponent = 0;
    // The exponent is capped at 10000 so the accumulation cannot overflow an int; an 'E' with no
    // digits after it gives 0.
    if (anyDigit && i < n && (c[i] == u'E' || c[i] == u'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (c[i] == u'-' || c[i] == u'+'))
            negativeExponent = c[i++] == u'-';
        if (!isDigit(i))
            return result;
        for (; isDigit(i); ++i)
            exponent = std::min(exponent * 10 + (c[i].unicode() - u'0'), 10000);
        if (negativeExponent)
            exponent = -exponent;
    }
    // Trailing characters or no digits give 0, and so does an all-zero value (count 0).
    if (!anyDigit || i != n || count == 0)
        return result;
    // shift is the power of ten that turns the kept digits into ten-thousandths. For "0,125":
    // digits 125, decimals 3, shift 1, units 1250. For "1,23456": decimals 5, shift -1, keep 5,
    // units 12345, then the dropped 6 rounds it to 12346.
    const int shift = exponent - decimals + 4;
    const int keep = count + std::min(shift, 0);
    // At most 18 digits, which always fit in a qint64 (its limit is above 9.2e18).
    if ((shift >= 0 ? count + shift : keep) > kMaxDigits) {
        result.overflow = true;
        return result;
    }
    qint64 units = 0;
    for (int k = 0; k < keep; ++k)
        units = units * 10 + (digits[k] - '0');
    for (int k = 0; k < shift; ++k)
        units *= 10;
    // Rounding looks at the first dropped digit on the magnitude, before the sign is applied. When
    // keep is negative every digit lies beyond the fourth decimal and the result is 0; with keep
    // 0, "0,00005" rounds up to 1.
    if (keep >= 0 && keep < count && digits[keep] >= '5')
        ++units;
    result.units = negative ? -units : units;
    return result;
}

// Which files hold the export and where, for the closing message.
QString whereWritten(const QList<std::pair<QString, int>>& files)
{
    // The folder is taken from the first file, so the list must not be empty; %L2 groups the line
    // count by locale.
    QString text = QStringLiteral("\n\nFile scritti nella cartella %1:")
                       .arg(QDir::toNativeSeparators(QFileInfo(files.first().first).absolutePath()));
    for (const auto& [path, lines] : files)
        text += QStringLiteral("\n%1 (%L2 %3)")
                    .arg(QFileInfo(path).fileName())
                    .arg(lines)
                    .arg(lines == 1 ? QStringLiteral("residuo") : QStringLiteral("residui"));
    return text;
}

QString amountColumn(const QString& value, bool* fits)
{
    const FixedPoint fixed = readFixedPoint(value);
    if (fixed.overflow) {
        *fits = false;
        return value;
    }
    // Ten-thousandths to cents, rounding half up on the magnitude: 1250 leaves rest 50 and gives
    // 13 cents, printed "0,13".
    qint64 cents = (fixed.units < 0 ? -fixed.units : fixed.units);
    const qint64 rest = cents % 100;
    cents = cents / 100 + (rest >= 50 ? 1 : 0);
    // Right to left into a buffer: this runs seven times per residue.
    char16_t buffer[32];
    int start = 32;
    buffer[--start] = char16_t(u'0' + cents % 10);
    buffer[--start] = char16_t(u'0' + cents / 10 % 10);
    buffer[--start] = u',';
    qint64 whole = cents / 100;
    do {
        buffer[--start] = char16_t(u'0' + whole % 10);
        whole /= 10;
    } while (whole);
    // The minus sign is written only for nonzero cents, so -0,001 prints as 0,00.
    if (fixed.units < 0 && cents != 0)
        buffer[--start] = u'-';
    const int length = 32 - start;
    // Too wide: fits is cleared and the unpadded text is returned for the error message.
    if (length > kAmountWidth) {
        *fits = false;
        return QString(reinterpret_cast<const QChar*>(buffer + start), length);
    }
    // Left-padded with spaces so amounts line up on the right edge of their 13 positions.
    while (32 - start < kAmountWidth)
        buffer[--start] = u' ';
    return QString(reinterpret_cast<const QChar*>(buffer + start), kAmountWidth);
}

// Text columns are cut to width and padded with spaces on the right; a long description is
// shortened, never refused.
QString textColumn(const QString& value, int width)
{
    QString text = value;
    // One character is one byte in the file: the encoder writes a pair of
    // surrogates as one "?", so count it as one.
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate())
            text.replace(i, 2, QStringLiteral("?"));
    if (text.size() > width)
        text.truncate(width);
    return text.leftJustified(width, u' ');
}

void openForWriting(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Impossibile creare il file '%1': %2")
                              .arg(file.fileName(), file.errorString()));
}

void commitFile(QSaveFile& file)
{
    if (!file.commit())
        throw EInOutError(QStringLiteral("Impossibile scrivere il file '%1': %2")
                              .arg(file.fileName(), file.errorString()));
}

// Each line is the concatenation of these columns in field order: 1+8+2+4+7×13+5+2+255 = 368
// characters for revenues, and 369 for expenditures, which add FlCop.
void declareFields(DataSet& query, ResidueKind kind)
{
    auto width = [&](const QString& name, FieldType type, int w, int size = 0) {
        query.addField(name, type, size).setDisplayWidth(w);
    };
    width(QStringLiteral("Tipo"), FieldType::Text, 1, 1);
    width(QStringLiteral("Numero"), FieldType::Text, 8, 8);
    width(QStringLiteral("Sub"), FieldType::Int2, 2);
    width(QStringLiteral("Anno"), FieldType::Int2, 4);
    for (const char* amount : {"ImportoBak", "ResEliminato", "ResAnno1", "ResAnno2", "ResAnno3",
                               "ResOltre", "ResMantenuto"})
        width(QString::fromLatin1(amount), FieldType::Real, kAmountWidth);
    width(QStringLiteral("Cap"), FieldType::Int4, 5);
    width(QStringLiteral("Art"), FieldType::Int2, 2);
    width(QStringLiteral("Descrizione"), FieldType::Text, 255, 255);
    if (kind.isExpenditure())
        width(QStringLiteral("FlCop"), FieldType::Text, 1, 1);
}

} // namespace

TextExport::TextExport(LocalStore& cnOstrel)
    : qEntrate(ResidueKind::Revenue.query(), &cnOstrel),
      qUscite(ResidueKind::Expenditure.query(), &cnOstrel), m_store(cnOstrel)
{
    // Free space of the work folder's disk, asked only after a failed write to tell a full disk
    // from other errors.
    freeBytes = [](const QString& folder) { return QStorageInfo(folder).bytesAvailable(); };
    qEntrate.setSql({QStringLiteral(
        "SELECT 'E' AS Tipo, Numero, Sub, Anno, ImportoBak, ResEliminato, ResAnno1, ResAnno2, "
        "ResAnno3, ResOltre, ResMantenuto, Cap, Art, COALESCE(Descrizione, Oggetto) AS Descrizione FROM tEntrate ORDER BY Anno, Numero, Sub")});
    // The store keeps a set flag as 1, not -1.
    qUscite.setSql({QStringLiteral(
        "SELECT 'U' AS Tipo, Numero, Sub, Anno, ImportoBak, COALESCE(AvLibero, 0) + "
        "COALESCE(AvAccantonato, 0) + COALESCE(AvVincolato, 0) + "
        "COALESCE(AvDestinato, 0) AS ResEliminato, ResAnno1, ResAnno2, ResAnno3, "
        "ResOltre, ResMantenuto, Cap, Art, COALESCE(Descrizione, Oggetto) AS "
        "Descrizione, CASE WHEN ResAnno1 > 0 AND FlCop1 = 1 THEN 'C' ELSE ' ' END AS FlCop FROM tUscite ORDER BY "
        "Anno, Numero, Sub")});
    for (const ResidueKind kind : ResidueKind::both()) {
        // Every declared field becomes one column, so both queries must be declared before any
        // export.
        query(kind).setReadOnly(true);
        declareFields(query(kind), kind);
    }
}

QString TextExport::fileFor(ResidueKind kind)
{
    return WorkFolder::file(kind.exportFileName());
}

QString TextExport::ScriviFixDim(const QString& value, FieldType type, int width, bool* fits)
{
    bool fitted = true;
    QString text;
    switch (type) {
    case FieldType::Int2:
    case FieldType::Int4:
        // Integers are zero-padded on the left (Cap 42 becomes 00042); an integer longer than its
        // width, such as 123456 in five positions, is cut to 12345 and fits is cleared.
        if (value.size() > width) {
            fitted = false;
            text = value.left(width);
        } else {
            text = value.rightJustified(width, u'0');
        }
        break;
    case FieldType::Real:
        text = amountColumn(value, &fitted);
        break;
    case FieldType::Text:
    case FieldType::Bool:
        text = textColumn(value, width);
        break;
    }
    // fits is optional; a null pointer skips the report.
    if (fits)
        *fits = fitted;
    return text;
}

int TextExport::Esporta(ResidueKind kind, QIODevice& fTesto)
{
    DataSet& tTabella = query(kind);
    // Reopened on every run so the lines reflect the store as it is now.
    tTabella.close();
    tTabella.open();
    const Field& numero = tTabella.fieldByName(QStringLiteral("Numero"));
    const Field& anno = tTabella.fieldByName(QStringLiteral("Anno"));
    const Field& sub = tTabella.fieldByName(QStringLiteral("Sub"));
    const QString fileName = kind.exportFileName();
    QByteArray buffer;
    auto flush = [&] {
        if (fTesto.write(buffer) != buffer.size())
            throw EInOutError(QStringLiteral("Errore di scrittura del file %1: %2")
                                  .arg(fileName, fTesto.errorString()));
        buffer.clear();
    };
    QString line;
    for (tTabella.first(); !tTabella.eof(); tTabella.next()) {
        line.clear();
        for (const auto& field : tTabella.fields()) {
            bool fits = true;
            line += ScriviFixDim(field->asString(), field->type(), field->displayWidth(), &fits);
            // A single column that does not fit aborts the whole table. Nothing has been committed
            // at that point, so the caller's QSaveFile leaves the old file in place.
            if (!fits) {
                // The receiving product reads by position: a cut or wider
                // value would give it a wrong chapter or shifted fields.
                throw EConvertError(
                    QStringLiteral("Il residuo %1/%2 sub %3 non può essere esportato nel file %4: "
                                   "il valore %5 del campo %6 non entra nelle %7 posizioni della "
                                   "colonna. Nessun file è stato scritto.")
                        .arg(numero.asString(), anno.asString(), sub.asString(), fileName,
                             field->asString(), field->name())
                        .arg(field->displayWidth()));
            }
        }
        buffer += Ansi::encode(line);
        buffer += "\r\n";
        // Lines are written in batches once the buffer reaches 64 KiB, and any remainder at the
        // end; a short write raises EInOutError.
        if (buffer.size() >= 1 << 16)
            flush();
    }
    if (!buffer.isEmpty())
        flush();
    // The number of lines written, which the caller reports and logs.
    const int lines = tTabella.recordCount();
    tTabella.close();
    return lines;
}

int TextExport::Esporta(ResidueKind kind)
{
    // A single file: the temporary copy replaces the old file only after the whole table is
    // written.
    QSaveFile fTesto(fileFor(kind));
    openForWriting(fTesto);
    const int lines = Esporta(kind, fTesto);
    commitFile(fTesto);
    return lines;
}

bool TextExport::bbExportFileClick(OperationFeedback& feedback)
{
    if (!feedback.ask(OperationFeedback::Question::StartTextExport, kQuestion))
        return false;
    // Busy is cleared before any message is shown, whatever the outcome.
    feedback.setBusy(true);
    std::exception_ptr error;
    QString written;
    try {
        // A negative part would be written as it is: the receiving product
        // would take it from the other parts.
        QStringList negative;
        // Negative parts of both kinds are gathered first; the message lists at most the first
        // ten.
        for (const ResidueKind kind : ResidueKind::both())
            negative += Reassessment::negativeParts(m_store, kind);
        if (!negative.isEmpty())
            throw EConvertError(QStringLiteral("Alcune parti dei residui sono negative, e il file non può "
                                               "riportarle: correggerle nel programma e ripetere "
                                               "l'esportazione. Nessun file è stato scritto.\n%1")
                                    .arg(negative.mid(0, 10).join(u'\n')));
        // Both files are moved into place only when both are complete, so a
        // refused value or a full disk leaves the previous pair untouched.
        QSaveFile entrate(fileFor(ResidueKind::Revenue));
        QSaveFile uscite(fileFor(ResidueKind::Expenditure));
        int revenues = 0;
        int expenditures = 0;
        try {
            openForWriting(entrate);
            revenues = Esporta(ResidueKind::Revenue, entrate);
            openForWriting(uscite);
            expenditures = Esporta(ResidueKind::Expenditure, uscite);
            commitFile(entrate);
            commitFile(uscite);
            written = whereWritten({{entrate.fileName(), revenues}, {uscite.fileName(), expenditures}});
        } catch (const EInOutError& e) {
            // Only write errors are reworded. A refused value (EConvertError) passes through
            // unchanged to the outer handler.
            const QString folder = WorkFolder::path();
            // The folder is checked before its free space is read; less than 4 MiB free counts as
            // a full disk.
            const bool full = QFileInfo(folder).isDir() && freeBytes(folder) < kFullBelowBytes;
            throw EInOutError(
                full ? QStringLiteral("Il disco della cartella '%1' è pieno: %2 e %3 non sono stati scritti e "
                                      "restano quelli di prima. Liberare spazio sul disco e ripetere "
                                      "l'esportazione. (%4)")
                           .arg(QDir::toNativeSeparators(QDir::cleanPath(folder)), ResidueKind::Revenue.exportFileName(),
                                ResidueKind::Expenditure.exportFileName(), e.message())
                     : QStringLiteral("%1. %2 e %3 non sono stati scritti e restano quelli di prima.")
                           .arg(e.message(), ResidueKind::Revenue.exportFileName(),
                                ResidueKind::Expenditure.exportFileName()));
        }
        try {
            // The run is logged only after both commits, with the full file paths and line counts.
            ExportRecord::addTextExport(m_store, QDateTime::currentDateTime(),
                                        {entrate.fileName(), uscite.fileName()}, revenues,
                                        expenditures);
        } catch (const Error& e) {
            // The error class is kept, but the text says the files themselves were written.
            throw Error(e.className(),
                        QStringLiteral("I due file sono stati scritti, ma l'archivio non ha potuto "
                                       "registrare l'esportazione: %1")
                            .arg(e.message()));
        }
    } catch (...) {
        // The error is held until busy is cleared, so the cursor is restored before the message
        // appears.
        error = std::current_exception();
    }
    feedback.setBusy(false);
    // "Esportazione terminata" only once both files are in place.
    if (!error) {
        feedback.tell(OperationFeedback::Notice::Information, kDone + written);
        return true;
    }
    try {
        // Standard exceptions go to tellFailure; anything else gets a generic message. Both paths
        // return false.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        feedback.tellFailure(e);
    } catch (...) {
        feedback.tell(OperationFeedback::Notice::StandardError, QStringLiteral("Errore sconosciuto"));
    }
    return false;
}

} // namespace ostrel
