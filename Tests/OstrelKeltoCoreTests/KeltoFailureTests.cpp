/*
 * Checks that failures carry the right kind and the right sentence. One test walks the enumeration
 * and compares each kind's sentence with the failure built from it. The other provokes refusals
 * from a service over a temporary home, turns each into a kind and text through one shared helper,
 * and compares both with the expected kind. It ends by damaging the journal, so the cases that
 * need a readable one have to run first.
 */
#include "KeltoMoveFixtures.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoStamp.hpp"
#include "OstrelKeltoCore/KeltoTree.hpp"
#include "Service/KeltoAnchoredMove.hpp"

#include <filesystem>
#include <map>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Upper bound of the walk in allKinds(): a kind with a higher value would go untested until this
// names it.
constexpr auto lastKind = KeltoFailureKind::observationsNotCheckpointed;

std::vector<KeltoFailureKind> allKinds() {
    std::vector<KeltoFailureKind> kinds;
    // Counts up from zero, so it relies on the enumerators having consecutive values.
    for (int kind = 0; kind <= static_cast<int>(lastKind); ++kind) {
        kinds.push_back(static_cast<KeltoFailureKind>(kind));
    }
    return kinds;
}

/// The kind and sentence of the `KeltoFailure` that `run` throws.
std::pair<std::optional<KeltoFailureKind>, std::string> failed(const std::function<void()>& run) {
    try {
        run();
    } catch (const KeltoFailure& failure) {
        return {failure.kind(), failure.what()};
    } catch (const std::exception& other) {
        // An empty kind equals no expected kind, so a foreign exception or a missing throw fails
        // the comparison, and the text says which it was.
        return {std::nullopt, std::string("(other error) ") + other.what()};
    }
    return {std::nullopt, "(no failure)"};
}

TEST(KeltoFailureTest, EveryKindHasASentenceOfItsOwn) {
    // Kinds with no fixed sentence: keltoSentence() returns an empty string for them.
    const std::set<KeltoFailureKind> given = {KeltoFailureKind::other, KeltoFailureKind::relatedDataKept};
    const std::set<KeltoFailureKind> named = {KeltoFailureKind::metadataMissing,
                                              KeltoFailureKind::metadataUnsafe,
                                              KeltoFailureKind::metadataUnreadable};
    std::map<std::string, int> seen;
    for (const KeltoFailureKind kind : allKinds()) {
        SCOPED_TRACE(static_cast<int>(kind));
        const std::string sentence = keltoSentence(kind);
        const KeltoFailure failure(kind);
        EXPECT_EQ(failure.kind(), kind);
        EXPECT_EQ(failure.message(), sentence);
        if (given.count(kind) != 0) {
            EXPECT_EQ(sentence, "");
            continue;
        }
        // Stops the test here, because back() and front() below are undefined on an empty string.
        ASSERT_GE(sentence.size(), 2U);
        EXPECT_EQ(sentence.back(), '.');
        // A sentence that follows a file's name starts after it; the others start a sentence.
        EXPECT_EQ(sentence.front() == ' ', named.count(kind) != 0) << sentence;
        // The first use of a sentence yields 0 and stores 1; a second kind with the same sentence
        // yields 1 and fails.
        EXPECT_EQ(seen[sentence]++, 0) << "told twice: " << sentence;
    }
    EXPECT_EQ(keltoSentence(KeltoFailureKind::metadataMissing, "Contents/Info.plist"),
              "Contents/Info.plist is missing or unreadable.");
    EXPECT_EQ(KeltoFailure("A fake’s own sentence.").kind(), KeltoFailureKind::other);
    EXPECT_EQ(KeltoMoveCommitError().kind(), KeltoFailureKind::moveNotCommitted);
}

struct KeltoFailureKindTest : ::testing::Test {
    // Must stay above the service, whose initializer reads it; destruction runs in reverse, so the
    // service goes first.
    MovingHome home;
    std::unique_ptr<KeltoService> kelto = movingService(home.platform, home.place.scope());
};

TEST_F(KeltoFailureKindTest, EachRefusalCarriesItsKind) {
    const KeltoReview review = home.review(*kelto);
    const std::set<Uuid> all = MovingHome::everything(review);
    const StorageCancellation& never = StorageCancellation::never();
    std::filesystem::create_symlink(home.cache, home.place.home + "/linked");
    struct Case {
        const char* name;
        std::function<void()> run;
        KeltoFailureKind kind;
        bool whileChanging = false;
    };
    // Both restore rows make the same call with an unknown id. Only the change in progress turns
    // restoreUnavailable into busy, and likewise the second row passes the valid review id so that
    // a wrong id can't explain its refusal.
    const std::vector<Case> cases = {
        {"another review", [&] { kelto->execute(Uuid::random(), all, false, never); },
         KeltoFailureKind::reviewExpired},
        {"a run while another runs", [&] { kelto->execute(review.id, all, false, never); },
         KeltoFailureKind::reviewExpired, true},
        {"a restore while a run runs", [&] { kelto->restore(Uuid::random()); }, KeltoFailureKind::busy, true},
        {"a restore of no record", [&] { kelto->restore(Uuid::random()); },
         KeltoFailureKind::restoreUnavailable},
        {"a missing item", [&] { KeltoStamp::read(Url::file(home.place.home + "/missing")); },
         KeltoFailureKind::itemUnavailable},
        {"a link to a folder", [&] { KeltoTree::capture(Url::file(home.place.home + "/linked"), never); },
         KeltoFailureKind::linkKept},
        {"a folder as a file", [&] { KeltoTree::file(Url::file(home.cache)); },
         KeltoFailureKind::notRegularFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::pair<std::optional<KeltoFailureKind>, std::string> result;
        if (c.whileChanging) {
            // The exception is caught inside the callback, so none passes through whileChanging().
            KeltoServiceTesting::whileChanging(*kelto, [&] { result = failed(c.run); });
        } else {
            result = failed(c.run);
        }
        EXPECT_EQ(result.first, c.kind) << result.second;
        EXPECT_EQ(result.second, keltoSentence(c.kind));
    }

    // A damaged journal refuses the history with its kind, and nothing was moved.
    writeText(home.place.journal(), "{ not a journal");
    const auto damaged = failed([&] { kelto->history(); });
    EXPECT_EQ(damaged.first, KeltoFailureKind::historyDamaged) << damaged.second;
    // Expecting historyDamaged, not reviewExpired, also shows that the refusals above did not use
    // up the review.
    EXPECT_EQ(failed([&] { kelto->execute(review.id, all, false, never); }).first,
              KeltoFailureKind::historyDamaged);
    for (const MovingHome::Item& item : home.items) {
        EXPECT_EQ(identityOf(item.path), item.identity) << item.path;
    }
}

} // namespace
