#pragma once

// What assistive technology hears of a review: each row is one element named by what it shows,
// with its check state and its two actions; each summary tile is one element with its numbers;
// the details' path is static text.

#include <QString>

namespace ostrel {

class KeltoReviewItem;
class KeltoReviewMetric;

/// A row's name: the category title, the application's name when the row shows it, and the file
/// name ("Cache, com.example.editor").
QString keltoReviewItemName(const KeltoReviewItem& row);
/// The rest of what a row shows: "Kept" and the kept reason for a kept row, the personal-data
/// tag, then the size ("Kept, Shared with other apps, 4 KB").
QString keltoReviewItemDescription(const KeltoReviewItem& row);
/// A tile's name, its texts together: "Can remove, 3 items, 12 KB".
QString keltoReviewMetricName(const KeltoReviewMetric& tile);
/// A tile's numbers: "3 items, 12 KB".
QString keltoReviewMetricValue(const KeltoReviewMetric& tile);

/// The name of a row's action that opens its details (beside the standard toggle action).
QString keltoShowDetailsAction();

/// Makes the rows, tiles and paths above readable by assistive technology; the views call it
/// when they are built, and only the first call does anything.
void keltoInstallReviewAccessibility();

} // namespace ostrel
