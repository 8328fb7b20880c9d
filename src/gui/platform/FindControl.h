#pragma once

#include "core/platform/Errors.h"

#include <QObject>

namespace ostrel {

// A window's control by object name. A name that matches no control of the
// type is a fault of the program: it raises in every build instead of
// handing back a null pointer to crash on.
template <typename T>
T* findControl(const QObject* window, const char* name)
{
    T* control = window->findChild<T*>(QString::fromLatin1(name));
    if (!control)
        throw Error(QStringLiteral("EComponentError"),
                    QStringLiteral("La finestra %1 non ha il controllo %2")
                        .arg(window->objectName(), QString::fromLatin1(name)));
    return control;
}

} // namespace ostrel
