#pragma once

#include "OstrelKeltoCore/KeltoPresentation.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelPlatform/Uuid.hpp"

#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace ostrel {

class ElidedLabel;
class KeltoModel;
class KeltoReviewItem;
class KeltoReviewKeyboard;
class KeltoReviewMetric;
class SymbolLabel;

/// The Clean Up home: "Choose a review" and the three task cards.
class KeltoCleanupHome final : public QWidget {
    Q_OBJECT
public:
    explicit KeltoCleanupHome(KeltoModel* model, QWidget* parent = nullptr);
    void refresh();
    /// The cards in order: App Caches, Developer Files, Uninstall.
    const std::array<QPushButton*, 3>& cards() const { return cards_; }

private:
    QPushButton* card(const QString& title, const QString& subtitle, const char* symbol,
                      std::function<void()> action);

    KeltoModel* model_;
    std::array<QPushButton*, 3> cards_{};
};

/// The list of one open review: a size tile per group, the notice of a held-back application or an
/// incomplete review, then the groups with their rows (or the empty view). The rows are built once
/// per review and updated in place when selection, sizes or the personal-data switch change.
///
/// Tab goes through the list as it reads: "Review again", then each group's switch and rows (each
/// row, then its details button); inside the list the arrow keys, Page Up, Page Down, Home and End
/// move between the rows.
class KeltoReviewList final : public QWidget {
    Q_OBJECT
public:
    using ShowDetails = std::function<void(const KeltoCandidate&)>;

    KeltoReviewList(KeltoModel* model, ShowDetails showDetails, QWidget* parent = nullptr);
    /// Follows the model: builds the rows when another review is open, else updates them.
    void refresh();

    const std::vector<KeltoReviewItem*>& rows() const { return rows_; }
    KeltoReviewMetric* tile(KeltoDisposition disposition) const;
    /// The notice's message; empty when no notice is shown.
    QString noticeText() const;
    std::string noticeSymbol() const;
    bool showsEmpty() const;
    /// The group headers shown, in order (their titles).
    QStringList groupTitles() const;
    QCheckBox* personalSwitch() const { return personal_; }
    QToolButton* reviewAgainButton() const { return again_; }
    QScrollArea* scrollArea() const { return scroll_; }
    /// How many times rows were built (once per review).
    int builds() const { return builds_; }

private:
    void build(const KeltoReview& review);

    KeltoModel* model_;
    ShowDetails showDetails_;
    std::optional<Uuid> reviewID_;
    std::array<KeltoReviewMetric*, 3> tiles_{};
    QWidget* notice_ = nullptr;
    SymbolLabel* noticeSymbol_ = nullptr;
    ElidedLabel* noticeText_ = nullptr;
    QToolButton* again_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* groups_ = nullptr;
    QCheckBox* personal_ = nullptr;
    KeltoReviewKeyboard* keyboard_ = nullptr;
    std::vector<KeltoReviewItem*> rows_;
    QStringList groupTitles_;
    int builds_ = 0;
};

} // namespace ostrel
