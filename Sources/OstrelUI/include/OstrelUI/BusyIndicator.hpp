#pragma once

#include "OstrelUI/ThemeColor.hpp"

#include <QBasicTimer>
#include <QWidget>

namespace ostrel {

/// An indeterminate progress indicator: a turning arc. It animates only while it is visible.
class BusyIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }
    bool isAnimating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int size_;
    int angle_ = 0;
    QBasicTimer timer_;
};

} // namespace ostrel
