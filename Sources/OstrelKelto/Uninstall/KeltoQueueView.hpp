#pragma once

#include "OstrelKelto/KeltoModel.hpp"
#include "OstrelUI/Popover.hpp"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>

class QListView;
class QToolButton;
class QProgressBar;
class QStackedWidget;

namespace ostrel {

class KeltoIconCache;
class KeltoLabel;

/// The uninstall queue as list rows keyed by the entry's path; the same entries repaint in place.
class KeltoQueueItems final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit KeltoQueueItems(QObject* parent = nullptr);
    void setQueue(const std::vector<KeltoQueuedApp>& queue);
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

/// Paints the queue rows; a click on a row's result button asks for its popover.
class KeltoQueueDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    KeltoQueueDelegate(KeltoQueueItems& items, KeltoIconCache& icons, QObject* parent = nullptr);
    static KeltoQueueRowLayout layout(const KeltoQueuedApp& entry, const QRect& rect);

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
    QListView* list() const { return list_; }

private:
    void refresh();

    KeltoModel& model_;
    KeltoLabel* title_;
    KeltoLabel* count_;
    QProgressBar* progress_;
    KeltoQueueItems* items_;
    QListView* list_;
    QStackedWidget* buttons_;
    QToolButton* stop_;
    KeltoLabel* summary_;
    QToolButton* history_;
    QToolButton* done_;
    std::optional<KeltoQueuedApp> info_;
    QPointer<Popover> popover_;
};

} // namespace ostrel
