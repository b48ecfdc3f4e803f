#pragma once

#include "OstrelKelto/KeltoModel.hpp"
#include "OstrelUI/Popover.hpp"
#include "OstrelUI/RowList.hpp"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <optional>

class QToolButton;
class QProgressBar;
class QStackedWidget;

namespace ostrel {

class KeltoIconCache;
class KeltoLabel;
class KeltoTween;

/// The uninstall queue as list rows keyed by the entry's path; the same entries repaint in place.
class KeltoQueueItems final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit KeltoQueueItems(QObject* parent = nullptr);
    /// Takes the queue; true when its entries are others than before (the rows were replaced).
    bool setQueue(const std::vector<KeltoQueuedApp>& queue);
    const KeltoQueuedApp* entry(int row) const;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<KeltoQueuedApp> queue_;
};

/// Where the parts of one queue row are.
struct KeltoQueueRowLayout {
    QRectF card;
    QRectF icon;
    QRectF name;
    QRectF phase;
    QRectF indicator;
    QRectF info; ///< empty when the entry has no message
};

/// Paints the queue rows with the keyboard focus; a click on a row's result button asks for its
/// popover.
class KeltoQueueDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    KeltoQueueDelegate(KeltoQueueItems& items, KeltoIconCache& icons, QObject* parent = nullptr);
    static KeltoQueueRowLayout layout(const KeltoQueuedApp& entry, const QRect& rect);
    /// What a row tells the keyboard and a screen reader: the name, the phase and the message, and
    /// the result button, which calls `showInfo`.
    static RowFacts facts(const KeltoQueuedApp& entry, const QRect& rect,
                          std::function<void(const KeltoQueuedApp&)> showInfo);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void infoRequested(const KeltoQueuedApp& entry);

private:
    KeltoQueueItems& items_;
    KeltoIconCache& icons_;
};

/// The uninstall queue while it runs and after it ends: the title, the processed count, a progress
/// bar, one row per application with its phase, and Stop, or the summary with History and Done.
/// The count and the bar ease toward each new processed count (unless motion is reduced); the
/// rows are a row list the keyboard and a screen reader reach.
class KeltoQueueView final : public QWidget {
    Q_OBJECT
public:
    /// `icons` draws the application icons; the shared cache by default.
    explicit KeltoQueueView(KeltoModel& model, KeltoIconCache* icons = nullptr, QWidget* parent = nullptr);

    /// Opens the result popover of an entry.
    void showInfo(const KeltoQueuedApp& entry);
    /// The entry whose result popover is open.
    const std::optional<KeltoQueuedApp>& info() const { return info_; }
    Popover* infoPopover() const { return popover_; }
    RowList* list() const { return list_; }
    /// The processed count as the count and the bar show it, easing toward the model's.
    KeltoTween& shownProcessed() const { return *processed_; }
    /// The bar's steps for one entry, so that it moves smoothly between counts.
    static constexpr int progressSteps = 1000;
    static constexpr int countDurationMs = 180;

private:
    void refresh();
    void showProcessed();

    KeltoModel& model_;
    KeltoLabel* title_;
    KeltoLabel* count_;
    QProgressBar* progress_;
    KeltoQueueItems* items_;
    RowList* list_;
    KeltoTween* processed_;
    int entries_ = 0;
    QStackedWidget* buttons_;
    QToolButton* stop_;
    KeltoLabel* summary_;
    QToolButton* history_;
    QToolButton* done_;
    std::optional<KeltoQueuedApp> info_;
    QPointer<Popover> popover_;
};

} // namespace ostrel
