// The model's state, its busy protocol and the review, move, restore and history actions.
#include "OstrelKelto/KeltoModel.hpp"

#include "Model/KeltoAppCloser.hpp"
#include "Model/KeltoModelWork.hpp"
#include "OstrelKeltoCore/KeltoScope.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelPlatform/Clock.hpp"
#include "OstrelPlatform/Text.hpp"
#include "OstrelPlatform/UserAccount.hpp"

#include <algorithm>
#include <utility>

namespace ostrel {
namespace {

/// The sentence of a move that ended without an error.
QString moveOutcome(const std::vector<KeltoRecord>& records, bool cancelled) {
    const auto trashed = std::count_if(records.begin(), records.end(), [](const KeltoRecord& record) {
        return record.state == KeltoRecordState::trashed;
    });
    // Moved items outweigh a cancellation: a canceled move that got one item through reads "1 item
    // moved to Trash.", and three give "3 items moved to Trash." Only without any trashed record
    // does the cancellation choose the sentence.
    if (trashed > 0) {
        return QStringLiteral("%1 item%2 moved to Trash.")
            .arg(static_cast<qlonglong>(trashed))
            .arg(trashed == 1 ? QString() : QStringLiteral("s"));
    }
    return cancelled ? QStringLiteral("Canceled. Review the outcomes below.")
                     : QStringLiteral("No items moved. Review the outcomes below.");
}

// The pointer leads into the review's own items and is valid only while that review stays in
// place.
const KeltoCandidate* firstApplicationItem(const KeltoReview& review) {
    for (const KeltoCandidate& item : review.items) {
        if (item.category == KeltoCategory::application) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace

// fromRawValue finds a section by comparing with these texts, so they must stay distinct, and
// changing one makes a text stored earlier unreadable.
std::string_view rawValue(KeltoSection section) {
    switch (section) {
    case KeltoSection::cleanup:
        return "Clean Up";
    case KeltoSection::uninstall:
        return "Uninstall";
    case KeltoSection::diskMap:
        return "Disk Map";
    case KeltoSection::history:
        return "History";
    }
    return {};
}

template <> std::optional<KeltoSection> fromRawValue<KeltoSection>(std::string_view raw) {
    for (KeltoSection section : allKeltoSections) {
        // The comparison is exact: "History" is found, "history" is not.
        if (rawValue(section) == raw) {
            return section;
        }
    }
    return std::nullopt;
}

// Only the service is set here; the constructor fills in whatever else is empty.
KeltoModel::Dependencies KeltoModel::standardDependencies() {
    Dependencies dependencies;
    dependencies.service = keltoCleanupService(std::make_shared<KeltoService>(KeltoScope::standard()));
    return dependencies;
}

// Each dependency that was left empty gets its live default, and those that were supplied stay as
// they are, so a test can replace just one.
KeltoModel::KeltoModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)), coalescer_(this, [this] { emit changed(); }) {
    if (!dependencies_.service) {
        dependencies_.service = keltoCleanupService(std::make_shared<KeltoService>(KeltoScope::standard()));
    }
    if (!dependencies_.measureSize) {
        dependencies_.measureSize = [](const Url& url, const StorageCancellation& cancellation) {
            return KeltoSizeEstimate::measure(url, KeltoSizeEstimate::defaultMeasurement(), cancellation);
        };
    }
    if (!dependencies_.closeApplication) {
        dependencies_.closeApplication = &KeltoAppCloser::closeLive;
    }
    if (!dependencies_.actionExecutor) {
        dependencies_.actionExecutor = std::make_shared<SerialWorker>();
    }
    // Size measurements get a worker apart from the actions, so a long measurement does not hold
    // up a review or a move in the same queue.
    if (!dependencies_.sizeExecutor) {
        dependencies_.sizeExecutor = std::make_shared<SerialWorker>();
    }
    if (!dependencies_.clock) {
        dependencies_.clock = &platform::continuousSeconds;
    }
    if (!dependencies_.chooser) {
        dependencies_.chooser = dialogFolderChooser();
    }
    if (!dependencies_.home) {
        // The home folder may stay unset; analyzeProject() then starts its dialog at "/".
        if (std::optional<std::string> home = platform::userHomeFolder()) {
            dependencies_.home = Url::file(*home);
        }
    }
    diskMap_ = std::make_unique<StorageMapModel>(
        dependencies_.diskMap ? std::move(*dependencies_.diskMap) : StorageMapModel::standardDependencies());
    // A moved-from optional still holds a value, so the emptied dependencies are dropped
    // explicitly.
    dependencies_.diskMap.reset();
}

KeltoModel::KeltoModel() : KeltoModel(Dependencies{}) {}

KeltoModel::~KeltoModel() {
    // Whatever still runs ends at its next check; its results find the model gone. Letting go of
    // the workers joins them when the model holds the last reference.
    cancellation_->cancel();
    // Both tokens are set before the workers are released, because joining a worker whose job was
    // not told to stop would last as long as that job.
    sizeCancellation_->cancel();
    dependencies_.actionExecutor.reset();
    dependencies_.sizeExecutor.reset();
}

// MARK: - Fields with setters

void KeltoModel::setSelected(std::set<Uuid> selected) {
    if (selected_ != selected) {
        selected_ = std::move(selected);
        markChanged();
    }
}

// Works on a copy and hands it to setSelected(), which compares the sets, so checking an item that
// is already checked announces no change.
void KeltoModel::setItemSelected(const Uuid& item, bool checked) {
    std::set<Uuid> next = selected_;
    if (checked) {
        next.insert(item);
    } else {
        next.erase(item);
    }
    setSelected(std::move(next));
}

void KeltoModel::setIncludePersonalData(bool include) {
    includePersonalData_ = include;
    markChanged();
    if (include || !review_) {
        return;
    }
    // Withdrawing consent also unchecks what depended on it: with A and B selected and only B
    // needing consent, A remains. Granting consent selects nothing by itself.
    std::set<Uuid> next = selected_;
    for (const KeltoCandidate& item : review_->items) {
        if (item.needsPersonalConsent()) {
            next.erase(item.id);
        }
    }
    setSelected(std::move(next));
}

void KeltoModel::setSearch(const QString& search) {
    if (search_ != search) {
        search_ = search;
        markChanged();
    }
}

void KeltoModel::setApplicationSort(KeltoApplicationSort sort) {
    if (applicationSort_ != sort) {
        applicationSort_ = sort;
        markChanged();
    }
}

void KeltoModel::setDialogParent(QWidget* parent) {
    dialogParent_ = parent;
    diskMap_->setDialogParent(parent);
}

// MARK: - Derived values

std::optional<KeltoReviewDisplay> KeltoModel::display() const {
    if (!review_) {
        return std::nullopt;
    }
    return KeltoReviewDisplay{*review_, sizeEstimates_};
}

KeltoSizeEstimate KeltoModel::selectedSize() const {
    if (!review_) {
        return KeltoSizeEstimate(0, true);
    }
    std::vector<KeltoCandidate> items;
    // Goes through the review's items and not the selected ids, so an id that is not in the review
    // adds nothing to the total.
    for (const KeltoCandidate& item : review_->items) {
        if (selected_.count(item.id) != 0) {
            items.push_back(item);
        }
    }
    return KeltoReviewDisplay{*review_, sizeEstimates_}.total(items);
}

std::size_t KeltoModel::selectedPersonalCount() const {
    if (!review_) {
        return 0;
    }
    return static_cast<std::size_t>(
        std::count_if(review_->items.begin(), review_->items.end(), [this](const KeltoCandidate& item) {
            return selected_.count(item.id) != 0 && item.needsPersonalConsent();
        }));
}

std::vector<KeltoApplication> KeltoModel::visibleApplications() const {
    std::vector<KeltoApplication> matching;
    if (search_.isEmpty()) {
        matching = applications_;
    } else {
        // The search is lowercased once for all names. The rule has to stay the same as in
        // keltoNameContains, or keltoUninstallContent could announce a list while every
        // application is filtered out here.
        const std::string needle = platform::lowercased(search_.toStdString());
        for (const KeltoApplication& app : applications_) {
            if (platform::lowercased(app.name).find(needle) != std::string::npos) {
                matching.push_back(app);
            }
        }
    }
    // Sorting uses the sizes measured so far, so under a size order rows can change places as
    // results arrive.
    return keltoSorted(applicationSort_, std::move(matching), applicationSizes_);
}

// MARK: - Busy protocol

void KeltoModel::begin(const QString& text) {
    // Actions take precedence over background measuring; the list's sizes are requested again by
    // show() or back().
    stopSizeMeasurements();
    ++actionGeneration_;
    // A token of its own for each action, so one set by an earlier cancel() does not stop this
    // one.
    cancellation_ = std::make_shared<StorageCancellation>();
    working_ = true;
    canceling_ = false;
    status_ = text;
    markChanged();
}

// Every action started with begin() has to end here; otherwise `working_` stays set and the guards
// turn all later actions away. The status is left alone, so callers set it first.
void KeltoModel::finish() {
    working_ = false;
    executing_ = false;
    canceling_ = false;
    markChanged();
}

void KeltoModel::cancel() {
    // While idle, `canceling_` would be set with no finish() to follow and clear it.
    if (!working_) {
        return;
    }
    canceling_ = true;
    // The token is all there is to cancel: a review stops at its next check, while a move or a
    // restore (executing) ends on its own terms, as the service decides.
    cancellation_->cancel();
    markChanged();
}

void KeltoModel::clearReview() {
    review_.reset();
    selected_.clear();
    // The review is already gone, so this stores the flag and returns before the part that edits
    // the selection.
    setIncludePersonalData(false);
    markChanged();
}

// MARK: - Reviews

void KeltoModel::run(const QString& text,
                     std::function<KeltoReview(KeltoCleanupService&, const StorageCancellation&)> operation) {
    if (working_) {
        return;
    }
    begin(text);
    // The old review goes before the new one is made, so a failed or canceled analysis leaves no
    // outdated items to move.
    clearReview();
    perform<KeltoReview>(std::move(operation), [](KeltoModel& model, KeltoOutcome<KeltoReview> outcome) {
        // The value is tested before the token, so a review that completed in spite of a late
        // cancellation is still shown.
        if (outcome.value) {
            model.reviewSucceeded(std::move(*outcome.value));
            return;
        }
        model.status_ =
            model.cancellation_->isCancelled() ? QStringLiteral("Analysis canceled.") : outcome.failure;
        model.finish();
    });
}

void KeltoModel::reviewSucceeded(KeltoReview review) {
    review_ = std::move(review);
    status_.clear();
    if (inspectedURL_) {
        auto choice = uninstallChoices_.find(keltoApplicationKey(*inspectedURL_));
        std::optional<KeltoApplication> application = review_->application();
        // Saved choices come back only if the application in the new review matches the one they
        // were made for. Another application at the same location starts with nothing selected.
        if (choice != uninstallChoices_.end() && choice->second.owner && application &&
            choice->second.owner->matchesSelection(*application)) {
            setIncludePersonalData(choice->second.personal);
            std::set<Uuid> restored;
            for (const KeltoCandidate& item : review_->items) {
                for (const KeltoCandidate& saved : choice->second.candidates) {
                    // Saved items are matched by matchesSelection() and the id is taken from the
                    // new review, since the move is requested with this review's ids. A saved item
                    // that no longer has a match is dropped.
                    if (item.matchesSelection(saved)) {
                        restored.insert(item.id);
                        break;
                    }
                }
            }
            // Assigned directly, without setSelected(), as finish() below announces the change.
            selected_ = std::move(restored);
        }
    }
    measureReviewSizes();
    finish();
}

void KeltoModel::measureReviewSizes() {
    if (!review_) {
        return;
    }
    std::vector<Url> unknown;
    for (const KeltoCandidate& item : review_->items) {
        // Sizes the service already knows are not measured again.
        if (!item.sizeKnown) {
            unknown.push_back(item.url);
        }
    }
    startSizeMeasurements(unknown, false);
}

void KeltoModel::analyzeCaches() {
    run(QStringLiteral("Analyzing app caches…"),
        [](KeltoCleanupService& service, const StorageCancellation& token) {
            return service.reviewCleanup(token);
        });
}

// The busy check comes before the dialog opens, and run() checks again when it closes, because
// another action may have started in the meantime.
void KeltoModel::analyzeProject() {
    if (working_) {
        return;
    }
    FolderRequest request;
    request.title = QStringLiteral("Choose a Project");
    request.prompt = QStringLiteral("Analyze");
    request.start = dependencies_.home.value_or(Url::file("/"));
    // The answer may arrive after the model is destroyed; the guarded pointer is null by then.
    QPointer<KeltoModel> self(this);
    dependencies_.chooser->chooseFolder(request, dialogParent_.data(), [self](std::optional<Url> chosen) {
        if (!self || !chosen) {
            return;
        }
        const Url project = *chosen;
        self->run(QStringLiteral("Analyzing developer files…"),
                  [project](KeltoCleanupService& service, const StorageCancellation& token) {
                      return service.reviewProject(project, token);
                  });
    });
}

void KeltoModel::uninstall(const Url& bundle) {
    if (working_) {
        return;
    }
    // Has to come before the inspected bundle changes and run() clears the review, since the
    // choices belong to the review still on display. reviewSucceeded() brings them back when that
    // application is reviewed again.
    saveUninstallChoices();
    inspectedURL_ = bundle;
    run(QStringLiteral("Reviewing application…"),
        [bundle](KeltoCleanupService& service, const StorageCancellation& token) {
            return service.reviewUninstall(bundle, std::nullopt, token);
        });
}

void KeltoModel::chooseApp() {
    if (working_) {
        return;
    }
    FolderRequest request;
    request.title = QStringLiteral("Choose an Installed App");
    request.prompt = QStringLiteral("Review");
    request.start = dependencies_.applicationsFolder;
    request.showsHidden = false;
    QPointer<KeltoModel> self(this);
    dependencies_.chooser->chooseFolder(request, dialogParent_.data(), [self](std::optional<Url> chosen) {
        if (self && chosen) {
            // uninstall() repeats the busy check, so a choice made while another action runs is
            // ignored.
            self->uninstall(*chosen);
        }
    });
}

void KeltoModel::findLeftovers() {
    // run() has the same guard, but without this one a call during another action would still
    // empty the search.
    if (working_) {
        return;
    }
    setSearch(QString());
    run(QStringLiteral("Finding possible leftovers…"),
        [](KeltoCleanupService& service, const StorageCancellation& token) {
            return service.reviewLeftovers(token);
        });
}

void KeltoModel::reviewAgain() {
    if (working_ || !review_) {
        return;
    }
    // An application item decides first, whatever the title says. Otherwise the title is the only
    // sign of the review's kind, so these texts must equal the ones the service sets. A review
    // that fits none of the three cases is left unchanged.
    if (const KeltoCandidate* bundle = firstApplicationItem(*review_)) {
        // The URL lies inside the review that run() is about to clear; uninstall() makes its
        // copies before that happens.
        uninstall(bundle->url);
    } else if (review_->title == "App Cleanup") {
        analyzeCaches();
    } else if (review_->title == "Possible Leftovers") {
        findLeftovers();
    }
}

// MARK: - Moves, restore and history

void KeltoModel::moveSelection() {
    if (!review_ || selected_.empty() || working_) {
        return;
    }
    begin(QStringLiteral("Verifying and moving selected items…"));
    executing_ = true;
    // The operation carries copies of the id, the selection and the consent, so it does not read
    // fields that the model may change while it runs.
    const Uuid reviewID = review_->id;
    const std::set<Uuid> chosen = selected_;
    const bool personal = includePersonalData_;
    // Two steps under one begin(): the move, then a fresh reading of the history. The model stays
    // busy in between, and finish() is reached once, from the second step or from moveFailed().
    perform<std::vector<KeltoRecord>>(
        [reviewID, chosen, personal](KeltoCleanupService& service, const StorageCancellation& token) {
            return service.execute(reviewID, chosen, personal, token);
        },
        [](KeltoModel& model, KeltoOutcome<std::vector<KeltoRecord>> moved) {
            if (!moved.value) {
                model.moveFailed(moved.failure);
                return;
            }
            // The history is read only while the model still exists to show it.
            const QString outcome = moveOutcome(*moved.value, model.cancellation_->isCancelled());
            model.perform<std::vector<KeltoRecord>>(
                [](KeltoCleanupService& service, const StorageCancellation&) { return service.history(); },
                [outcome](KeltoModel& model, KeltoOutcome<std::vector<KeltoRecord>> history) {
                    if (!history.value) {
                        model.moveFailed(history.failure);
                        return;
                    }
                    model.records_ = std::move(*history.value);
                    model.selected_.clear();
                    model.review_.reset();
                    // Set directly because show() returns at once while the model is busy, and it
                    // would otherwise clear the status and load the history a second time.
                    model.section_ = KeltoSection::history;
                    model.status_ = outcome;
                    model.finish();
                });
        });
}

// The review is dropped on failure too: some items may have moved already, so its list may no
// longer fit the disk. A new analysis is needed before another move.
void KeltoModel::moveFailed(const QString& failure) {
    status_ = failure;
    selected_.clear();
    review_.reset();
    finish();
}

void KeltoModel::restore(const KeltoRecord& record) {
    if (working_) {
        return;
    }
    begin(QStringLiteral("Restoring item…"));
    executing_ = true;
    // Copied because `record` may refer to an element of `records_`, which is replaced when the
    // action ends.
    const Uuid id = record.id;
    perform<std::vector<KeltoRecord>>(
        [id](KeltoCleanupService& service, const StorageCancellation&) {
            // If restoring throws, the history is not read and the records on display stay as they
            // were.
            service.restore(id);
            return service.history();
        },
        [](KeltoModel& model, KeltoOutcome<std::vector<KeltoRecord>> outcome) {
            if (outcome.value) {
                model.records_ = std::move(*outcome.value);
                model.status_ = QStringLiteral("Restored to the original folder.");
            } else {
                model.status_ = outcome.failure;
            }
            model.finish();
        });
}

void KeltoModel::loadHistory() {
    if (working_) {
        return;
    }
    begin(QStringLiteral("Loading history…"));
    perform<std::vector<KeltoRecord>>(
        [](KeltoCleanupService& service, const StorageCancellation&) { return service.history(); },
        [](KeltoModel& model, KeltoOutcome<std::vector<KeltoRecord>> outcome) {
            if (outcome.value) {
                model.records_ = std::move(*outcome.value);
                model.status_.clear();
            } else {
                // The records loaded earlier remain; only the status tells of the failure.
                model.status_ = outcome.failure;
            }
            model.finish();
        });
}

// MARK: - Navigation

void KeltoModel::show(KeltoSection section) {
    if (working_) {
        return;
    }
    // Saved first, while the inspected bundle and its review are still there; the lines below
    // discard both.
    saveUninstallChoices();
    stopSizeMeasurements();
    inspectedURL_.reset();
    uninstallQueue_.clear();
    queueFinished_ = false;
    // The disk map is closed only when it is really being left, while choosing it reopens it even
    // if it is already on display.
    if (section_ == KeltoSection::diskMap && section != KeltoSection::diskMap) {
        diskMap_->close();
    }
    if (section == KeltoSection::diskMap) {
        diskMap_->reopen();
    }
    section_ = section;
    clearReview();
    status_.clear();
    search_.clear();
    markChanged();
    if (section == KeltoSection::uninstall) {
        // The catalog is read again only if it is empty or marked as outdated. Otherwise the known
        // applications stay and just their sizes are measured, as the measuring was stopped above.
        if (applications_.empty() || catalogNeedsRefresh_) {
            findApps();
        } else {
            measureCatalogSizes();
        }
    } else if (section == KeltoSection::history) {
        // Loading begins an action and puts its own text in the status, so it comes after the
        // status was cleared.
        loadHistory();
    }
}

// Leaves the review but stays in the section. Unlike show(), it keeps the search and the uninstall
// queue, so the user returns to the same filtered list.
void KeltoModel::back() {
    if (working_) {
        return;
    }
    saveUninstallChoices();
    stopSizeMeasurements();
    inspectedURL_.reset();
    clearReview();
    status_.clear();
    markChanged();
    if (section_ == KeltoSection::uninstall) {
        if (catalogNeedsRefresh_) {
            findApps();
        } else {
            measureCatalogSizes();
        }
    }
}

// Covers the whole catalog and not just the rows that match the search, so sizes are there when
// the search is cleared.
void KeltoModel::measureCatalogSizes() {
    std::vector<Url> urls;
    urls.reserve(applications_.size());
    for (const KeltoApplication& app : applications_) {
        urls.push_back(app.url);
    }
    startSizeMeasurements(urls, true);
}

} // namespace ostrel
