#pragma once

#include <QLocale>

namespace ostrel {

/// The locale the Qt side writes dates and numbers in: the system's, except under C and POSIX
/// (Qt's C locale, with the environment's LC_TIME C, POSIX or unset too), where it is US English,
/// as the platform's date texts are: "4:11 AM" rather than "04:11:00". Any real locale is kept.
QLocale formattingLocale(const QLocale& system = QLocale::system());

/// Makes `formattingLocale()` the default of every QLocale; the application calls it once at
/// launch, before any text is made.
void installFormattingLocale();

} // namespace ostrel
