#pragma once

#include "OstrelKeltoCore/KeltoTypes.hpp"

#include <QAbstractListModel>
#include <QString>
#include <string>
#include <vector>

namespace ostrel {

class KeltoModel;

/// The rows of the Uninstall list: the visible applications in the model's order, then, when
/// there are shortcuts, the "Game shortcuts" group and, while it is expanded, the shortcuts that
/// match the search. Rows are keyed by kind and path: the same rows only repaint, the same rows in
/// another order move, anything else replaces the rows. A row that stays and changes its selected
/// state says so (`selectionChanged`), after the rows are updated.
class KeltoApplicationItems final : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { application, shortcutGroup, shortcut };
    struct Row {
        Kind kind = Kind::application;
        KeltoApplication app;          ///< for an application row
        KeltoAppShortcut shortcut;     ///< for a shortcut row
        std::size_t shortcutCount = 0; ///< for the group row: all shortcuts
        bool selected = false;         ///< for an application row: checked for uninstall
    };

    explicit KeltoApplicationItems(QObject* parent = nullptr);

    /// Takes the rows from the model's published fields.
    void sync(const KeltoModel& model);
    bool shortcutsExpanded() const { return shortcutsExpanded_; }
    void setShortcutsExpanded(const KeltoModel& model, bool expanded);

    const Row* row(const QModelIndex& index) const;
    const Row* row(int index) const;
    /// The row of an application, by path.
    int applicationRow(const std::string& path) const;
    int groupRow() const;
    /// The key of a row (empty for none) and the row of a key (-1 for none).
    std::string rowKey(int row) const;
    int rowWithKey(const std::string& key) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    /// The key of an application's row: its path.
    static std::string applicationKey(const KeltoApplication& app) { return app.id(); }

signals:
    void selectionChanged(const std::string& key, bool selected);

private:
    static std::string key(const Row& row);
    void replace(std::vector<Row> rows);
    void noteSelection(const Row& before, const Row& after);
    void announceSelection();

    std::vector<Row> rows_;
    bool shortcutsExpanded_ = false;
    std::vector<std::pair<std::string, bool>> selectionChanges_;
};

} // namespace ostrel
