#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QObject;
class QWidget;

namespace ostrel {

// The guide installed beside the programs, opened with F1 at the page of the
// window in use: each window names its page ("ricerca.html#ricerca").
class GuideHelp {
public:
    // F1 anywhere in the application opens the page of the window in use.
    static void install();
    static void setPage(QWidget* window, const QString& page);
    // The page of the window holding `w`, the nearest one that names one; a
    // message box has the messages' page.
    static QString pageFor(const QWidget* w);
    static QUrl urlFor(const QString& page);
    // Opens `page` in the browser; says so when the guide is not installed.
    static void open(const QString& page);

    // How a page is opened; tests replace it. The default checks that the
    // file exists and hands it to the desktop's browser.
    static std::function<void(const QUrl&)> opener;
    static void openInBrowser(const QUrl& url);
    // A file address handed to the desktop loses its "#anchor" on Windows:
    // a page of our own, in the user's cache folder, that sends the browser
    // on keeps it. The address itself when that page cannot be written.
    static QUrl jumpPage(const QUrl& url);
};

} // namespace ostrel
