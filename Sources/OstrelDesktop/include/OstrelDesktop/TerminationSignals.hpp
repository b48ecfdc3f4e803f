#pragma once

#include <QObject>

class QSocketNotifier;

namespace ostrel {

/// Turns SIGTERM and SIGINT into a Qt signal on the GUI thread, so they go through the same quit
/// path as the menu. One per process.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signal);

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace ostrel
