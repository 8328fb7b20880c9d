/*
 * Checks that, once the Italian Qt translations are installed, the toolkit's own texts no longer
 * come out in English: the line edit's context menu, the standard dialog buttons and strings of
 * the file, print and progress dialogs. initTestCase installs the translations once for the whole
 * run, and every later slot relies on that state. Each test then compares what Qt produces against
 * the English source strings.
 */
#include "gui/platform/Translations.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace ostrel;

// The toolkit's own texts the user meets, in Italian.
class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void editContextMenu();
    void standardButtons();
    void standardDialogs_data();
    void standardDialogs();
};

void TestTranslations::initTestCase()
{
    // Only the emptiness of the returned string is used: empty means nothing was loaded.
    const QString loaded = installItalianTranslations();
#ifdef Q_OS_WIN
    // On Windows a missing translation file skips the run; on other platforms the QVERIFY2 below
    // fails it.
    if (loaded.isEmpty())
        QSKIP("no Qt translations beside the test program");
#endif
    QVERIFY2(!loaded.isEmpty(), "qtbase_it.qm not found (Debian package qt6-translations-l10n)");
}

void TestTranslations::editContextMenu()
{
    QLineEdit edit;
    edit.setText("testo");
    // The caller owns the menu that createStandardContextMenu returns, so the unique_ptr deletes
    // it at the end of the test.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    const QStringList english = {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"};
    int entries = 0;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        ++entries;
        // Shortcut hints follow a tab in an action's text, e.g. "&Copy\tCtrl+C"; section keeps
        // only "&Copy" so it can be matched against the English list.
        const QString text = action->text().section(u'\t', 0, 0);
        QVERIFY2(!english.contains(text), qPrintable(text));
    }
    // Counting entries keeps the loop from passing on an empty or shorter menu: there must be
    // exactly seven, one per English label.
    QCOMPARE(entries, english.size());
}

void TestTranslations::standardButtons()
{
    // Buttons whose Italian text differs from the English one.
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::Save
                         | QDialogButtonBox::Open | QDialogButtonBox::Close | QDialogButtonBox::Apply
                         | QDialogButtonBox::Discard | QDialogButtonBox::Abort | QDialogButtonBox::Retry
                         | QDialogButtonBox::Ignore | QDialogButtonBox::Help | QDialogButtonBox::Reset);
    const QStringList english = {"Cancel", "&Yes", "Save", "Open", "Close", "Apply", "Discard", "Abort",
                                 "Retry", "Ignore", "Help", "Reset"};
    for (const QAbstractButton* button : box.buttons())
        QVERIFY2(!english.contains(button->text()), qPrintable(button->text()));
    QInputDialog input;
    input.show();
    const QList<QPushButton*> buttons = input.findChildren<QPushButton*>();
    // The buttons are looked up only after show(); an empty list would let the next loop pass
    // without checking anything.
    QVERIFY(!buttons.isEmpty());
    for (const QPushButton* button : buttons)
        QVERIFY2(button->text() != "Cancel", qPrintable(button->text()));
}

void TestTranslations::standardDialogs_data()
{
    // Texts of the file, print and progress dialogs the previews and the
    // export open.
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::newRow("file name") << "QFileDialog" << "File &name:";
    QTest::newRow("look in") << "QFileDialog" << "Look in:";
    QTest::newRow("files of type") << "QFileDialog" << "Files of type:";
    QTest::newRow("print") << "QPrintDialog" << "Print";
    QTest::newRow("printer") << "QPrintDialog" << "&Options >>";
    QTest::newRow("progress cancel") << "QProgressDialog" << "Cancel";
}

void TestTranslations::standardDialogs()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    // translate takes char pointers, and the contexts and sources are plain ASCII, so toLatin1
    // leaves them unchanged. With no translation the source comes back as it is, which the
    // comparison catches.
    const QString translated = QCoreApplication::translate(context.toLatin1().constData(), source.toLatin1().constData());
    QVERIFY2(translated != source, qPrintable(context + ": " + source));
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
