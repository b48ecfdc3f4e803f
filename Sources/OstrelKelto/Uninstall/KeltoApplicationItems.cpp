/*
 * Turns the model's visible applications and shortcuts into one flat vector of rows and tells
 * attached views as little as possible about what changed. `sync` builds a fresh vector and
 * `replace` compares its keys with the current rows to pick an in-place update, a move or a reset.
 * Selection differences gathered on the first two paths are emitted after the new rows are in
 * place. The lookups and `data` read the same vector, so a row pointer or number holds only until
 * the next replacement.
 */
#include "Uninstall/KeltoApplicationItems.hpp"

#include "Look/KeltoSectionTexts.hpp"
#include "OstrelKelto/KeltoModel.hpp"

#include <algorithm>
#include <unordered_map>

namespace ostrel {

KeltoApplicationItems::KeltoApplicationItems(QObject* parent) : QAbstractListModel(parent) {}

// The one-letter prefix keeps the kinds apart: an application and a shortcut that both have the id
// `/x` become `a/x` and `s/x`. The bare `g` cannot clash with either, and it suffices because
// `sync` adds at most one group row.
std::string KeltoApplicationItems::key(const Row& row) {
    switch (row.kind) {
    case Kind::application:
        return "a" + row.app.id();
    case Kind::shortcutGroup:
        return "g";
    case Kind::shortcut:
        break;
    }
    return "s" + row.shortcut.id();
}

void KeltoApplicationItems::sync(const KeltoModel& model) {
    std::vector<Row> rows;
    std::vector<KeltoApplication> visible = model.visibleApplications();
    rows.reserve(visible.size() + 1);
    for (KeltoApplication& app : visible) {
        Row entry;
        // Must run before the move below, which empties `app` and with it the url the lookup
        // needs.
        entry.selected = model.selectedApps().count(keltoApplicationKey(app.url)) != 0;
        entry.app = std::move(app);
        rows.push_back(std::move(entry));
    }
    // The group row depends on all shortcuts, not on the search, so it stays with its full count
    // even when no shortcut matches.
    if (!model.shortcuts().empty()) {
        Row group;
        group.kind = Kind::shortcutGroup;
        group.shortcutCount = model.shortcuts().size();
        rows.push_back(std::move(group));
        if (shortcutsExpanded_) {
            for (const KeltoAppShortcut& shortcut :
                 keltoMatchingShortcuts(model.shortcuts(), model.search())) {
                Row entry;
                entry.kind = Kind::shortcut;
                entry.shortcut = shortcut;
                rows.push_back(std::move(entry));
            }
        }
    }
    replace(std::move(rows));
}

void KeltoApplicationItems::setShortcutsExpanded(const KeltoModel& model, bool expanded) {
    // An unchanged state returns without a sync, so repeated calls cost the views nothing.
    if (shortcutsExpanded_ != expanded) {
        shortcutsExpanded_ = expanded;
        sync(model);
    }
}

// Compares by key, not by content, so a changed name or selection still counts as the same row.
// Differences from an earlier call are dropped first, and the reset path reports none.
void KeltoApplicationItems::replace(std::vector<Row> rows) {
    const bool sameOrder = rows.size() == rows_.size() &&
                           std::equal(rows.begin(), rows.end(), rows_.begin(),
                                      [](const Row& a, const Row& b) { return key(a) == key(b); });
    selectionChanges_.clear();
    if (sameOrder) {
        for (std::size_t at = 0; at < rows.size(); ++at) {
            noteSelection(rows_[at], rows[at]);
        }
        rows_ = std::move(rows);
        // Two empty lists also count as the same order, and there `index(-1)` would be no valid
        // end for the range.
        if (!rows_.empty()) {
            emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
        }
        announceSelection();
        return;
    }
    // `emplace` keeps the first position of a repeated key, so duplicates leave the map smaller
    // than `rows`. The size check below then chooses the reset.
    std::unordered_map<std::string, int> newRows;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        newRows.emplace(key(rows[at]), static_cast<int>(at));
    }
    const bool sameRows =
        rows.size() == rows_.size() && newRows.size() == rows.size() &&
        std::all_of(rows_.begin(), rows_.end(), [&](const Row& old) { return newRows.count(key(old)) != 0; });
    if (!sameRows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // Has to happen while both vectors are intact, since `rows` is moved from further down.
    for (const Row& old : rows_) {
        noteSelection(old, rows[static_cast<std::size_t>(newRows.at(key(old)))]);
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes, such as a view's current row, must follow their row by key. With A, B
    // becoming B, A, an index on row 0 is mapped to row 1. The old keys are read from `rows_`, so
    // this comes before the assignment.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        after.append(index(newRows.at(key(rows_[static_cast<std::size_t>(old.row())])), old.column()));
    }
    rows_ = std::move(rows);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    announceSelection();
}

void KeltoApplicationItems::noteSelection(const Row& before, const Row& after) {
    if (after.kind == Kind::application && before.selected != after.selected) {
        selectionChanges_.emplace_back(applicationKey(after.app), after.selected);
    }
}

// The pairs go into a local first: a listener that syncs again clears and refills
// `selectionChanges_` while this loop is still running.
void KeltoApplicationItems::announceSelection() {
    // Emitted last: a listener may sync the rows again.
    const std::vector<std::pair<std::string, bool>> changes = std::move(selectionChanges_);
    selectionChanges_.clear();
    for (const auto& [path, selected] : changes) {
        emit selectionChanged(path, selected);
    }
}

const KeltoApplicationItems::Row* KeltoApplicationItems::row(const QModelIndex& index) const {
    return index.isValid() ? row(index.row()) : nullptr;
}

// Gives null outside the range. The pointer leads into `rows_`, so do not keep it across a `sync`.
const KeltoApplicationItems::Row* KeltoApplicationItems::row(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) {
        return nullptr;
    }
    return &rows_[static_cast<std::size_t>(index)];
}

int KeltoApplicationItems::applicationRow(const std::string& path) const {
    for (std::size_t at = 0; at < rows_.size(); ++at) {
        if (rows_[at].kind == Kind::application && rows_[at].app.id() == path) {
            return static_cast<int>(at);
        }
    }
    return -1;
}

std::string KeltoApplicationItems::rowKey(int row) const {
    const Row* shown = this->row(row);
    return shown != nullptr ? key(*shown) : std::string();
}

// Builds the key of each row until one matches, so the cost grows with the list. Remember a row by
// `rowKey` before a sync and find it again here, because row numbers may shift.
int KeltoApplicationItems::rowWithKey(const std::string& wanted) const {
    for (std::size_t at = 0; at < rows_.size(); ++at) {
        if (key(rows_[at]) == wanted) {
            return static_cast<int>(at);
        }
    }
    return -1;
}

int KeltoApplicationItems::groupRow() const {
    for (std::size_t at = 0; at < rows_.size(); ++at) {
        if (rows_[at].kind == Kind::shortcutGroup) {
            return static_cast<int>(at);
        }
    }
    return -1;
}

// A flat list: a valid parent is a row, and rows have no children.
int KeltoApplicationItems::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant KeltoApplicationItems::data(const QModelIndex& index, int role) const {
    const Row* shown = row(index);
    if (shown == nullptr) {
        return {};
    }
    switch (shown->kind) {
    case Kind::application:
        if (role == Qt::AccessibleTextRole) {
            return keltoApplicationToggleLabel(shown->app, shown->selected);
        }
        return role == Qt::DisplayRole ? QString::fromStdString(shown->app.name) : QVariant();
    case Kind::shortcutGroup:
        return role == Qt::DisplayRole || role == Qt::AccessibleTextRole
                   ? keltoShortcutGroupTitle(shown->shortcutCount)
                   : QVariant();
    case Kind::shortcut:
        break;
    }
    // Only shortcut rows get here, as the other kinds return inside the switch. They alone offer
    // their path as a tool tip.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return QString::fromStdString(shown->shortcut.name());
    }
    return role == Qt::ToolTipRole ? QString::fromStdString(shown->shortcut.url.path()) : QVariant();
}

} // namespace ostrel
