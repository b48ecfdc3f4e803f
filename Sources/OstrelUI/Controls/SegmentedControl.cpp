/*
 * Builds a row of checkable buttons that touch each other and act as one choice. An exclusive
 * button group holds the state, with each button's id equal to its position, so the chosen index
 * is simply the checked id. Clicks are passed on as chosen(), while setCurrent() changes the
 * selection silently. Each segment paints itself and needs to know whether it is at an end,
 * because only the outer corners are round.
 */
#include "OstrelUI/SegmentedControl.hpp"

#include "OstrelUI/Contrast.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/ThemeColor.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace ostrel {
namespace {

/// One segment: the chosen one is filled with the highlight colour, the others are plain. The kit's
/// focus ring goes around the segment that has the keyboard focus.
class SegmentButton final : public QToolButton {
public:
    SegmentButton(bool first, bool last, QWidget* parent) : QToolButton(parent), first_(first), last_(last) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        constexpr double radius = 6;
        // An inner side is pushed out by the radius so that the clip below cuts its round corners
        // off. A middle segment 80 wide has a box from 0.5 to 79.5, widened to -5.5 and 85.5,
        // which leaves straight edges in view. A lone segment is both first and last and keeps all
        // four corners.
        path.addRoundedRect(box.adjusted(first_ ? 0 : -radius, 0, last_ ? 0 : radius, 0), radius, radius);
        painter.setClipRect(rect());
        const QPalette& colors = palette();
        if (!isEnabled()) {
            // The opacity applies to everything painted from here on, the text included.
            painter.setOpacity(0.45);
        }
        // The chosen segment is filled with the highlight; the others show the surface behind the
        // control's outline, so the chosen one stands out from them by at least 3:1.
        const QColor highlight = colors.color(QPalette::Active, QPalette::Highlight);
        if (isChecked()) {
            painter.fillPath(path, highlight);
        } else if (underMouse() && isEnabled()) {
            painter.fillPath(path, primaryText().opacity(0.08).resolve(colors));
        }
        painter.setPen(QPen(controlBoundary().resolve(colors), 1));
        painter.drawPath(path);
        // Only the left edge gets a divider, so two neighbours share one line instead of drawing
        // two side by side.
        if (!first_) {
            painter.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
        }
        painter.setPen(isChecked() ? readableOn(highlight)
                                   : colors.color(QPalette::Active, QPalette::ButtonText));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, this->text());
    }
    QSize sizeHint() const override {
        QFontMetrics metrics(font());
        // Leaves 12 pixels on each side of the text and is never less than 26 high.
        return {metrics.horizontalAdvance(text()) + 24, std::max(26, metrics.height() + 10)};
    }

private:
    bool first_;
    bool last_;
};

} // namespace

SegmentedControl::SegmentedControl(const QString& label, const QStringList& segments, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    setAccessibleName(label);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Checking one segment unchecks the others, and clicking the chosen one does not clear it.
    group_->setExclusive(true);
    for (int index = 0; index < segments.size(); ++index) {
        auto* button = new SegmentButton(index == 0, index == segments.size() - 1, this);
        button->setAttribute(Qt::WA_Hover);
        button->setText(segments[index]);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setObjectName(QStringLiteral("segment%1").arg(index));
        group_->addButton(button, index);
        layout->addWidget(button);
        buttons_.push_back(button);
    }
    // A control with segments always starts with a choice; one without any reports -1 from
    // current().
    if (!buttons_.empty()) {
        buttons_.front()->setChecked(true);
    }
    // idClicked comes from clicks and not from setChecked(), so code that calls setCurrent() in
    // answer to chosen() causes no loop.
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) { emit chosen(index); });
}

int SegmentedControl::current() const {
    return group_->checkedId();
}

void SegmentedControl::setCurrent(int index) {
    // An index out of range is ignored and the selection stays.
    if (index >= 0 && index < count() && current() != index) {
        buttons_[static_cast<std::size_t>(index)]->setChecked(true);
    }
}

QAbstractButton* SegmentedControl::segment(int index) const {
    return index >= 0 && index < count() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

} // namespace ostrel
