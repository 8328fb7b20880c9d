#pragma once

#include "TestStore.h"

#include "core/app/DataModule.h"
#include "gui/platform/DBNavigator.h"
#include "gui/platform/DBText.h"
#include "gui/platform/PageControl.h"
#include "gui/platform/WidgetMessageBoxes.h"
#include "gui/workspace/DBEditRev.h"
#include "gui/workspace/MainWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

namespace ostrel {

// The program's real message boxes, each answered with a key as soon as it
// shows: the main window loses and regains activation as it does for a user.
class RealBoxes {
public:
    explicit RealBoxes(MessageBoxes& restore, Qt::Key answer = Qt::Key_Return) : m_restore(restore)
    {
        setMessages(&m_boxes);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || m_answered.contains(box))
                return;
            m_answered.append(box);
            texts.append(box->text());
            QTest::keyClick(box, answer);
        });
        m_timer.start();
    }
    ~RealBoxes() { setMessages(&m_restore); }

    QStringList texts;

private:
    MessageBoxes& m_restore;
    WidgetMessageBoxes m_boxes;
    QTimer m_timer;
    QList<QPointer<QMessageBox>> m_answered;
};

// The real main window on a small store, shown and active so that focus,
// change and exit events arrive as they do for a user.
struct MainWindowFixture {
    TestStore store;
    std::unique_ptr<TfMain> window;

    explicit MainWindowFixture(const QStringList& inserts)
    {
        for (const QString& sql : inserts)
            store.tables().cnOstrel.exec(sql);
        // The inserts may make it a store of year N.
        store.tables().readReassessment();
        window = std::make_unique<TfMain>(store.tables(), false);
        window->show();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("main window not active");
    }

    template <typename T = QWidget>
    T* find(const char* name) const
    {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }
    TDBEditRev* edit(const char* name) const { return find<TDBEditRev>(name); }
    QString text(const char* name) const { return find<DBText>(name)->text(); }

    void click(DBNavigator::Button b) const
    {
        QTest::mouseClick(window->DBNavigator1->button(b), Qt::LeftButton);
    }
    void clickButton(const char* name) const { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }
    // Clicks into the edit and types, replacing what it shows.
    void type(const char* name, const QString& text) const
    {
        TDBEditRev* e = edit(name);
        QTest::mouseClick(e, Qt::LeftButton);
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    void clickTab(int index) const
    {
        QTabBar* bar = window->PageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    QVariant stored(const QString& sql) const { return store.scalar(sql); }
    // The main window active again after a message box, as a window manager
    // gives it back (the offscreen platform leaves no window active).
    bool backInWindow() const
    {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }
};

} // namespace ostrel
