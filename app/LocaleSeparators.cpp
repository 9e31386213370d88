#include "app/LocaleSeparators.h"

#include "platform/core/DateTimeSeparators.h"

#include <QLocale>
#include <QString>

namespace nb {
namespace {

// The first character of a date or time format that is not a field letter.
char FirstSeparator(const QString& format) {
    for (QChar c : format) {
        if (!c.isLetter() && !c.isSpace() && c.unicode() < 128)
            return static_cast<char>(c.unicode());
    }
    return '\0';
}

} // namespace

void SetSeparatorsFromLocale() {
    const QLocale locale = QLocale::system();
    SetDateTimeSeparators(FirstSeparator(locale.dateFormat(QLocale::ShortFormat)),
                          FirstSeparator(locale.timeFormat(QLocale::ShortFormat)));
}

} // namespace nb
