#pragma once

#include <QUrl>
#include <QWidget>
#include <memory>

class QCheckBox;
class QPushButton;
class QToolButton;

namespace ostrel {

class BrowserOpener;
class OstrelSignals;
class Popover;

/// The block that closes the settings windows: the two feedback buttons, the two usage-statistics
/// choices bound to the tracker, and an information button whose popover explains what is
/// collected and links to the privacy policy.
class SupportSettingsFooter final : public QWidget {
    Q_OBJECT
public:
    /// `privacyPolicy` is the build's address of the privacy-policy page; the link is disabled
    /// when it is not a web address.
    SupportSettingsFooter(OstrelSignals& tracker, QUrl privacyPolicy, std::shared_ptr<BrowserOpener> browser,
                          QWidget* parent = nullptr);

    /// Whether the usage-and-privacy popover is open.
    bool privacyDetailsShown() const;
    Popover* privacyDetails() const { return popover_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyColors();
    void showPrivacyDetails();

    OstrelSignals& tracker_;
    QUrl privacyPolicy_;
    std::shared_ptr<BrowserOpener> browser_;
    QCheckBox* usage_;
    QCheckBox* city_;
    QToolButton* info_;
    Popover* popover_ = nullptr;
    QPushButton* policyLink_ = nullptr;
};

} // namespace ostrel
