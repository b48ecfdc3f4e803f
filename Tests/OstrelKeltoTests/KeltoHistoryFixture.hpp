#pragma once

// The History view alone over the real model and the scripted service, with a file viewer that
// records what it was asked to show and a restore dialog that only records what it was asked.

#include "History/KeltoHistoryDelegate.hpp"
#include "History/KeltoHistoryItems.hpp"
#include "History/KeltoHistoryMotion.hpp"
#include "History/KeltoHistoryView.hpp"
#include "KeltoModelHarness.hpp"
#include "KeltoSectionFixtures.hpp"
#include "TestSupport/Gallery.hpp"

#include <QStackedWidget>
#include <QVariantAnimation>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ostrel::testing {

inline const Url historyTrashFiles = Url::file("/home/user/.local/share/Trash/files");

struct HistoryViewTest : ::testing::Test {
    ModelHarness h;
    std::shared_ptr<FakeFileViewer> viewer = std::make_shared<FakeFileViewer>();
    std::set<std::string> present;  // the paths where an item is
    std::vector<KeltoRecord> asked; // the records the restore dialog was asked about
    std::unique_ptr<KeltoHistoryView> view;

    void SetUp() override {
        KeltoHistoryView::Reveal reveal{viewer, historyTrashFiles,
                                        [this](const Url& url) { return present.count(url.path()) != 0; }};
        view = std::make_unique<KeltoHistoryView>(
            *h.model, reveal, [this](const KeltoRecord& record) { asked.push_back(record); });
        view->resize(900, 700);
        view->show();
        settle();
    }
    void load(std::vector<KeltoRecord> records) {
        h.service->setJournal(std::move(records));
        h.model->loadHistory();
        h.settle();
        settle();
    }
    /// The parts of a row at rest, open or closed as the view holds it.
    KeltoHistoryRowLayout parts(int row) const {
        const KeltoRecord& record = *view->items().record(row);
        return KeltoHistoryDelegate::layout(record, view->items().isExpanded(record.id),
                                            rowRect(view->list(), row));
    }
    QWidget* shown() const { return view->findChild<QStackedWidget*>()->currentWidget(); }
    QVariantAnimation* motionOf(const KeltoRecord& record) const {
        return view->items().motion().animation(record.id);
    }
    /// Plays every row's motion to its end at once.
    void finishMotion() {
        for (const KeltoRecord& record : view->items().records()) {
            if (QVariantAnimation* animation = motionOf(record)) {
                animation->setCurrentTime(animation->duration());
            }
        }
        settle();
    }
};

} // namespace ostrel::testing
