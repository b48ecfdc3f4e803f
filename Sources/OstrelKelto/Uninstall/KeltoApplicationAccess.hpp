#pragma once

// What the rows of the Uninstall list tell the keyboard and a screen reader, and the actions they
// offer: the same the pointer reaches on the painted row.

#include "OstrelUI/RowList.hpp"
#include "Uninstall/KeltoApplicationItems.hpp"

#include <functional>

namespace ostrel {

class KeltoModel;

/// What the rows do, whoever asks: a click, a key or assistive technology.
struct KeltoApplicationRowActions {
    /// Selects or deselects an application (nothing while work runs or for a protected one).
    std::function<void(const KeltoApplication&)> toggle;
    /// Opens the application's review, its details.
    std::function<void(const KeltoApplication&)> open;
    /// Expands or collapses the game shortcuts.
    std::function<void()> toggleShortcuts;
};

/// The controls of an application row, in reading order.
enum KeltoApplicationControl : int { keltoSelectControl = 0, keltoDetailsControl = 1 };

/// The texts an application row shows after its name, in reading order: the version, "App is
/// open" for a running application, "Protected" for one that cannot be selected, the size.
QString keltoApplicationRowDescription(const KeltoModel& model, const KeltoApplication& app);

/// The facts of any row of the list at `rect` (viewport coordinates).
RowFacts keltoApplicationRowFacts(const KeltoModel& model, const KeltoApplicationItems& items,
                                  const QModelIndex& index, const QRect& rect,
                                  const KeltoApplicationRowActions& actions);

} // namespace ostrel
