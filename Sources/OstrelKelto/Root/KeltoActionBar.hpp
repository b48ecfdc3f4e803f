#pragma once

#include "Root/KeltoRootRules.hpp"

#include <QWidget>

class QToolButton;
class QPushButton;

namespace ostrel {

class BusyIndicator;
class ElidedLabel;
class KeltoModel;
class SymbolLabel;

/// The bar at the bottom of the section panel: the uninstall bar (selected applications and
/// "Uninstall") or the move bar (checked items, what stays, "Move to Trash"), or nothing.
class KeltoActionBar final : public QWidget {
    Q_OBJECT
public:
    explicit KeltoActionBar(KeltoModel* model, QWidget* parent = nullptr);
    void refresh();
    KeltoActionBarKind kind() const { return kind_; }

    QPushButton* uninstallButton() const { return uninstall_; }
    QPushButton* moveButton() const { return move_; }
    QString countText() const;
    QString detailText() const;
    /// The personal-data label's text; empty while it is hidden.
    QString personalText() const;

signals:
    void confirmTrash();
    void confirmUninstall();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KeltoModel* model_;
    KeltoActionBarKind kind_ = KeltoActionBarKind::none;
    QWidget* uninstallBar_ = nullptr;
    QWidget* moveBar_ = nullptr;
    ElidedLabel* appCount_ = nullptr;
    ElidedLabel* appSize_ = nullptr;
    QPushButton* uninstall_ = nullptr;
    ElidedLabel* selection_ = nullptr;
    ElidedLabel* preserved_ = nullptr;
    QWidget* personal_ = nullptr;
    ElidedLabel* personalText_ = nullptr;
    QPushButton* move_ = nullptr;
};

/// The panel shown while the model works: a turning indicator, the progress text and Cancel.
class KeltoProgressPanel final : public QWidget {
    Q_OBJECT
public:
    explicit KeltoProgressPanel(KeltoModel* model, QWidget* parent = nullptr);
    void refresh();
    QString text() const;
    QToolButton* cancelButton() const { return cancel_; }

private:
    KeltoModel* model_;
    BusyIndicator* indicator_ = nullptr;
    ElidedLabel* text_ = nullptr;
    QToolButton* cancel_ = nullptr;
};

/// The help popover's content.
class KeltoHelpView final : public QWidget {
    Q_OBJECT
public:
    explicit KeltoHelpView(QWidget* parent = nullptr);
};

} // namespace ostrel
