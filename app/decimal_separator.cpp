/*
 * Narrows Qt's system decimal point to one byte; toLatin1 gives 0 outside Latin-1, hence '.'.
 */
#include "app/decimal_separator.h"

#include <QLocale>
#include <QString>

char systemDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    const char separator = point.isEmpty() ? '.' : char(point.at(0).toLatin1());
    return separator == 0 ? '.' : separator;
}
