/*
 * Records each policy it is given, repeats included, and reports hidden when its own flag or Qt
 * says so.
 */
#include "OstrelDesktop/ActivationPolicy.hpp"

#include <QGuiApplication>

namespace ostrel {

void RecordingPolicySink::setPolicy(ActivationPolicy policy) {
    policy_ = policy;
    changes_.push_back(policy);
}

bool RecordingPolicySink::applicationHidden() const {
    return hidden_ || QGuiApplication::applicationState() == Qt::ApplicationHidden;
}

} // namespace ostrel
