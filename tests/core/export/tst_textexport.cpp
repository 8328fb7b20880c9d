/*
 * Tests the fixed-width text export of revenue and expenditure residues, from single field
 * formatting up to whole runs. The insert helper fills tables in a per-test TestStore, and run or
 * bbExportFileClick performs the full flow: a scripted confirmation box, two files, a closing or
 * error box, and a row in tEsportazioni. Esporta is also driven directly against a QBuffer or a
 * FailingDevice to check exact bytes and write errors. Each test starts from init, which gives a
 * new store whose message boxes answer yes unless the test changes that.
 */
#include "RecordingFeedback.h"
#include "TestStore.h"

#include "core/app/DataModule.h"
#include "core/export/TextExport.h"
#include "core/platform/Errors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#endif

using namespace ostrel;

namespace {

using Kind = ScriptedMessageBoxes::Kind;

// Text of the confirmation box that every run shows first; tests compare the recorded box texts
// against it.
const QString kQuestion = QStringLiteral(
    "Attenzione, si stanno per esportare i riaccertamenti straordinari nel programma Dovenia "
    "(Kemo). Continuo?");
// Opening of the closing information box; runWritesBothFilesInQueryOrder adds the folder and
// per-file counts after it.
const QString kDone = QStringLiteral("-> Kemo: Esportazione terminata.");

// Builds an expected amount column: the formatted text right-aligned with spaces to 13 characters,
// e.g. "0,00" becomes nine blanks then "0,00". Longer text is not cut.
QByteArray amount(const char* text)
{
    return QByteArray(text).rightJustified(13, ' ');
}

// Builds an expected description column, left-aligned and padded with blanks to 255 bytes.
QByteArray description(const QByteArray& text)
{
    return text.leftJustified(255, ' ');
}

// Accepts the first `limit` bytes, then fails every write.
class FailingDevice : public QIODevice {
public:
    // Opens itself write-only so a test can hand it straight to Esporta.
    explicit FailingDevice(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // A write that would cross the limit fails as a whole rather than partly. Its error string is
    // what the exporter must report, as failingDeviceRaisesInOutError checks.
    qint64 writeData(const char*, qint64 size) override
    {
        if (m_written + size > m_limit) {
            setErrorString(QStringLiteral("disco pieno"));
            return -1;
        }
        m_written += size;
        return size;
    }

private:
    qint64 m_limit;
    qint64 m_written = 0;
};

} // namespace

// QTest fixture. Each private slot is one test, and each *_data slot supplies the rows for the
// slot of the same name.
class TestTextExport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void scriviFixDimForms_data();
    void scriviFixDimForms();
    void lineIsByteExact_data();
    void lineIsByteExact();
    void runWritesBothFilesInQueryOrder();
    void emptyTableGivesZeroByteFile();
    void rerunReplacesFiles();
    void declinedQuestionWritesNothing();
    void valueTooWideStopsBeforeWriting_data();
    void valueTooWideStopsBeforeWriting();
    void unwritableFolderIsTheOnlyMessage();
    void fullDiskKeepsTheOldFiles_data();
    void fullDiskKeepsTheOldFiles();
    void failingDeviceRaisesInOutError();

private:
    // Values are spliced into the SQL unescaped, so text needs SQL quotes and doubled apostrophes,
    // as in 'Canoni d''affitto'. Ids count up from 1 in each test because init resets m_id.
    void insert(const QString& table, const QString& columns, const QString& values)
    {
        m_store->tables().cnOstrel.exec(
            QStringLiteral("INSERT INTO %1 (Id, %2) VALUES (%3, %4)").arg(table, columns).arg(++m_id).arg(values));
    }
    QByteArray file(const QString& name) const
    {
        QFile f(m_store->path(name));
        // Gives "missing" rather than empty data when the file can't be opened, so a zero-byte
        // file can be told apart from an absent one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    }
    bool run()
    {
        RecordingFeedback feedback(m_store->boxes());
        // Runs one full export with fresh feedback and returns its result: false on a declined
        // question or any error.
        return TextExport(m_store->tables().cnOstrel).bbExportFileClick(feedback);
    }

    std::unique_ptr<TestStore> m_store;
    int m_id = 0;
};

void TestTextExport::init()
{
    m_store = std::make_unique<TestStore>();
    m_store->tables();
    // The scripted boxes accept the confirmation by default; declinedQuestionWritesNothing turns
    // this off.
    m_store->boxes().setDefaultAnswer(true);
    m_id = 0;
}

void TestTextExport::cleanup()
{
    m_store.reset();
}

void TestTextExport::scriviFixDimForms_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("fits");
    // Text is padded with blanks and cut to its width with fits still true. Integers are
    // zero-padded on the left, ahead of any sign, e.g. "-5" at width 5 gives "000-5". An over-long
    // integer keeps its first digits but reports it does not fit.
    QTest::newRow("text padded") << "ab" << FieldType::Text << 5 << "ab   " << true;
    QTest::newRow("text cut at its width") << "abcdefg" << FieldType::Text << 3 << "abc" << true;
    QTest::newRow("empty text is blanks") << "" << FieldType::Text << 4 << "    " << true;
    QTest::newRow("integer zero-padded") << "7" << FieldType::Int2 << 4 << "0007" << true;
    QTest::newRow("zeros go before the sign") << "-5" << FieldType::Int4 << 5 << "000-5" << true;
    QTest::newRow("empty integer is zeros") << "" << FieldType::Int4 << 5 << "00000" << true;
    QTest::newRow("integer too long keeps its first digits")
        << "123456" << FieldType::Int4 << 5 << "12345" << false;
    // Amounts take two decimals after a comma and are right-aligned with blanks: "1234,5" becomes
    // "1234,50", 7 characters, padded here to 13 and not to the width of 10. Empty or unreadable
    // input counts as zero.
    QTest::newRow("amount with decimal comma") << "1234,5" << FieldType::Real << 10
                                               << "      1234,50" << true;
    QTest::newRow("empty amount is zero") << "" << FieldType::Real << 13 << "         0,00" << true;
    QTest::newRow("unreadable amount is zero") << "abc" << FieldType::Real << 13 << "         0,00"
                                               << true;
    QTest::newRow("half a cent rounds away from zero") << "-0,125" << FieldType::Real << 13
                                                       << "        -0,13" << true;
    QTest::newRow("amount in exponent form") << "1,5E-5" << FieldType::Real << 13
                                             << "         0,00" << true;
    QTest::newRow("widest amount") << "9999999999,99" << FieldType::Real << 13 << "9999999999,99"
                                   << true;
    // A value that doesn't fit comes back whole: 11 digits plus ",00" is 14 characters, one over
    // 13. A value past the fixed-point range comes back as the raw input. In both cases fits is
    // false.
    QTest::newRow("amount wider than the column") << "10000000000" << FieldType::Real << 13
                                                  << "10000000000,00" << false;
    QTest::newRow("amount past the fixed-point range") << "1E20" << FieldType::Real << 13 << "1E20"
                                                       << false;
}

void TestTextExport::scriviFixDimForms()
{
    QFETCH(QString, value);
    QFETCH(FieldType, type);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QFETCH(bool, fits);
    // Starts the flag at the opposite of the expected value, so the check fails if ScriviFixDim
    // never sets it.
    bool fitted = !fits;
    QCOMPARE(TextExport::ScriviFixDim(value, type, width, &fitted), expected);
    QCOMPARE(fitted, fits);
}

void TestTextExport::lineIsByteExact_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QByteArray>("line");

    // Column order in a revenue line: type letter, Numero 8, Sub 2, Anno 4, seven amounts of 13,
    // Cap 5, Art 2, and a 255-byte description. That is 1+8+2+4+91+5+2+255 = 368 bytes. A NULL
    // ResAnno3 is written as 0,00.
    QTest::newRow("revenue, every column")
        << "tEntrate"
        << "Numero, Sub, Anno, ImportoBak, ResEliminato, ResAnno1, ResAnno2, ResAnno3, ResOltre, "
           "ResMantenuto, Cap, Art, Oggetto, Descrizione"
        << "'123', 0, 2012, 1000.5, 100, 200.25, 250.75, NULL, 0, 449.5, 410, 2, 'Oggetto', "
           "'Canoni d''affitto'"
        << "E" "123     " "00" "2012" + amount("1000,50") + amount("100,00") + amount("200,25")
               + amount("250,75") + amount("0,00") + amount("0,00") + amount("449,50") + "00410" "02"
               + description("Canoni d'affitto");
    // An expenditure line adds one flag byte, for 369 in all. Here the eliminated column is
    // AvLibero 1 plus AvVincolato 2.5, so 3,50. The flag is C because FlCop1 is set and ResAnno1
    // is not zero.
    QTest::newRow("expenditure: eliminated is the four surplus quotas, flag C")
        << "tUscite"
        << "Numero, Sub, Anno, ImportoBak, AvLibero, AvVincolato, ResAnno1, FlCop1, Cap, Art, "
           "Descrizione"
        << "'U9', 3, 2014, 20, 1, 2.5, 10, 1, 1020, 5, 'Fattura'"
        << "U" "U9      " "03" "2014" + amount("20,00") + amount("3,50") + amount("10,00")
               + amount("0,00") + amount("0,00") + amount("0,00") + amount("0,00") + "01020" "05"
               + description("Fattura") + "C";
    QTest::newRow("flag without a 2015 quota gives a blank")
        << "tUscite" << "Numero, Anno, ResAnno1, ResAnno2, FlCop1, Descrizione"
        << "'1', 2014, 0, 5, 1, 'x'"
        << "U" "1       " "00" "2014" + amount("0,00") + amount("0,00") + amount("0,00")
               + amount("5,00") + amount("0,00") + amount("0,00") + amount("0,00") + "00000" "00"
               + description("x") + " ";
    QTest::newRow("2015 quota without the flag gives a blank")
        << "tUscite" << "Numero, Anno, ResAnno1, Descrizione" << "'1', 2014, 5, 'x'"
        << "U" "1       " "00" "2014" + amount("0,00") + amount("0,00") + amount("5,00")
               + amount("0,00") + amount("0,00") + amount("0,00") + amount("0,00") + "00000" "00"
               + description("x") + " ";
    // With no Descrizione the description column takes the Oggetto text.
    QTest::newRow("description falls back to the object")
        << "tEntrate" << "Numero, Anno, Oggetto" << "'5', 2010, 'Oggetto del capitolo'"
        << "E" "5       " "00" "2010" + amount("0,00") + amount("0,00") + amount("0,00")
               + amount("0,00") + amount("0,00") + amount("0,00") + amount("0,00") + "00000" "00"
               + description("Oggetto del capitolo");
    QTest::newRow("nothing but the key: blanks and zeros")
        << "tEntrate" << "Anno" << "2010"
        << "E" "        " "00" "2010" + amount("0,00") + amount("0,00") + amount("0,00")
               + amount("0,00") + amount("0,00") + amount("0,00") + amount("0,00") + "00000" "00"
               + description("");
    // Sub -1 is written as "-1", filling both positions. 2.675 is rounded half away from zero to
    // 2,68, and Cap 99999 and Art 99 exactly fill their widths.
    QTest::newRow("negative sub and amount, half cent rounded away from zero")
        << "tEntrate" << "Numero, Sub, Anno, ImportoBak, ResEliminato, Cap, Art"
        << "'7', -1, 2011, -12.5, 2.675, 99999, 99"
        << "E" "7       " "-1" "2011" + amount("-12,50") + amount("2,68") + amount("0,00")
               + amount("0,00") + amount("0,00") + amount("0,00") + amount("0,00") + "99999" "99"
               + description("");
    // The expected description holds single-byte encoded characters, one byte each, not UTF-8. The
    // apostrophe in Numero is written as a plain quote.
    QTest::newRow("apostrophe and Windows-1252 letters pass unchanged")
        << "tEntrate" << "Numero, Anno, Descrizione" << "'L''8', 2013, 'Città di Forlì: € 5 – saldo'"
        << "E" "L'8     " "00" "2013" + amount("0,00") + amount("0,00") + amount("0,00")
               + amount("0,00") + amount("0,00") + amount("0,00") + amount("0,00") + "00000" "00"
               + description("Citt\xe0 di Forl\xec: \x80 5 \x96 saldo");
}

void TestTextExport::lineIsByteExact()
{
    QFETCH(QString, table);
    QFETCH(QString, columns);
    QFETCH(QString, values);
    QFETCH(QByteArray, line);
    insert(table, columns, values);
    TextExport exporter(m_store->tables().cnOstrel);
    // The table name picks the residue kind: tEntrate is revenue, anything else is expenditure.
    const ResidueKind kind = table == u"tEntrate" ? ResidueKind::Revenue : ResidueKind::Expenditure;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    exporter.Esporta(kind, buffer);
    // Each line ends in CRLF, and a table with one row gives exactly one line.
    QCOMPARE(buffer.data(), line + "\r\n");
    QCOMPARE(line.size(), table == u"tEntrate" ? 368 : 369);
}

void TestTextExport::runWritesBothFilesInQueryOrder()
{
    // Rows are inserted out of order to show that output follows the query's sort rather than
    // insertion. The expected keys come out ordered by Anno, then Numero, then Sub.
    insert("tEntrate", "Numero, Sub, Anno", "'B', 0, 2012");
    insert("tEntrate", "Numero, Sub, Anno", "'A', 1, 2012");
    insert("tEntrate", "Numero, Sub, Anno", "'A', 0, 2012");
    insert("tEntrate", "Numero, Sub, Anno", "'Z', 0, 2005");
    insert("tUscite", "Numero, Anno", "'U1', 2014");
    RecordingFeedback feedback(m_store->boxes());
    QVERIFY(TextExport(m_store->tables().cnOstrel).bbExportFileClick(feedback));

    QStringList keys;
    for (const QByteArray& line : file("entrate.txt").split('\n'))
        if (!line.isEmpty())
            keys.append(QString::fromLatin1(line.mid(1, 14)).remove(u' '));
    QCOMPARE(keys, (QStringList{"Z002005", "A002012", "A012012", "B002012"}));
    QCOMPARE(file("entrate.txt").count("\r\n"), 4);
    // One expenditure row gives one 369-byte line plus CRLF.
    QCOMPARE(file("uscite.txt").size(), 369 + 2);
    // The closing message says where the files are.
    const QString folder = QDir::toNativeSeparators(QFileInfo(m_store->path("entrate.txt")).absolutePath());
    // Two boxes in total, the question and then the summary. The summary shows the
    // native-separator folder and per-file counts, with "residuo" for one row and "residui" for
    // several.
    QCOMPARE(m_store->boxes().texts(),
             (QStringList{kQuestion, kDone + "\n\nFile scritti nella cartella " + folder
                                         + ":\nentrate.txt (4 residui)\nuscite.txt (1 residuo)"}));
    QCOMPARE(m_store->boxes().shown().at(0).kind, Kind::Confirm);
    QCOMPARE(m_store->boxes().shown().at(1).kind, Kind::Information);
    // Busy and idle each appear once and in that order around the work.
    QCOMPARE(feedback.events, (QStringList{"busy@1", "idle@1"}));
    // On record, with its files and their lines.
    QCOMPARE(m_store->scalar("SELECT Tipo || '|' || File || '|' || RigheEntrate || '|' || RigheUscite "
                             "FROM tEsportazioni")
                 .toString(),
             "TESTO|" + m_store->path("entrate.txt") + "; " + m_store->path("uscite.txt") + "|4|1");
    const QDateTime when =
        QDateTime::fromString(m_store->scalar("SELECT Data FROM tEsportazioni").toString(), "yyyy-MM-dd HH:mm:ss");
    // Data is checked within a minute of now, because the exact second of the write is not known.
    QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTime())) < 60);
}

void TestTextExport::emptyTableGivesZeroByteFile()
{
    insert("tEntrate", "Numero, Anno", "'1', 2012");
    QVERIFY(run());
    // A table with no rows still produces its file, with zero bytes rather than absent.
    QCOMPARE(file("uscite.txt"), QByteArray());
    QCOMPARE(file("entrate.txt").size(), 368 + 2);
}

void TestTextExport::rerunReplacesFiles()
{
    // A 1000-byte stale file must be replaced entirely, not overwritten in place, which would
    // leave trailing bytes.
    m_store->writeFile("entrate.txt", QByteArray(1000, 'x'));
    insert("tEntrate", "Numero, Anno", "'1', 2012");
    QVERIFY(run());
    const QByteArray first = file("entrate.txt");
    QVERIFY(run());
    QCOMPARE(file("entrate.txt"), first);
    QCOMPARE(first.size(), 368 + 2);
    // The *.txt* pattern also catches any leftover side file built from a .txt name; only the two
    // targets may remain.
    QCOMPARE(QDir(m_store->path("")).entryList({"*.txt*"}, QDir::Files),
             (QStringList{"entrate.txt", "uscite.txt"}));
}

void TestTextExport::declinedQuestionWritesNothing()
{
    m_store->boxes().setDefaultAnswer(false);
    insert("tEntrate", "Numero, Anno", "'1', 2012");
    RecordingFeedback feedback(m_store->boxes());
    QVERIFY(!TextExport(m_store->tables().cnOstrel).bbExportFileClick(feedback));
    // Declining stops before anything else: only the question box, no busy/idle events, no file,
    // no record.
    QCOMPARE(m_store->boxes().texts(), QStringList{kQuestion});
    QVERIFY(feedback.events.isEmpty());
    QVERIFY(!QFile::exists(m_store->path("entrate.txt")));
    QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM tEsportazioni").toInt(), 0);
}

void TestTextExport::valueTooWideStopsBeforeWriting_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("message");
    QTest::newRow("six-digit chapter")
        << "tUscite" << "Numero, Sub, Anno, Cap" << "'42', 1, 2013, 123456"
        << "Il residuo 42/2013 sub 1 non può essere esportato nel file uscite.txt: il valore 123456 "
           "del campo Cap non entra nelle 5 posizioni della colonna. Nessun file è stato scritto.";
    QTest::newRow("three-digit sub") << "tEntrate" << "Numero, Sub, Anno" << "'42', 100, 2013"
                                     << "il valore 100 del campo Sub non entra nelle 2 posizioni";
    QTest::newRow("three-digit article") << "tUscite" << "Numero, Anno, Art" << "'42', 2013, 100"
                                         << "il valore 100 del campo Art non entra nelle 2";
    QTest::newRow("amount of 14 characters")
        << "tEntrate" << "Numero, Anno, ResAnno2" << "'42', 2013, 12345678901.5"
        << "il valore 12345678901,5 del campo ResAnno2 non entra nelle 13 posizioni";
    QTest::newRow("amount of 14 characters, negative residue")
        << "tUscite" << "Numero, Anno, ImportoBak" << "'42', 2013, -1234567890.5"
        << "il valore -1234567890,5 del campo ImportoBak non entra nelle 13";
    // Stored by an earlier version or by hand: never written as it is.
    QTest::newRow("negative part")
        << "tEntrate" << "Numero, Sub, Anno, ResAnno2" << "'42', 1, 2016, -3"
        << "Alcune parti dei residui sono negative, e il file non può riportarle: correggerle nel programma e "
           "ripetere l'esportazione. Nessun file è stato scritto.\nAccertamento 2016 / 42 - 1: ResAnno2 -€ 3,00";
}

void TestTextExport::valueTooWideStopsBeforeWriting()
{
    QFETCH(QString, table);
    QFETCH(QString, columns);
    QFETCH(QString, values);
    QFETCH(QString, message);
    // Both files pre-exist so the test can show that a failed check leaves them untouched.
    m_store->writeFile("entrate.txt", "old revenues\r\n");
    m_store->writeFile("uscite.txt", "old expenditures\r\n");
    insert("tEntrate", "Numero, Anno", "'1', 2012");
    insert("tUscite", "Numero, Anno", "'1', 2012");
    // The offending row is added after valid rows, so the failure comes partway through the data.
    insert(table, columns, values);
    QVERIFY(!run());
    // Neither file changed: the revenue file is complete but is not moved
    // into place without its partner.
    QCOMPARE(file("entrate.txt"), QByteArray("old revenues\r\n"));
    QCOMPARE(file("uscite.txt"), QByteArray("old expenditures\r\n"));
    // No "Esportazione terminata" before the files are written.
    const auto& shown = m_store->boxes().shown();
    // Exactly the question and one error box, so no completion message appears before the files
    // are written.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(1).kind, Kind::StandardError);
    QVERIFY2(shown.at(1).text.contains(message), qPrintable(shown.at(1).text));
    // The partly built revenue output must not be left beside the targets under any .txt-derived
    // name.
    QCOMPARE(QDir(m_store->path("")).entryList({"*.txt*"}, QDir::Files),
             (QStringList{"entrate.txt", "uscite.txt"}));
}

void TestTextExport::unwritableFolderIsTheOnlyMessage()
{
    m_store->writeFile("plain-file", "x");
    // Points the work folder beneath a regular file, so no directory can be created there and
    // creating entrate.txt fails.
    qputenv("OSTREL_WORKDIR", m_store->path("plain-file/btmp").toUtf8());
    RecordingFeedback feedback(m_store->boxes());
    QVERIFY(!TextExport(m_store->tables().cnOstrel).bbExportFileClick(feedback));
    const auto& shown = m_store->boxes().shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(1).kind, Kind::StandardError);
    QVERIFY2(shown.at(1).text.startsWith("Impossibile creare il file '" + m_store->path("plain-file/btmp/entrate.txt")),
             qPrintable(shown.at(1).text));
    // The busy state still ends with idle when the export fails.
    QCOMPARE(feedback.events, (QStringList{"busy@1", "idle@1"}));
}

void TestTextExport::failingDeviceRaisesInOutError()
{
    // 400 lines of 370 bytes is 148000 bytes, well past the device's 100000-byte limit, so a write
    // is sure to fail partway.
    for (int i = 0; i < 400; ++i)
        insert("tEntrate", "Numero, Anno", QStringLiteral("'%1', 2012").arg(i));
    TextExport exporter(m_store->tables().cnOstrel);
    FailingDevice device(100000);
    try {
        exporter.Esporta(ResidueKind::Revenue, device);
        QFAIL("the failing write went unnoticed");
    } catch (const EInOutError& e) {
        // The message names the file and carries the device's error string after a colon.
        QCOMPARE(e.message(), QStringLiteral("Errore di scrittura del file entrate.txt: disco pieno"));
    }
}

void TestTextExport::fullDiskKeepsTheOldFiles_data()
{
    QTest::addColumn<qint64>("free"); // what the disk has left after the failed write
    QTest::addColumn<QString>("message");
    // With no free space reported, the message names the folder as full and asks to free space.
    // The trailing "(" shows that more detail follows in parentheses.
    QTest::newRow("no room left") << qint64(0)
                                  << "Il disco della cartella '%1' è pieno: entrate.txt e uscite.txt non sono stati "
                                     "scritti e restano quelli di prima. Liberare spazio sul disco e ripetere "
                                     "l'esportazione. (";
    QTest::newRow("room left") << qint64(1) << "entrate.txt e uscite.txt non sono stati scritti e restano quelli di prima.";
}

void TestTextExport::fullDiskKeepsTheOldFiles()
{
#ifdef Q_OS_WIN
    QSKIP("the file size limit that makes a write fail is a Unix limit");
#else
    QFETCH(qint64, free);
    QFETCH(QString, message);
    // The folder path is put into the expected text only here, once the store exists.
    message.replace("%1", m_store->path(""));
    m_store->writeFile("entrate.txt", "old revenues\r\n");
    m_store->writeFile("uscite.txt", "old expenditures\r\n");
    // 2000 lines of 370 bytes is 740000 bytes, far beyond the 64 KB cap set below, so writing
    // entrate.txt fails.
    for (int i = 0; i < 2000; ++i)
        insert("tEntrate", "Numero, Anno", QStringLiteral("'%1', 2012").arg(i));
    TextExport exporter(m_store->tables().cnOstrel);
    // Stands in for the disk query: 1 GiB when the row has room left, 0 otherwise. This picks
    // which message the exporter builds.
    exporter.freeBytes = [free](const QString&) { return free ? qint64(1) << 30 : 0; };
    RecordingFeedback feedback(m_store->boxes());
    // Writes beyond 64 KB fail, as on a disk without room.
    rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    // SIGXFSZ is ignored so that crossing the size limit makes the write fail with an error
    // instead of ending the process.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 64 << 10;
    setrlimit(RLIMIT_FSIZE, &limited);
    const bool written = exporter.bbExportFileClick(feedback);
    // Limit and handler are restored before any check, so a failing QVERIFY cannot leave the
    // process capped.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);
    QVERIFY(!written);
    QCOMPARE(file("entrate.txt"), QByteArray("old revenues\r\n"));
    QCOMPARE(file("uscite.txt"), QByteArray("old expenditures\r\n"));
    const auto& shown = m_store->boxes().shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(1).kind, Kind::StandardError);
    QVERIFY2(shown.at(1).text.contains(message), qPrintable(shown.at(1).text));
    // A failed write must not record an export.
    QCOMPARE(m_store->scalar("SELECT COUNT(*) FROM tEsportazioni").toInt(), 0);
    QCOMPARE(QDir(m_store->path("")).entryList({"*.txt*"}, QDir::Files), (QStringList{"entrate.txt", "uscite.txt"}));
#endif
}

// Runs the fixture without a GUI application object. The moc include supplies the meta-object code
// for the Q_OBJECT class defined in this .cpp.
QTEST_GUILESS_MAIN(TestTextExport)
#include "tst_textexport.moc"
