#pragma once

#include <QFrame>
#include <QPointer>

namespace ostrel {

/// A transient panel shown beside the control that opened it, closed by a click outside or Escape.
/// The click that closes it is not replayed, so a click on the opening control closes the popover
/// instead of opening it again.
///
/// While shown it is a dialog in the accessibility tree, a child of the application, named after
/// its opener (or its own accessible name); the focus moves to its first control, or to the
/// popover itself when it holds only text, and goes back to the opener when it closes while the
/// focus is inside it.
class Popover final : public QFrame {
    Q_OBJECT
public:
    explicit Popover(QWidget* content, QWidget* parent = nullptr);
    ~Popover() override;

    /// Shows the popover below `anchor` (above it when the screen has no room below). The opener
    /// is `opener` when given, else `anchor` when it is a button, else the widget with the focus.
    void showFor(QWidget* anchor, QWidget* opener = nullptr);
    /// Shows the popover centred on `widget`; the opener is chosen as by `showFor`.
    void showCentredOn(QWidget* widget, QWidget* opener = nullptr);
    QWidget* content() const { return content_; }
    /// The control the focus goes back to.
    QWidget* opener() const { return opener_; }

    /// The name assistive technology reads: the popover's or its content's accessible name, else
    /// the name of the button it was shown for (or the opener it was given), else the first text
    /// it shows.
    QString title() const;
    /// Every text it shows, in order, one per line.
    QString texts() const;

    /// The popovers shown now, for the accessibility tree.
    static QList<Popover*> shown();

signals:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void open(QWidget* anchor, QWidget* opener);
    void focusFirst();

    QWidget* content_;
    QPointer<QWidget> opener_;
    bool namedByOpener_ = false;
    bool focusInside_ = false;
    QMetaObject::Connection focusWatch_;
};

} // namespace ostrel
