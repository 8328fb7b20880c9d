#include "RunningCopy.h"

#include "core/platform/FileLock.h"

#include <QWidget>

#include <windows.h>

namespace ostrel {

namespace {

struct Search {
    const wchar_t* key;
    HWND found = nullptr;
};

BOOL CALLBACK visit(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() && GetPropW(window, search->key)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

bool RunningCopy::bringOtherToFront()
{
    const std::wstring key = m_key.toStdWString();
    Search search{key.c_str()};
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return false;
    if (IsIconic(search.found))
        ShowWindow(search.found, SW_RESTORE);
    // A modal window open in that copy is the one to answer.
    SetForegroundWindow(GetLastActivePopup(search.found));
    return true;
}

bool RunningCopy::otherCopyRuns() const
{
    return false;
}

void RunningCopy::mark(QWidget* mainWindow)
{
    m_window = quintptr(mainWindow->winId());
    SetPropW(reinterpret_cast<HWND>(m_window), m_key.toStdWString().c_str(), HANDLE(1));
}

RunningCopy::~RunningCopy()
{
    // A property named by a string is the window's to give back.
    const auto window = reinterpret_cast<HWND>(m_window);
    if (window && IsWindow(window))
        RemovePropW(window, m_key.toStdWString().c_str());
}

} // namespace ostrel
