#include "OstrelUI/SegmentedControl.hpp"

#include "OstrelUI/Fonts.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace ostrel {
namespace {

/// One segment: the chosen one is filled with the highlight colour, the others are plain.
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
        path.addRoundedRect(box.adjusted(first_ ? 0 : -radius, 0, last_ ? 0 : radius, 0), radius, radius);
        painter.setClipRect(rect());
        const QPalette& colors = palette();
        QColor fill = isChecked() ? colors.color(QPalette::Highlight)
                                  : (underMouse() && isEnabled() ? colors.color(QPalette::Midlight)
                                                                 : colors.color(QPalette::Button));
        painter.fillPath(path, fill);
        painter.setPen(QPen(colors.color(QPalette::Mid), 1));
        painter.drawPath(path);
        QColor text =
            isChecked() ? colors.color(QPalette::HighlightedText) : colors.color(QPalette::ButtonText);
        if (!isEnabled()) {
            text.setAlphaF(0.45F);
        }
        painter.setPen(text);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, this->text());
        if (hasFocus()) {
            painter.setPen(QPen(colors.color(QPalette::Highlight), 1, Qt::DotLine));
            painter.drawRect(rect().adjusted(2, 2, -3, -3));
        }
    }
    QSize sizeHint() const override {
        QFontMetrics metrics(font());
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
    if (!buttons_.empty()) {
        buttons_.front()->setChecked(true);
    }
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) { emit chosen(index); });
}

int SegmentedControl::current() const {
    return group_->checkedId();
}

void SegmentedControl::setCurrent(int index) {
    if (index >= 0 && index < count() && current() != index) {
        buttons_[static_cast<std::size_t>(index)]->setChecked(true);
    }
}

QAbstractButton* SegmentedControl::segment(int index) const {
    return index >= 0 && index < count() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

} // namespace ostrel
