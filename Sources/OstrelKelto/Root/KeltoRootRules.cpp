/*
 * Turns the model's state into what the main window shows: the panel, the action bar, titles,
 * dialog texts, notices, and whether a drop is accepted. KeltoRootFacts::of() copies the model's
 * flags once, and the rules for panel, bar, drop and Cancel read only that copy; the text
 * functions work from the values passed in. Nothing here keeps state or changes the model, but the
 * facts must be read again after the model changes.
 */
#include "Root/KeltoRootRules.hpp"

#include "CleanUp/KeltoReviewComponents.hpp"
#include "Look/KeltoPalette.hpp"
#include "OstrelDesktop/QtPaths.hpp"

namespace ostrel {

KeltoRootFacts KeltoRootFacts::of(const KeltoModel& model) {
    KeltoRootFacts facts;
    facts.section = model.section();
    facts.working = model.working();
    facts.executing = model.executing();
    facts.canceling = model.canceling();
    facts.hasReview = model.review().has_value();
    facts.uninstallDetails = model.isUninstallDetails();
    facts.queueEmpty = model.uninstallQueue().empty();
    return facts;
}

// The order of the tests is the priority. A queue outranks running work, so with both present the
// queue panel stays; work in turn hides a review that is already there. Uninstall details without
// a review fall through to home.
KeltoPanel keltoPanel(const KeltoRootFacts& facts) {
    if (!facts.queueEmpty) {
        return KeltoPanel::queue;
    }
    if (facts.working) {
        return KeltoPanel::progress;
    }
    if (facts.uninstallDetails && facts.hasReview) {
        return KeltoPanel::appDetail;
    }
    if (!facts.hasReview) {
        return KeltoPanel::home;
    }
    return KeltoPanel::review;
}

// In the Uninstall section, no review or one app's details gives the uninstall bar, while a review
// that is not details gets the move bar. A queue that is not empty fails both tests. Running work
// is not considered, so it does not change the bar's kind.
KeltoActionBarKind keltoActionBarKind(const KeltoRootFacts& facts) {
    if (facts.section == KeltoSection::uninstall && facts.queueEmpty &&
        (!facts.hasReview || facts.uninstallDetails)) {
        return KeltoActionBarKind::uninstall;
    }
    if (facts.hasReview && facts.queueEmpty) {
        return KeltoActionBarKind::move;
    }
    return KeltoActionBarKind::none;
}

QString keltoSectionTitle(KeltoSection section) {
    const std::string_view raw = rawValue(section);
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

std::string keltoSectionSymbol(KeltoSection section) {
    switch (section) {
    case KeltoSection::cleanup:
        return "sparkles";
    case KeltoSection::uninstall:
        return "app.badge";
    case KeltoSection::diskMap:
        return "chart.pie";
    case KeltoSection::history:
        return "clock.arrow.circlepath";
    }
    return "sparkles";
}

// The pointer leads into review.items: it is valid only while that review lives and its items are
// not changed. Null when no item is an application.
const KeltoCandidate* keltoFirstApplicationItem(const KeltoReview& review) {
    for (const KeltoCandidate& item : review.items) {
        if (item.category == KeltoCategory::application) {
            return &item;
        }
    }
    return nullptr;
}

QString keltoHeaderTitle(KeltoSection section, const std::optional<KeltoReview>& review,
                         bool uninstallDetails) {
    if (uninstallDetails) {
        // Without a review, or with one that holds no application item, app is null and the title
        // is "Details"; the review's own title is not used as a fallback here.
        const KeltoCandidate* app = review ? keltoFirstApplicationItem(*review) : nullptr;
        return app != nullptr ? QString::fromStdString(app->appName) : QStringLiteral("Details");
    }
    return keltoHeaderToolTip(section, review);
}

QString keltoHeaderToolTip(KeltoSection section, const std::optional<KeltoReview>& review) {
    return review ? QString::fromStdString(review->title) : keltoSectionTitle(section);
}

QString keltoTrashDialogTitle(std::size_t selected) {
    return QStringLiteral("Move %1 selected items to Trash?").arg(selected);
}

// The personal-data sentence appears from one item on: 0 gives only the two fixed parts, 3 puts
// "This includes 3 personal-data items" between them. Each part but the last ends in a space
// because they are joined as they are.
QString keltoTrashDialogMessage(std::size_t selectedPersonal) {
    QString message = QStringLiteral("Only checked items will move. Apps must remain closed. ");
    if (selectedPersonal >= 1) {
        message +=
            QStringLiteral("This includes %1 personal-data items that may contain documents, settings or "
                           "sign-ins. ")
                .arg(selectedPersonal);
    }
    return message +
           QStringLiteral("You can restore available items from History; Trash is never emptied by Kelto.");
}

QString keltoUninstallDialogTitle(std::size_t applications) {
    return QStringLiteral("Uninstall %1 selected apps?").arg(applications);
}

QString keltoUninstallButtonText(bool anyRunning) {
    return anyRunning ? QStringLiteral("Close & Uninstall") : QStringLiteral("Uninstall");
}

QString keltoUninstallDialogMessage() {
    return QStringLiteral(
        "Selected apps and the related files you chose will move to Trash. Open selected apps "
        "will be asked to close; unsaved work may be lost. Personal data stays unless you "
        "explicitly included it.");
}

QString keltoRestoreDialogMessage(const KeltoRecord& record) {
    return QStringLiteral("Restore to:\n") + displayPath(record.originalURL) +
           QStringLiteral("\n\nExisting files will be kept.");
}

bool keltoAcceptsDrop(const KeltoRootFacts& facts, const std::vector<Url>& urls) {
    if (facts.section != KeltoSection::uninstall || facts.working || !facts.queueEmpty || urls.size() != 1 ||
        !urls.front().isFile()) {
        return false;
    }
    // Folded by hand for A to Z only, so the result does not depend on a locale: "App" and "APP"
    // both become "app", other characters stay as they are.
    std::string extension = urls.front().pathExtension();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension == "app";
}

std::optional<Appearance> keltoColorScheme(const QString& appearance) {
    if (appearance == QStringLiteral("light")) {
        return Appearance::light;
    }
    if (appearance == QStringLiteral("dark")) {
        return Appearance::dark;
    }
    return std::nullopt;
}

QString keltoAppSelectionText(std::size_t applications) {
    return QStringLiteral("%1 %2 selected")
        .arg(applications)
        .arg(applications == 1 ? QStringLiteral("app") : QStringLiteral("apps"));
}

QString keltoMoveSelectionText(std::size_t selected, const KeltoSizeEstimate& size) {
    return QStringLiteral("%1 selected · ").arg(selected) + keltoSizeText(size);
}

QString keltoMoveButtonText(std::size_t selected) {
    return selected == 0 ? QStringLiteral("Move to Trash") : QStringLiteral("Move %1 to Trash").arg(selected);
}

QString keltoPersonalCountText(std::size_t personal) {
    return QStringLiteral("%1 personal").arg(personal);
}

QString keltoPreservedSummary(const std::optional<KeltoReviewDisplay>& display,
                              const std::set<Uuid>& selected) {
    if (!display) {
        return {};
    }
    // Kept means not checked, whatever the reason, so items that cannot be selected count too.
    // With five items and two of them in selected, the text starts with "3 kept"; ids that belong
    // to no item of the review change nothing.
    std::vector<KeltoCandidate> kept;
    for (const KeltoCandidate& item : display->review.items) {
        if (selected.count(item.id) == 0) {
            kept.push_back(item);
        }
    }
    return QStringLiteral("%1 kept · ").arg(kept.size()) + keltoSizeText(display->total(kept)) +
           QStringLiteral(" · logical sizes");
}

QString keltoProgressText(bool canceling, const QString& status) {
    return canceling ? QStringLiteral("Finishing safely…") : status;
}

bool keltoProgressCancels(const KeltoRootFacts& facts) {
    // False only while the History section is executing; executing work in another section, and
    // History work that is not executing, still offer Cancel.
    return !(facts.section == KeltoSection::history && facts.executing);
}

// Looks at every item before deciding, as an open app may come after the first held-back one. An
// open app wins; then comes the first held-back application's own reason, even if the review is
// also incomplete. The general text is left for an incomplete review with no application held
// back.
std::optional<KeltoReviewNotice> keltoReviewNotice(const KeltoReview& review) {
    const KeltoCandidate* heldBack = nullptr;
    bool open = false;
    for (const KeltoCandidate& item : review.items) {
        if (item.category == KeltoCategory::application && !item.selectable) {
            if (heldBack == nullptr) {
                heldBack = &item;
            }
            // Recognised by the wording of the reason, case included. If that phrase changes where
            // reasons are written, an open app falls through to the kept reason below.
            if (item.reason.find("Close this app") != std::string::npos) {
                open = true;
            }
        }
    }
    if (heldBack == nullptr && !review.incomplete) {
        return std::nullopt;
    }
    if (open) {
        return KeltoReviewNotice{"pause.circle",
                                 QStringLiteral("Close the app and its helpers, then review again.")};
    }
    if (heldBack == nullptr) {
        return KeltoReviewNotice{
            "exclamationmark.triangle",
            QStringLiteral("Some items could not be checked. Those items will be kept.")};
    }
    return KeltoReviewNotice{"exclamationmark.triangle", keltoKeptReason(*heldBack)};
}

bool keltoShowsAppNames(const KeltoReview& review) {
    std::set<std::string> names;
    for (const KeltoCandidate& item : review.items) {
        names.insert(item.appName);
        // Stops at the second distinct name: A, A, B returns true at the third item, while A, A or
        // an empty review gives false.
        if (names.size() > 1) {
            return true;
        }
    }
    return false;
}

QStringList keltoHelpTexts() {
    return {
        QStringLiteral("A reviewed cleanup"),
        QStringLiteral(
            "Choose a task, inspect the results and check only the items you want to move. Kelto checks "
            "the files and application again immediately before moving them."),
        QStringLiteral(
            "App Caches includes exact-identifier cache and log folders. Developer Files supports a "
            "chosen project’s .build and node_modules. Uninstall reviews group exclusive, personal, "
            "shared and uncertain items. Personal data needs a separate opt-in; shared/sandbox locations "
            "and recognized models or credentials remain protected."),
        QStringLiteral("Leftovers with a prior signed-app observation can be reviewed for cache/log removal. "
                       "Filename-only matches remain uncertain and cannot be removed here."),
        QStringLiteral(
            "Listed sizes are logical file sizes, not a promise of newly available space. Moving to Trash "
            "does not free that space. Restores require the original parent folder and an unoccupied "
            "destination; keep Trash until you are satisfied."),
    };
}

} // namespace ostrel
