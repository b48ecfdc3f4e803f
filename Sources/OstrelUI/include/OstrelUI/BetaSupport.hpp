#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace ostrel {

class AppFacts;
class OstrelSignals;
class SegmentedControl;

/// The form of the feedback window: report type, message, counter, the app details that travel
/// with the report, and the copy and send buttons. The report type lives in the tracker, so the
/// menu item that opens the window decides it.
class BetaSupportView final : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype messageLimit = 2000;

    BetaSupportView(OstrelSignals& tracker, const QString& appName, QWidget* parent = nullptr);

    QString message() const;
    bool sending() const { return sending_; }
    const QString& result() const { return result_; }
    /// Whether Send can be pressed: not sending, configured, a message that is not blank after
    /// trimming and at most 2000 UTF-16 code units as typed.
    bool canSend() const;

    /// Puts the message as typed, two line feeds and the app details on the clipboard.
    void copyReport();
    void sendReport();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void paintAccent();

    OstrelSignals& signals_;
    bool sending_ = false;
    QString result_;

    SegmentedControl* reportType_;
    QLabel* prompt_;
    QPlainTextEdit* editor_;
    QLabel* counter_;
    QToolButton* detailsToggle_;
    QLabel* details_;
    QPushButton* copy_;
    QPushButton* send_;
    QLabel* notConfigured_;
    QLabel* resultLine_;
    std::vector<QWidget*> secondary_;
};

/// The content height of the feedback window for a screen's visible height: 100 less than it but
/// at least 360, 800 without a screen, and at most 520.
int feedbackContentHeight(std::optional<int> visibleScreenHeight);

/// The feedback window ("Feedback", 520 points wide, closable, not resizable), holding the form
/// in a scroll area over the kit's canvas. Closing it only hides it.
QWidget* makeFeedbackWindow(OstrelSignals& tracker);

/// The two menu items that open the feedback window: "Send feedback…" and "Report a bug…".
namespace FeedbackMenuItems {
QAction* sendFeedback(OstrelSignals& tracker, QObject* parent);
QAction* reportBug(OstrelSignals& tracker, QObject* parent);
/// Adds both, in order, to a menu (the application places them after the Help menu's items).
void addTo(QMenu* menu, OstrelSignals& tracker);
} // namespace FeedbackMenuItems

/// A plain description of the application for a report written elsewhere; five lines.
namespace BetaSupportInformation {
QString text(const QString& appName, const AppFacts& facts);
} // namespace BetaSupportInformation

} // namespace ostrel
