#pragma once

#include <QString>
#include <functional>

namespace ostrel {

class DockPresence;

/// What the answers of the quit confirmation act on; the defaults are the shared dock presence
/// and quitting the application.
struct BackgroundQuitActions {
    DockPresence* presence = nullptr;
    std::function<void()> terminate;
};

/// Asks the user who quits whether to keep the application running in the background instead.
namespace BackgroundQuitConfirmation {

/// The alert's object name, so hosts and tests can find it.
inline constexpr const char* objectName = "backgroundQuitConfirmation";

/// Opens the alert (application-modal, without blocking) and carries out the answer: "Keep running
/// in background" hides every titled window and sends the application to the background; "Quit
/// app" (not available while `busy`) quits; "Cancel" or Escape does nothing.
void request(const QString& appName, bool busy, BackgroundQuitActions actions = {});

} // namespace BackgroundQuitConfirmation
} // namespace ostrel
