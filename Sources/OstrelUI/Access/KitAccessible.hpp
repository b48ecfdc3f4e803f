#pragma once

namespace ostrel {

/// Makes the kit's own widgets known to assistive technology: popovers as dialogs that are
/// children of the application while shown (Qt leaves every popup window out of the application's
/// children). Call once, before anything
/// asks for the application's accessibility tree.
void installKitAccessibility();

} // namespace ostrel
