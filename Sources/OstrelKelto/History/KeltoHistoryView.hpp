#pragma once

#include "OstrelDesktop/FileViewer.hpp"
#include "OstrelKelto/KeltoModel.hpp"

#include <QRect>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QListView;
class QStackedWidget;

namespace ostrel {

class KeltoHistoryItems;
class KeltoUnavailableView;

/// Where the parts of one History row are, for a row rectangle of the list.
struct KeltoHistoryRowLayout {
    QRectF card;
    QRectF symbol;
    QRectF header;
    QRectF message;    ///< empty when the record shows no message
    QRectF disclosure; ///< the "Original location" toggle
    QRectF path;       ///< empty while collapsed
    QRectF footer;
    QRectF restore; ///< empty when the record cannot be restored
    QRectF reveal;
    int height = 0; ///< of the whole row, the spacing around its card included
};

/// Paints the History rows and turns clicks on their controls into the view's actions.
class KeltoHistoryDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KeltoHistoryDelegate(KeltoHistoryItems& items, QObject* parent = nullptr);

    /// The parts of the row of `record` in `rect` (only its width and origin count).
    static KeltoHistoryRowLayout layout(const KeltoRecord& record, bool expanded, const QRect& rect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void toggleRequested(const KeltoRecord& record);
    void restoreRequested(const KeltoRecord& record);
    void revealRequested(const KeltoRecord& record);

private:
    KeltoHistoryItems& items_;
};

/// The History section: every record of the recovery journal, newest first, with its state and
/// message, the original location on request, Restore for the records that can be restored (after
/// the restore dialog) and Show in Finder. An empty journal shows a placeholder instead.
///
/// Follows the model's `changed()`; rows are keyed by record identifier and refreshed in place.
class KeltoHistoryView final : public QWidget {
    Q_OBJECT
public:
    /// How Show in Finder reaches the file manager and the Trash.
    struct Reveal {
        std::shared_ptr<FileViewer> viewer;
        /// The `files` folder of the scope's Trash, opened when an item is no longer where it
        /// was recorded; the standard scope's by default.
        std::optional<Url> trashFiles;
        /// Whether an item is at a location (its attributes can be read, links not followed);
        /// by default `lstat`.
        std::function<bool(const Url&)> exists;
    };
    /// Asks the user whether to restore a record (the window's restore dialog), which hands it to
    /// the model when confirmed.
    using AskRestore = std::function<void(const KeltoRecord&)>;

    KeltoHistoryView(KeltoModel& model, Reveal reveal, AskRestore askRestore, QWidget* parent = nullptr);

    /// The records whose original location is shown; kept while the view lives.
    const std::set<Uuid>& expandedRecords() const;
    void setExpanded(const Uuid& record, bool expanded);
    /// Shows where the record's item is.
    void reveal(const KeltoRecord& record);

    QListView* list() const { return list_; }
    KeltoHistoryItems& items() const { return *items_; }

private:
    void refresh();

    KeltoModel& model_;
    Reveal reveal_;
    AskRestore askRestore_;
    KeltoHistoryItems* items_;
    QStackedWidget* stack_;
    KeltoUnavailableView* placeholder_;
    QListView* list_;
};

} // namespace ostrel
