#pragma once

#include <QObject>
#include <vector>

class QScrollArea;
class QWidget;

namespace ostrel {

class KeltoReviewItem;

/// Moves the keyboard focus between the rows of a review: Up and Down to the row above and below,
/// Page Up and Page Down by a screenful, Home and End to the first and last row. Rows that are
/// hidden (a collapsed group) are passed over, and the focused row is scrolled into view. The keys
/// work from a row and from its details button.
class KeltoReviewKeyboard final : public QObject {
    Q_OBJECT
public:
    explicit KeltoReviewKeyboard(QScrollArea* scroll);
    /// The rows in reading order; the keyboard follows them from now on.
    void setRows(std::vector<KeltoReviewItem*> rows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeltoReviewItem* target(KeltoReviewItem* from, int key) const;

    QScrollArea* scroll_;
    std::vector<KeltoReviewItem*> rows_;
};

/// Puts `widgets` into the Tab order right after `before`, in the order given, so controls built
/// later than the ones around them are still reached where they are read.
void keltoChainFocus(QWidget* before, const std::vector<QWidget*>& widgets);

/// The same for a large block of controls that were just added to the window together, so that
/// they are last in its Tab order, from `first` to `last` in reading order: the few controls that
/// followed `before` move behind the block instead of each control of the block moving, which
/// costs a few microseconds apiece.
void keltoPlaceFocusBlock(QWidget* before, QWidget* first, QWidget* last);

/// The focusable parts of rows in Tab order: each row, then its details button.
std::vector<QWidget*> keltoRowFocusOrder(const std::vector<KeltoReviewItem*>& rows);

} // namespace ostrel
