/*
 * Turns navigation keys pressed on review rows into focus moves, and arranges the Tab order around
 * those rows. The event filter lets through anything but a plain navigation key, asks for a target
 * in the stored row list, then focuses that row and scrolls to it, so list order decides the
 * movement. The free functions need none of that state and work on Qt's focus chain.
 */
#include "CleanUp/KeltoReviewKeyboard.hpp"

#include "CleanUp/KeltoReviewComponents.hpp"

#include <QKeyEvent>
#include <QScrollArea>
#include <QToolButton>
#include <algorithm>

namespace ostrel {

KeltoReviewKeyboard::KeltoReviewKeyboard(QScrollArea* scroll) : QObject(scroll), scroll_(scroll) {}

void KeltoReviewKeyboard::setRows(std::vector<KeltoReviewItem*> rows) {
    rows_ = std::move(rows);
    for (KeltoReviewItem* row : rows_) {
        // eventFilter casts the watched object straight to KeltoReviewItem, so this filter belongs
        // on rows only. The pointers are not owned: once rows are deleted, a new list must be set
        // before the next key arrives.
        row->installEventFilter(this);
    }
}

bool KeltoReviewKeyboard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* press = static_cast<QKeyEvent*>(event);
    // The keypad flag is masked out so that keypad arrows count too; with Shift or Ctrl held the
    // key is left to the row.
    if ((press->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    switch (press->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        break;
    default:
        return false;
    }
    // The key also arrives here from the row's details button, which passes these keys on.
    auto* from = static_cast<KeltoReviewItem*>(watched);
    if (KeltoReviewItem* to = target(from, press->key())) {
        to->setFocus(Qt::TabFocusReason);
        scroll_->ensureWidgetVisible(to, 0, 8);
    }
    return true; // at the first or last row the list stays where it is
}

KeltoReviewItem* KeltoReviewKeyboard::target(KeltoReviewItem* from, int key) const {
    QWidget* content = scroll_->widget();
    std::vector<KeltoReviewItem*> shown;
    for (KeltoReviewItem* row : rows_) {
        if (row == from || row->isVisibleTo(content)) {
            shown.push_back(row);
        }
    }
    const auto at = std::find(shown.begin(), shown.end(), from);
    if (at == shown.end()) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(at - shown.begin());
    const auto top = [content](const QWidget* row) { return row->mapTo(content, QPoint(0, 0)).y(); };
    const int page = scroll_->viewport()->height();
    switch (key) {
    case Qt::Key_Up:
        return index > 0 ? shown[index - 1] : nullptr;
    case Qt::Key_Down:
        return index + 1 < shown.size() ? shown[index + 1] : nullptr;
    case Qt::Key_Home:
        return shown.front() != from ? shown.front() : nullptr;
    case Qt::Key_End:
        return shown.back() != from ? shown.back() : nullptr;
    case Qt::Key_PageDown: {
        // The last row that still ends within a screenful below the top of this one.
        std::size_t to = index + 1;
        if (to >= shown.size()) {
            return nullptr;
        }
        const int limit = top(from) + page;
        // With rows 40 high and a page of 200, starting at top 0, the row at 160 ends exactly on
        // the limit and is chosen. The next row is taken even if it is taller than a page.
        while (to + 1 < shown.size() && top(shown[to + 1]) + shown[to + 1]->height() <= limit) {
            ++to;
        }
        return shown[to];
    }
    case Qt::Key_PageUp: {
        if (index == 0) {
            return nullptr;
        }
        std::size_t to = index - 1;
        const int limit = top(from) + from->height() - page;
        // The mirror image: from top 400 with the same sizes the limit is 240, so the row at 240
        // is chosen.
        while (to > 0 && top(shown[to - 1]) >= limit) {
            --to;
        }
        return shown[to];
    }
    default:
        return nullptr;
    }
}

void keltoChainFocus(QWidget* before, const std::vector<QWidget*>& widgets) {
    for (QWidget* widget : widgets) {
        // Advancing before keeps the given order; linking each widget to the same one would
        // reverse it.
        QWidget::setTabOrder(before, widget);
        before = widget;
    }
}

void keltoPlaceFocusBlock(QWidget* before, QWidget* first, QWidget* last) {
    std::vector<QWidget*> following;
    QWidget* widget = before->nextInFocusChain();
    // Collected first, because setTabOrder changes the chain being walked: before, a, b, first,
    // last becomes before, first, last, a, b. Arriving back at before means first is not in the
    // chain, and nothing moves.
    for (; widget != first && widget != before; widget = widget->nextInFocusChain()) {
        if (widget->focusPolicy() != Qt::NoFocus) {
            following.push_back(widget);
        }
    }
    if (widget == first) {
        keltoChainFocus(last, following);
    }
}

std::vector<QWidget*> keltoRowFocusOrder(const std::vector<KeltoReviewItem*>& rows) {
    std::vector<QWidget*> order;
    order.reserve(rows.size() * 2);
    for (KeltoReviewItem* row : rows) {
        order.push_back(row);
        order.push_back(row->detailsButton());
    }
    return order;
}

} // namespace ostrel
