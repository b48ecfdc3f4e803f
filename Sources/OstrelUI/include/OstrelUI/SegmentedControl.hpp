#pragma once

#include <QWidget>
#include <vector>

class QButtonGroup;
class QAbstractButton;

namespace ostrel {

/// A row of mutually exclusive segments, one of which is always chosen. Choosing a segment with
/// the mouse or keyboard emits `chosen`; `setCurrent` from code does not.
class SegmentedControl final : public QWidget {
    Q_OBJECT
public:
    /// `label` names the control for accessibility; it is not shown.
    SegmentedControl(const QString& label, const QStringList& segments, QWidget* parent = nullptr);

    int current() const;
    void setCurrent(int index);
    QAbstractButton* segment(int index) const;
    int count() const { return static_cast<int>(buttons_.size()); }

signals:
    void chosen(int index);

private:
    QButtonGroup* group_;
    std::vector<QAbstractButton*> buttons_;
};

} // namespace ostrel
