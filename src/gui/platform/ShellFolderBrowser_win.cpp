/*
 * Wraps the shell's folder browser. The start folder reaches the callback through a file-scope
 * string, and the callback selects it once the dialog is initialised. The chosen item is turned
 * into a path and its item list freed.
 */
#include "ShellFolderBrowser.h"

#include <QWidget>

#include <qt_windows.h>
#include <shlobj.h>

#include <string>

namespace ostrel {

namespace {

// The folder the browser selects when it opens; the callback has no other way in.
std::wstring lg_StartFolder;

// TRUE in BFFM_SETSELECTIONW tells the dialog that the last argument is a path string; every other
// message is ignored.
int CALLBACK BrowseForFolderCallBack(HWND window, UINT message, LPARAM, LPARAM)
{
    if (message == BFFM_INITIALIZED)
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(lg_StartFolder.c_str()));
    return 0;
}

} // namespace

QString shellBrowseForFolder(QWidget* owner, const QString& title, const QString& initialFolder,
                             unsigned flags)
{
    // Each call overwrites the string. It stays valid while the browser, which is modal, runs.
    lg_StartFolder = initialFolder.toStdWString();
    const std::wstring caption = title.toStdWString();
    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW info = {};
    // The owner is the top-level window holding owner, not the widget itself.
    info.hwndOwner = owner ? reinterpret_cast<HWND>(owner->window()->winId()) : nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = caption.c_str();
    info.ulFlags = flags;
    info.lpfn = BrowseForFolderCallBack;
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
    if (!item)
        return QString();
    wchar_t path[MAX_PATH] = {};
    // An item with no file-system path, such as a virtual folder, gives an empty or failed path
    // and so yields "\".
    const bool hasPath = SHGetPathFromIDListW(item, path) && path[0] != 0;
    // The item list is freed on both outcomes, before the result is built.
    CoTaskMemFree(item);
    return hasPath ? QString::fromWCharArray(path) : QStringLiteral("\\");
}

} // namespace ostrel
