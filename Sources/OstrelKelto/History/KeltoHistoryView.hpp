#pragma once

#include "History/KeltoHistoryDelegate.hpp"
#include "OstrelDesktop/FileViewer.hpp"
#include "OstrelKelto/KeltoModel.hpp"
#include "OstrelUI/RowList.hpp"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QStackedWidget;

namespace ostrel {

class KeltoHistoryItems;
class KeltoUnavailableView;

/// The History section: every record of the recovery journal, newest first, with its state and
/// message, the original location on request, Restore for the records that can be restored (after
/// the restore dialog) and Show in Finder. An empty journal shows a placeholder instead.
///
/// The rows are a row list: the keyboard reaches each row and its controls (the disclosure,
/// Restore, Show in Finder), and a screen reader hears the texts a row shows. Opening or closing
/// a row's original location moves the row, unless motion is reduced.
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
    /// Opens or closes a record's original location: the row moves there in 120 ms, or at once
    /// while motion is reduced.
    void setExpanded(const Uuid& record, bool expanded);
    /// Shows where the record's item is.
    void reveal(const KeltoRecord& record);

    RowList* list() const { return list_; }
    KeltoHistoryItems& items() const { return *items_; }

private:
    void refresh();
    /// What a row shows and can do, for the keyboard and a screen reader.
    RowFacts facts(const QModelIndex& index, const QRect& rect);
    void press(const Uuid& record, KeltoHistoryControl control);
    /// Lays the rows out again once this turn of the event loop, however many rows changed.
    void relayoutSoon();

    KeltoModel& model_;
    Reveal reveal_;
    AskRestore askRestore_;
    KeltoHistoryItems* items_;
    QStackedWidget* stack_;
    KeltoUnavailableView* placeholder_;
    RowList* list_;
    KeltoHistoryDelegate* delegate_;
    bool relayoutPending_ = false;
};

} // namespace ostrel
