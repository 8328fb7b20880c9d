/*
 * Sets the process-wide default that later default-constructed QLocale objects take.
 */
#include "ItalianSettings.h"

#include <QLocale>

namespace ostrel {

void useItalianSettings()
{
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
}

} // namespace ostrel
