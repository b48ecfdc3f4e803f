#pragma once

#include <QFrame>
#include <QPointer>

namespace ostrel {

/// A transient panel shown beside the control that opened it, closed by a click outside or Escape.
/// The click that closes it is not replayed, so a click on the opening control closes the popover
/// instead of opening it again.
class Popover final : public QFrame {
    Q_OBJECT
public:
    explicit Popover(QWidget* content, QWidget* parent = nullptr);

    /// Shows the popover below `anchor` (above it when the screen has no room below).
    void showFor(QWidget* anchor);
    QWidget* content() const { return content_; }

signals:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_;
};

} // namespace ostrel
