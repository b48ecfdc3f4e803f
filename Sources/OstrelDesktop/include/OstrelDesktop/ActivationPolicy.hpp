#pragma once

#include <memory>
#include <vector>

namespace ostrel {

/// How present the application is on the desktop: with a dock entry and an application menu
/// (regular), or only through its tray icon and shortcuts (accessory).
enum class ActivationPolicy { regular, accessory };

/// Where the application's activation policy goes. Linux desktops have no such setting, so the
/// standard sink only records the policy; a desktop that can hide a task-bar entry would act on it.
class ActivationPolicySink {
public:
    virtual ~ActivationPolicySink() = default;
    virtual ActivationPolicy policy() const = 0;
    virtual void setPolicy(ActivationPolicy policy) = 0;
    /// Whether the user hid the whole application (its windows stay what they are meanwhile).
    virtual bool applicationHidden() const = 0;
};

/// Records the policy it is given. Starts regular, as an application that was just launched.
class RecordingPolicySink final : public ActivationPolicySink {
public:
    ActivationPolicy policy() const override { return policy_; }
    void setPolicy(ActivationPolicy policy) override;
    /// The application's state as the platform reports it, unless a test set it.
    bool applicationHidden() const override;
    void setApplicationHidden(bool hidden) { hidden_ = hidden; }

    /// Every policy set, in order.
    const std::vector<ActivationPolicy>& changes() const { return changes_; }

private:
    ActivationPolicy policy_ = ActivationPolicy::regular;
    std::vector<ActivationPolicy> changes_;
    bool hidden_ = false;
};

} // namespace ostrel
