#include "OstrelDesktop/FormattingLocale.hpp"

#include "OstrelPlatform/EnvironmentLocale.hpp"

namespace ostrel {

QLocale formattingLocale(const QLocale& system) {
    // Qt takes its locale from LC_ALL, LC_NUMERIC and LANG but its date formats from LC_TIME: a
    // real LC_TIME beside a C locale keeps its own dates.
    if (system.language() == QLocale::C && platform::environmentLocale("LC_TIME").empty()) {
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }
    return system;
}

void installFormattingLocale() {
    QLocale::setDefault(formattingLocale());
}

} // namespace ostrel
