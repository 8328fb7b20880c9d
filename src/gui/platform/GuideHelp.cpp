/*
 * Opens the guide's HTML pages, mainly on F1. An application-wide event filter catches F1. pageFor
 * finds the page named, through setPage, by the widget with the focus or by its nearest ancestor
 * that names one. urlFor turns that name into a file address inside the guide folder, keeping any
 * anchor, and hands it to opener. The default opener checks that the file exists and, when the
 * address has an anchor, routes it through a redirect page.
 */
#include "GuideHelp.h"

#include "core/app/GuideFolder.h"
#include "core/platform/MessageBoxes.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QWidget>

namespace ostrel {

namespace {

const char kPageProperty[] = "ostrelGuidePage";

} // namespace

void GuideHelp::openInBrowser(const QUrl& url)
{
    const QString file = url.toLocalFile();
    if (!QFileInfo::exists(file)) {
        messages().error(QStringLiteral("La guida di Ostrel non si trova in '%1': il programma è stato installato "
                                        "senza la guida. Chiedere al tecnico dell'ufficio di installarlo di nuovo.")
                             .arg(QDir::toNativeSeparators(QFileInfo(file).absolutePath())));
        return;
    }
    // Only an address with an anchor goes through the jump page; a plain page is opened directly.
    const QUrl target = url.hasFragment() ? jumpPage(url) : url;
    if (!QDesktopServices::openUrl(target))
        messages().error(QStringLiteral("Non è stato possibile aprire la guida '%1' nel browser: aprire il file "
                                        "a mano, con un doppio clic.")
                             .arg(QDir::toNativeSeparators(file)));
}

QUrl GuideHelp::jumpPage(const QUrl& url)
{
    // The user's own folder: a shared one could hold a file planted there.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The file name is fixed, so each call overwrites the page written the time before.
    QFile jump(QDir(folder).filePath(QStringLiteral("guida.html")));
    // The address is HTML-escaped because it is placed inside quoted attribute values.
    const QByteArray page = QStringLiteral("<!DOCTYPE html><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" "
                                           "content=\"0; url=%1\"><a href=\"%1\">Guida di Ostrel</a>\n")
                                .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped())
                                .toUtf8();
    // Any failure, whether the folder cannot be made, the file cannot be opened, the write is
    // short or the flush fails, falls back to the plain address, which loses only the anchor.
    if (!QDir().mkpath(folder) || !jump.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || jump.write(page) != page.size() || !jump.flush())
        return url;
    return QUrl::fromLocalFile(jump.fileName());
}

namespace {

// F1 reaches the widget with the focus first: handled there, before any
// widget can take it for itself.
class F1Filter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Installed on the application, the filter sees events for every object. It acts only on
        // key presses to widgets, and only on F1 with no modifier; returning true consumes the
        // key.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        GuideHelp::open(GuideHelp::pageFor(static_cast<QWidget*>(watched)));
        return true;
    }
};

} // namespace

std::function<void(const QUrl&)> GuideHelp::opener = GuideHelp::openInBrowser;

void GuideHelp::install()
{
    // The static pointer makes a second call to install do nothing. The filter is parented to the
    // application and is deleted with it.
    static F1Filter* filter = nullptr;
    if (filter)
        return;
    filter = new F1Filter(qApp);
    qApp->installEventFilter(filter);
}

void GuideHelp::setPage(QWidget* window, const QString& page)
{
    window->setProperty(kPageProperty, page);
}

QString GuideHelp::pageFor(const QWidget* w)
{
    // The message box test comes first, so the page of the window a box belongs to never wins over
    // the messages' page.
    if (w && qobject_cast<const QMessageBox*>(w->window()))
        return QStringLiteral("messaggi.html");
    for (; w; w = w->parentWidget()) {
        // From a tab bar: the page of the tab shown, when it names one.
        if (const auto* tabs = qobject_cast<const QTabWidget*>(w); tabs && tabs->currentWidget()) {
            const QString page = tabs->currentWidget()->property(kPageProperty).toString();
            if (!page.isEmpty())
                return page;
        }
        const QString page = w->property(kPageProperty).toString();
        if (!page.isEmpty())
            return page;
    }
    // No widget up the chain names a page, so the guide's index is opened.
    return QStringLiteral("index.html");
}

QUrl GuideHelp::urlFor(const QString& page)
{
    // For "ricerca.html#ricerca", hash is 12, giving the file "ricerca.html" and the fragment
    // "ricerca". Without a '#', hash is -1, and left(-1) returns the whole name.
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    QUrl url = QUrl::fromLocalFile(QDir(guideFolder()).filePath(page.left(hash)));
    if (hash >= 0)
        url.setFragment(page.mid(hash + 1));
    return url;
}

void GuideHelp::open(const QString& page)
{
    opener(urlFor(page));
}

} // namespace ostrel
