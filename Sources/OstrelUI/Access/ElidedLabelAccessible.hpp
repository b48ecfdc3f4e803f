#pragma once

// What a screen reader hears of a label that elides: its whole text, whatever is painted.

#include <QAccessibleWidget>

namespace ostrel {

/// Makes a label's accessible object; installed once as a factory.
QAccessibleInterface* elidedLabelAccessibleFactory(const QString& className, QObject* object);

} // namespace ostrel
