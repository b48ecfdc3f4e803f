#pragma once

#include "OstrelKelto/KeltoModel.hpp"
#include "OstrelKeltoCore/KeltoPresentation.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelUI/ThemeColor.hpp"

#include <QString>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel {

/// What the main window's choices depend on, read from the model in one place.
struct KeltoRootFacts {
    KeltoSection section = KeltoSection::cleanup;
    bool working = false;
    bool executing = false;
    bool canceling = false;
    bool hasReview = false;
    bool uninstallDetails = false;
    bool queueEmpty = true;

    static KeltoRootFacts of(const KeltoModel& model);
};

/// The panel below the header, by the first rule that holds.
enum class KeltoPanel { queue, progress, appDetail, home, review };
KeltoPanel keltoPanel(const KeltoRootFacts& facts);

/// The bar at the bottom of the section panel.
enum class KeltoActionBarKind { none, uninstall, move };
KeltoActionBarKind keltoActionBarKind(const KeltoRootFacts& facts);

/// The section titles ("Clean Up", …) and sidebar symbols.
QString keltoSectionTitle(KeltoSection section);
std::string keltoSectionSymbol(KeltoSection section);

/// The header's title: the application's name in its uninstall details ("Details" without one),
/// else the review's title, else the section's.
QString keltoHeaderTitle(KeltoSection section, const std::optional<KeltoReview>& review,
                         bool uninstallDetails);
/// The header's tooltip: the review's title, else the section's.
QString keltoHeaderToolTip(KeltoSection section, const std::optional<KeltoReview>& review);
/// The first application item of a review, whose icon the header shows.
const KeltoCandidate* keltoFirstApplicationItem(const KeltoReview& review);

/// The dialogs.
QString keltoTrashDialogTitle(std::size_t selected);
QString keltoTrashDialogMessage(std::size_t selectedPersonal);
QString keltoUninstallDialogTitle(std::size_t applications);
QString keltoUninstallButtonText(bool anyRunning);
QString keltoUninstallDialogMessage();
QString keltoRestoreDialogMessage(const KeltoRecord& record);

/// Whether a drop of these URLs starts an uninstall review: the Uninstall section, no work
/// running, no uninstall queue still shown, exactly one URL, whose extension is "app" in any case.
bool keltoAcceptsDrop(const KeltoRootFacts& facts, const std::vector<Url>& urls);

/// The colour scheme of the "appearance" preference: "light", "dark", or the system's.
std::optional<Appearance> keltoColorScheme(const QString& appearance);

/// The action bar's texts.
QString keltoAppSelectionText(std::size_t applications);
QString keltoMoveSelectionText(std::size_t selected, const KeltoSizeEstimate& size);
QString keltoMoveButtonText(std::size_t selected);
QString keltoPersonalCountText(std::size_t personal);
/// "N kept · size · logical sizes" over the items that are not checked; empty without a display.
QString keltoPreservedSummary(const std::optional<KeltoReviewDisplay>& display,
                              const std::set<Uuid>& selected);

/// The progress panel's text and whether it offers Cancel.
QString keltoProgressText(bool canceling, const QString& status);
bool keltoProgressCancels(const KeltoRootFacts& facts);

/// The notice above a review's groups: the held-back application or an incomplete review.
struct KeltoReviewNotice {
    std::string symbol;
    QString message;
};
std::optional<KeltoReviewNotice> keltoReviewNotice(const KeltoReview& review);
/// Rows name their application when the review's items come from more than one.
bool keltoShowsAppNames(const KeltoReview& review);

/// The help popover's texts, the first being its heading.
QStringList keltoHelpTexts();

} // namespace ostrel
