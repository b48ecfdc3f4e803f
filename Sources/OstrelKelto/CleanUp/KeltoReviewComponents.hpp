#pragma once

#include "OstrelKeltoCore/KeltoPresentation.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelUI/ThemeColor.hpp"

#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

class QCheckBox;
class QToolButton;

namespace ostrel {

class ElidedLabel;
class FileViewer;
class KeltoAppIcon;
class KeltoModel;
class SymbolLabel;

/// The name of a category in the review rows ("Settings" for preferences, …).
std::string_view keltoTitle(KeltoCategory category);
/// The symbol of a category in the review rows.
std::string_view keltoSymbol(KeltoCategory category);
/// The short phrase that says why a kept item stays.
QString keltoKeptReason(const KeltoCandidate& item);
/// "1 item", "3 items".
QString keltoItemCount(std::size_t count);
/// "· 1 item", "· 3 items".
QString keltoItemCountText(std::size_t count);
/// The size column of a row: "Calculating…" while the item's URL is being measured and no bytes
/// are known, otherwise the text of its displayed size (unknown without a display).
QString keltoItemSizeText(const KeltoCandidate& item, const KeltoReviewDisplay* display,
                          const std::set<Url>& pending);
/// The association line of the details: "Association: Exclusive", "…Personal Data", ….
QString keltoAssociationText(const KeltoCandidate& item);

/// A summary tile: symbol, title, item count and total size. Assistive technology reads it as one
/// element.
class KeltoReviewMetric final : public QWidget {
    Q_OBJECT
public:
    KeltoReviewMetric(const QString& title, std::string_view symbol, ThemeColor color,
                      QWidget* parent = nullptr);
    void setValues(std::size_t count, const KeltoSizeEstimate& size);
    const QString& title() const { return title_; }
    std::size_t count() const { return count_; }
    QString countText() const;
    QString sizeText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    std::size_t count_ = 0;
    ElidedLabel* countLabel_;
    ElidedLabel* size_;
};

/// The row of one review item: checkbox (or lock), icon, category and file name with the kept
/// reason, size, and a details button. Built once per item; `refresh` brings it up to date with
/// the model in place.
///
/// The row itself takes the keyboard focus, in place of its checkbox: Space checks or unchecks
/// it (a kept row has nothing to check), Right moves to the details button, and Return or Enter
/// there opens the details as Space does. While the focus came from the keyboard the row shows
/// the focus ring. Assistive technology reads the row as one element: a checkbox, or an
/// item for a kept row.
class KeltoReviewItem final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool showAppName = false;
        bool selectionEnabled = true;
        bool compact = false;
        std::function<void()> showDetails;
    };

    KeltoReviewItem(KeltoModel* model, KeltoCandidate item, Options options, QWidget* parent = nullptr);

    /// Follows the model's selection, personal-data switch and sizes; `display` is the open
    /// review's display (or null).
    void refresh(const KeltoReviewDisplay* display);
    /// Whether the checkbox may be used at all (the next `refresh` applies it).
    void setSelectionEnabled(bool enabled) { options_.selectionEnabled = enabled; }
    const KeltoCandidate& item() const { return item_; }

    QCheckBox* checkbox() const { return checkbox_; }
    QToolButton* detailsButton() const { return details_; }
    QString sizeText() const;
    /// The personal-data tag ("Optional", "Choose to include"); empty when there is none.
    QString tagText() const;
    /// The kept-reason line; empty when the row shows none.
    QString reasonText() const;
    bool showsAppName() const;
    /// Whether the row shows the focus ring: it has the focus, and the keyboard gave it.
    bool showsFocusRing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    KeltoModel* model_;
    KeltoCandidate item_;
    Options options_;
    QCheckBox* checkbox_ = nullptr;
    ElidedLabel* appName_ = nullptr;
    ElidedLabel* tag_ = nullptr;
    ElidedLabel* reason_ = nullptr;
    ElidedLabel* size_ = nullptr;
    QToolButton* details_ = nullptr;
};

/// The details of one item: what it is, why it is listed, its association, evidence, related
/// applications and full path, and "Show in Finder".
/// The label of an item's details button, which also names its details panel: "Details for ",
/// the item's title, ", " and the last component of its path.
QString keltoDetailsName(const KeltoCandidate& item);

class KeltoItemDetails final : public QScrollArea {
    Q_OBJECT
public:
    KeltoItemDetails(const KeltoCandidate& item, std::shared_ptr<FileViewer> viewer,
                     QWidget* parent = nullptr);
    const KeltoCandidate& item() const { return item_; }
    /// The texts shown, top to bottom (for tests).
    QStringList texts() const;

private:
    KeltoCandidate item_;
    std::shared_ptr<FileViewer> viewer_;
};

} // namespace ostrel
