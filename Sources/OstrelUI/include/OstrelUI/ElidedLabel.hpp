#pragma once

#include "OstrelUI/ThemeColor.hpp"

#include <QFont>
#include <QWidget>

namespace ostrel {

/// A text of at most a few lines that is shortened with "…" instead of widening its window; long
/// words (paths) wrap anywhere. Its colour is resolved at paint time.
class ElidedLabel final : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    /// A label already showing `text` in `font` and `color`.
    static ElidedLabel* create(const QString& text, const QFont& font, const ThemeColor& color,
                               QWidget* parent);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setMaxLines(int lines);
    /// Where the text is shortened: Qt::ElideRight or Qt::ElideMiddle.
    void setElideMode(Qt::TextElideMode mode);
    void setAlignment(Qt::Alignment alignment);
    void setColor(const ThemeColor& color);
    /// The text as painted at the current width (for tests).
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    /// Only a label of several lines grows taller as it gets narrower.
    bool hasHeightForWidth() const override { return maxLines_ > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList lines(int width) const;

    QString text_;
    int maxLines_ = 1;
    Qt::TextElideMode elide_ = Qt::ElideRight;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    ThemeColor color_ = primaryText();
};

} // namespace ostrel
