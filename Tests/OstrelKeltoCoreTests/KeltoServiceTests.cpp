/*
 * Checks the service's pending review, its changing flag and its move to Trash. Each test gets a
 * fresh home, a fake platform and a service built on both; reviews go in through the public
 * interface, while the flag and the mover are reached through KeltoServiceTesting. The last test
 * builds a service without the fake platform to exercise the default Trash on real files.
 */
#include "KeltoServiceFixtures.hpp"

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// The order of the members matters: the service is built from the two above it and is destroyed
// before them.
struct ServiceTest : ::testing::Test {
    ServiceHome place;
    FakePlatform platform;
    std::unique_ptr<KeltoService> kelto = platform.service(place.scope());
};

} // namespace

TEST_F(ServiceTest, ANewServiceHasNoPendingReviewAndIsIdle) {
    EXPECT_FALSE(kelto->review());
    EXPECT_FALSE(kelto->changing());
    EXPECT_EQ(kelto->scope(), place.scope());
}

TEST_F(ServiceTest, StoringAReview) {
    const Date when = Date::sinceReferenceDate(789'000'000);
    // The second hook is the clock, fixed here so that the creation date can be compared exactly.
    kelto->setHooks({{}, [&] { return when; }, {}});
    // The second path lies below the first, so these two overlap; the third shares only their
    // parent folder.
    auto outer = makeCandidate(place.home + "/Library/Caches/com.example.a");
    auto inner = makeCandidate(place.home + "/Library/Caches/com.example.a/sub");
    auto apart = makeCandidate(place.home + "/Library/Caches/com.example.b");
    KeltoReview first =
        kelto->saveReview("App Cleanup", {outer, inner, apart}, true, StorageCancellation::never());
    EXPECT_EQ(first.title, "App Cleanup");
    EXPECT_EQ(first.created, when);
    EXPECT_TRUE(first.incomplete);
    ASSERT_EQ(first.items.size(), 3U);
    // Nested items stay listed, in order, and neither can be selected.
    EXPECT_EQ(first.items[0].id, outer.id);
    EXPECT_EQ(first.items[1].id, inner.id);
    EXPECT_FALSE(first.items[0].selectable);
    EXPECT_FALSE(first.items[1].selectable);
    EXPECT_TRUE(first.items[2].selectable);
    ASSERT_TRUE(kelto->review());
    EXPECT_EQ(kelto->review()->id, first.id);
    // The stored review carries the same refusal reason as the returned copy.
    EXPECT_EQ(kelto->review()->items[0].reason, first.items[0].reason);

    // A cancelled store leaves the previous review.
    StorageCancellation cancelled;
    cancelled.cancel();
    EXPECT_THROW(kelto->saveReview("Other", {apart}, false, cancelled), CancellationError);
    EXPECT_EQ(kelto->review()->id, first.id);

    // A second review replaces the first completely.
    KeltoReview second = kelto->saveReview("Developer Files", {apart}, false, StorageCancellation::never());
    EXPECT_NE(second.id, first.id);
    EXPECT_EQ(kelto->review()->id, second.id);
    EXPECT_EQ(kelto->review()->items.size(), 1U);
    EXPECT_FALSE(kelto->review()->incomplete);

    // Storing does not test the changing flag.
    KeltoServiceTesting::whileChanging(*kelto, [&] {
        EXPECT_NO_THROW(kelto->saveReview("While busy", {}, false, StorageCancellation::never()));
    });
    EXPECT_EQ(kelto->review()->title, "While busy");
}

TEST_F(ServiceTest, TheChangingFlagIsTakenOnceAndAlwaysCleared) {
    KeltoServiceTesting::whileChanging(*kelto, [&] {
        EXPECT_TRUE(kelto->changing());
        // tryChanging locks the executor itself, which whileChanging has released around this
        // callback, so the refusal comes from the flag and not from the lock.
        EXPECT_EQ(KeltoServiceTesting::tryChanging(*kelto),
                  std::optional<std::string>("An operation is already running."));
    });
    EXPECT_FALSE(kelto->changing());
    // The exception leaves through the guard, whose destruction must clear the flag; otherwise
    // every later run would be refused as busy.
    EXPECT_THROW(KeltoServiceTesting::whileChanging(*kelto, [] { throw KeltoFailure("inside"); }),
                 KeltoFailure);
    EXPECT_FALSE(kelto->changing());
    EXPECT_EQ(KeltoServiceTesting::tryChanging(*kelto), std::nullopt);
}

TEST_F(ServiceTest, MoveToTrashThroughTheOperation) {
    // No location means the item has moved but cannot be traced, which is reported as a failure
    // instead of a success without a URL.
    platform.shared->trash = [](const Url&) -> std::optional<Url> { return std::nullopt; };
    EXPECT_EQ(failureOf([&] { KeltoServiceTesting::moveToTrash(*kelto, Url::file(place.home + "/x")); }),
              "The item moved, but macOS did not return its Trash location. Check Trash in Finder.");
    platform.shared->trash = [](const Url&) -> std::optional<Url> { throw SystemError(EXDEV); };
    // failureOf would flatten this error to text, so it is caught here to compare its code.
    try {
        KeltoServiceTesting::moveToTrash(*kelto, Url::file(place.home + "/x"));
        ADD_FAILURE() << "no error";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), EXDEV) << "the operation's error passes unchanged";
    }
}

TEST_F(ServiceTest, TheDefaultTrashIsTheScopesFreedesktopTrash) {
    KeltoService defaults(place.scope());
    std::string item = place.home + "/Library/Caches/com.example.a";
    writeText(item + "/data", "x");
    // The Trash gets two entries: the item under "files" and its "info" record with the suffix
    // ".trashinfo".
    Url location = KeltoServiceTesting::moveToTrash(defaults, Url::file(item));
    EXPECT_EQ(location.path(), place.trash + "/files/com.example.a");
    EXPECT_FALSE(exists(item));
    EXPECT_EQ(readText(location.path() + "/data"), "x");
    EXPECT_TRUE(exists(place.trash + "/info/com.example.a.trashinfo"));
}
