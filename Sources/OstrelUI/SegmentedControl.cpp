/*
 * Lays out checkable buttons in one row and uses each segment's index as its button-group id, so
 * the checked id is the current index and no separate selection is stored.
 */
#include "OstrelUI/SegmentedControl.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace ostrel {

SegmentedControl::SegmentedControl(const QString& label, const QStringList& segments, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    setAccessibleName(label);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_->setExclusive(true);
    for (int index = 0; index < segments.size(); ++index) {
        auto* button = new QToolButton(this);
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
    // `idClicked` fires for user clicks, not for `setChecked`, so a host can call `setCurrent`
    // from its `chosen` handler without a loop.
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) { emit chosen(index); });
}

// With no segments nothing is checked and the result is -1.
int SegmentedControl::current() const {
    return group_->checkedId();
}

void SegmentedControl::setCurrent(int index) {
    // An index outside the segments is ignored; the exclusive group unchecks the previous button
    // by itself.
    if (index >= 0 && index < count() && current() != index) {
        buttons_[static_cast<std::size_t>(index)]->setChecked(true);
    }
}

QAbstractButton* SegmentedControl::segment(int index) const {
    return index >= 0 && index < count() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

} // namespace ostrel
