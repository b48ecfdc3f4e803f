/*
 * Checks how the service loads and saves its recovery journal: which documents and state folders
 * it accepts, where the size limits lie, and in what order a save reaches the disk. Tests either
 * plant an entry at the journal's path and load it, or save through one service and read the
 * result back. The fixture makes a new service over the same folder on each request, so a second
 * service knows only what is on disk. For failing system calls, several tests first record a good
 * run, find the call's number there, and fail that call in a repeated run.
 */
#include "KeltoServiceFixtures.hpp"
#include "Records/KeltoCoding.hpp"
#include "Service/KeltoJournal.hpp"
#include "TestSupport/FaultInjection.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/socket.h>
#include <sys/un.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// This sentence answers a journal whose content is refused or whose reading fails. An entry turned
// down for its kind or size gets cannotRead instead.
constexpr const char* damaged = "Kelto’s recovery history is damaged or unavailable. No files were moved.";
constexpr const char* cannotRead = "Kelto’s recovery history cannot be read. Actions are disabled.";
constexpr const char* notPrivate =
    "Kelto’s recovery folder is not private or writable. Actions are disabled.";
constexpr const char* folderLink = "Kelto’s recovery folder is a link. Actions are disabled.";
// Saving gives this one answer for both limits, the number of records and the number of bytes.
constexpr const char* full = "Recovery history is full. No new files can be moved.";

// Encodes without passing through saveJournal, so it can produce what a save would refuse or never
// write, such as 2001 records or version 3.
std::string journalText(std::int64_t version, const std::vector<KeltoRecord>& records) {
    KeltoJournal journal;
    journal.version = version;
    journal.records = records;
    return keltoJsonText(encodeJson(journal));
}

std::vector<KeltoRecord> records(int count) {
    std::vector<KeltoRecord> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(makeRecord(i));
    }
    return out;
}

struct JournalTest : ::testing::Test {
    ServiceHome place;
    FakePlatform platform;

    std::unique_ptr<KeltoService> service(std::shared_ptr<const platform::SystemCalls> calls = nullptr) {
        return platform.service(place.scope(), std::move(calls));
    }
    // The mode is set in a separate step because the umask affects what create_directories makes,
    // and the service refuses a folder that is open to its group.
    void makeState() {
        std::filesystem::create_directories(place.state);
        ::chmod(place.state.c_str(), 0700);
    }
};

} // namespace

TEST_F(JournalTest, MissingStateFolderIsCreatedPrivateAndAbsentJournalIsEmpty) {
    auto kelto = service();
    // The folder is not prepared here: loading has to create it, and a journal that does not exist
    // counts as an empty history, not as an error.
    EXPECT_TRUE(kelto->loadJournal().empty());
    EXPECT_EQ(modeOf(place.state), 0700);
    EXPECT_FALSE(exists(place.journal())) << "loading creates nothing but the folder";
    EXPECT_TRUE(std::filesystem::is_empty(place.state));
}

TEST_F(JournalTest, SavedJournalReadsBackInOrderWithPrivateMode) {
    auto kelto = service();
    auto saved = records(3);
    kelto->saveJournal(saved);
    EXPECT_EQ(modeOf(place.journal()), 0600);
    EXPECT_EQ(modeOf(place.state), 0700);
    EXPECT_EQ(kelto->loadJournal(), saved);

    // The stored document: exactly "version" 2 and "records", compact.
    auto document = keltoParseJson(readText(place.journal()));
    ASSERT_TRUE(document.is_object());
    // Together with the prefix below, the size rules out any third key.
    EXPECT_EQ(document.size(), 2U);
    std::string text = readText(place.journal());
    // Matching at position 0 fixes the order of the keys and the absence of spaces, which the
    // parsed document cannot show.
    EXPECT_EQ(text.rfind("{\"version\":2,\"records\":[", 0), 0U) << text.substr(0, 40);
    EXPECT_EQ(text.find('\n'), std::string::npos);

    // Replacing keeps nothing of the old content.
    kelto->saveJournal({saved[2]});
    EXPECT_EQ(kelto->loadJournal(), std::vector<KeltoRecord>{saved[2]});
}

TEST_F(JournalTest, TheFirstLookAtTheStateFolderRemovesWhatInterruptedSavesLeft) {
    makeState();
    // Saved by a separate service before anything is planted, so its own first look cannot clear
    // the files this test is about.
    service()->saveJournal(records(2));
    const std::string hex = "00112233445566778899AABBCCDDEEFF";
    // Writes a document cut off in the middle and sets its modification time, since age helps
    // decide whether a leftover is removed.
    auto planted = [&](const std::string& name, std::int64_t modified) {
        const std::string path = place.state + "/" + name;
        writeText(path, "{\"version\":2,\"rec");
        const struct timespec times[2] = {{modified, 0}, {modified, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    };
    const std::string journalLeft = planted(".history-v1.json." + hex + ".tmp", 1'600'000'000);
    const std::string observationsLeft = planted(".app-observations-v1.json." + hex + ".tmp", 1'600'000'000);
    // Has "backup" where the real leftovers have 32 hexadecimal digits, so it is not taken for
    // one.
    const std::string similar = planted(".history-v1.json.backup.tmp", 1'600'000'000);
    // The pattern is right, but the name belongs to neither of the two files the service writes.
    const std::string unrelated = planted(".notes-v1.json." + hex + ".tmp", 1'600'000'000);
    // The largest 32-bit second count lies in the future, so this file is newer than the service
    // that finds it.
    const std::string fresh = planted(".history-v1.json.FFEEDDCCBBAA99887766554433221100.tmp",
                                      std::numeric_limits<std::int32_t>::max());

    EXPECT_EQ(service()->history().size(), 2U);
    EXPECT_FALSE(exists(journalLeft));
    EXPECT_FALSE(exists(observationsLeft));
    EXPECT_TRUE(exists(similar));
    EXPECT_TRUE(exists(unrelated));
    EXPECT_TRUE(exists(fresh)) << "a save of a process that started later may still be writing it";
    EXPECT_EQ(service()->loadJournal().size(), 2U);
}

TEST_F(JournalTest, VersionOneIsStillRead) {
    makeState();
    auto saved = records(2);
    // Written directly, because saveJournal itself writes version 2. Versions 1 and 2 load, while
    // LoadRefusals shows that 0 and 3 do not.
    writeText(place.journal(), journalText(1, saved));
    EXPECT_EQ(service()->loadJournal(), saved);
}

TEST_F(JournalTest, StateFolderRefusals) {
    // A folder open to its group refuses every load and save.
    makeState();
    ::chmod(place.state.c_str(), 0750);
    // The same service is kept while the folder changes beneath it, so each call has to examine
    // the folder afresh and not rely on an earlier look.
    auto kelto = service();
    EXPECT_EQ(failureOf([&] { kelto->loadJournal(); }), notPrivate);
    EXPECT_EQ(failureOf([&] { kelto->saveJournal({}); }), notPrivate);
    EXPECT_FALSE(exists(place.journal()));

    // A file in the folder's place.
    std::filesystem::remove_all(place.state);
    writeText(place.state, "x");
    EXPECT_EQ(failureOf([&] { kelto->ensureState(); }), notPrivate);

    // A file in place of one of its parents: the folder cannot be seen, so it is created, and the
    // creation's own error is reported.
    std::filesystem::remove_all(place.home + "/Library");
    writeText(place.home + "/Library", "x");
    try {
        kelto->ensureState();
        ADD_FAILURE() << "no error";
    } catch (const KeltoFailure& failure) {
        // A KeltoFailure here would hide the system's own error behind a general sentence, so it
        // counts as wrong even though the call did fail.
        ADD_FAILURE() << failure.what();
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), ENOTDIR);
    }
    // The file that blocked the path must survive the attempt.
    EXPECT_EQ(readText(place.home + "/Library"), "x");
}

TEST_F(JournalTest, StateFolderOwnedBySomeoneElseIsRefused) {
    makeState();
    auto calls = std::make_shared<platform::SystemCalls>(platform::SystemCalls::real());
    // The folder really belongs to the user running the test. Shifting the reported user id by one
    // makes it look foreign without special rights, and as its mode is 0700, ownership is the only
    // possible reason for the refusal.
    calls->geteuid = [] { return static_cast<uid_t>(::geteuid() + 1); };
    auto kelto = service(calls);
    EXPECT_EQ(failureOf([&] { kelto->loadJournal(); }), notPrivate);
}

TEST_F(JournalTest, LinkedStateFolderIsRefusedBeforeAnythingIsCreated) {
    // The state folder itself a link.
    std::string elsewhere = place.dir.mkdir("elsewhere");
    std::filesystem::create_directories(place.home + "/Library/Application Support");
    std::filesystem::create_directory_symlink(elsewhere, place.state);
    EXPECT_EQ(failureOf([&] { service()->loadJournal(); }), folderLink);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

    // A link among its parents: nothing is created below it.
    std::filesystem::remove(place.state);
    std::filesystem::remove_all(place.home + "/Library");
    // The folders below Library do not exist in the link's target. Creating them along the path
    // would put "Application Support" into elsewhere, which the last check would notice.
    std::filesystem::create_directory_symlink(elsewhere, place.home + "/Library");
    EXPECT_EQ(failureOf([&] { service()->saveJournal(records(1)); }), folderLink);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(JournalTest, LoadRefusals) {
    // Each case plants one entry at the journal's path and names the sentence that loading must
    // give.
    struct Case {
        std::string name;
        std::function<void(const std::string& path)> plant;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"a link",
         [&](const std::string& path) {
             // The target is a valid, empty journal, so the link alone can be the reason for the
             // refusal.
             writeText(place.dir / "real.json", journalText(2, {}));
             std::filesystem::create_symlink(place.dir / "real.json", path);
         },
         cannotRead},
        {"a dangling link",
         [](const std::string& path) { std::filesystem::create_symlink("/nowhere", path); }, cannotRead},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, cannotRead},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, cannotRead},
        {"a socket",
         [](const std::string& path) {
             int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_GE(fd, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // The address holds only a short fixed array. The strict comparison leaves room for
             // the closing zero, and too long a path fails here before it could be cut and bound
             // elsewhere.
             ASSERT_LT(path.size(), sizeof address.sun_path);
             std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
             // Binding creates the entry on disk, and it stays there after the descriptor is
             // closed.
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         cannotRead},
        {"8,000,000 bytes",
         [](const std::string& path) {
             std::string text = journalText(2, {});
             // The padding is white space that JSON allows, so the document stays valid and only
             // its size is wrong: 8,000,000 bytes is one more than the limit of 7,999,999.
             text.append(8'000'000 - text.size(), ' ');
             writeText(path, text);
         },
         cannotRead},
        {"2001 records", [&](const std::string& path) { writeText(path, journalText(2, records(2001))); },
         damaged},
        {"version 0", [&](const std::string& path) { writeText(path, journalText(0, records(1))); }, damaged},
        {"version 3", [&](const std::string& path) { writeText(path, journalText(3, records(1))); }, damaged},
        {"a version that is text",
         [](const std::string& path) { writeText(path, R"({"version":"2","records":[]})"); }, damaged},
        {"a fractional version",
         [](const std::string& path) { writeText(path, R"({"version":2.5,"records":[]})"); }, damaged},
        {"no records", [](const std::string& path) { writeText(path, R"({"version":2})"); }, damaged},
        {"no version", [](const std::string& path) { writeText(path, R"({"records":[]})"); }, damaged},
        {"records that are no list",
         [](const std::string& path) { writeText(path, R"({"version":2,"records":{}})"); }, damaged},
        {"a list at the top", [](const std::string& path) { writeText(path, "[]"); }, damaged},
        {"truncated",
         [&](const std::string& path) {
             std::string text = journalText(2, records(3));
             writeText(path, text.substr(0, text.size() / 2));
         },
         damaged},
        {"an empty file", [](const std::string& path) { writeText(path, ""); }, damaged},
        {"one bad record",
         [&](const std::string& path) {
             std::string text = journalText(2, records(2));
             auto at = text.find("\"trashed\"");
             ASSERT_NE(at, std::string::npos);
             // Only the first match changes; the 9 characters are the word with its quotes. One
             // record with an unknown value refuses the whole journal, where dropping it would
             // silently lose history.
             text.replace(at, 9, "\"gone\"");
             writeText(path, text);
         },
         damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case left, be it a link, a folder or a FIFO, so that the
        // next one finds the path free.
        std::filesystem::remove_all(place.state);
        makeState();
        c.plant(place.journal());
        auto kelto = service();
        EXPECT_EQ(failureOf([&] { kelto->loadJournal(); }), c.sentence);
    }
}

TEST_F(JournalTest, LimitsThatStillLoad) {
    makeState();
    // The highest count that loads; LoadRefusals has 2001 refused.
    auto many = records(2000);
    writeText(place.journal(), journalText(2, many));
    EXPECT_EQ(service()->loadJournal().size(), 2000U);

    // Exactly 7,999,999 bytes (trailing white space is allowed in JSON).
    std::string text = journalText(2, records(1));
    // Fills up to the limit exactly: a text of 300 bytes would get 7,999,699 spaces.
    text.append(KeltoJournal::maxBytes - text.size(), ' ');
    writeText(place.journal(), text);
    EXPECT_EQ(service()->loadJournal().size(), 1U);
}

TEST_F(JournalTest, AnEntryThatCannotBeExaminedIsUnreadable) {
    makeState();
    writeText(place.journal(), journalText(2, {}));
    FaultInjector probe;
    service(probe.calls())->loadJournal();
    // The number of this look in a good load is used below to fail the same look in a second
    // service.
    auto look = probe.find("fstatat", "history-v1.json");
    ASSERT_TRUE(look) << probe.describe();

    FaultInjector faults;
    faults.failCall(*look, EACCES);
    auto kelto = service(faults.calls());
    EXPECT_EQ(failureOf([&] { kelto->loadJournal(); }),
              "Recovery history is unreadable. Actions are disabled.");

    FaultInjector reads;
    // Here the entry passes its examination and the reading itself fails, which is reported as
    // damage and not as an unreadable entry.
    reads.failCall("read", 1, EIO);
    auto reader = service(reads.calls());
    EXPECT_EQ(failureOf([&] { reader->loadJournal(); }), damaged);
}

TEST_F(JournalTest, SaveRefusalsWriteNothing) {
    auto kelto = service();
    auto before = records(2);
    kelto->saveJournal(before);
    // The raw text is kept, so the later comparisons show that a refused save changes no byte of
    // the stored journal.
    const std::string old = readText(place.journal());

    EXPECT_EQ(failureOf([&] { kelto->saveJournal(records(2001)); }), full);
    EXPECT_EQ(readText(place.journal()), old);

    // Two records whose encoding passes 7,999,999 bytes.
    auto large = records(2);
    // The two names alone make 8,000,000 bytes, past the limit before any other field is counted.
    // With just two records, the record limit cannot be the cause.
    large[0].appName = std::string(4'000'000, 'a');
    large[1].appName = std::string(4'000'000, 'b');
    EXPECT_EQ(failureOf([&] { kelto->saveJournal(large); }), full);
    EXPECT_EQ(readText(place.journal()), old);

    // 2000 records are fine.
    kelto->saveJournal(records(2000));
    EXPECT_EQ(kelto->loadJournal().size(), 2000U);

    // An encoding of exactly 7,999,999 bytes is written and reads back; one byte more is full.
    auto sized = records(1);
    sized[0].appName.clear();
    // The encoding with an empty name gives the fixed part. Each 'n' adds exactly one byte, as it
    // needs no escaping, so a fixed part of 400 bytes would take a name of 7,999,599 letters.
    const std::size_t base = journalText(2, sized).size();
    sized[0].appName = std::string(KeltoJournal::maxBytes - base, 'n');
    // Confirms the arithmetic first; otherwise a wrong length could pass for a wrong limit.
    ASSERT_EQ(journalText(2, sized).size(), KeltoJournal::maxBytes);
    kelto->saveJournal(sized);
    EXPECT_EQ(readText(place.journal()).size(), KeltoJournal::maxBytes);
    EXPECT_EQ(kelto->loadJournal(), sized);
    const std::string limit = readText(place.journal());
    sized[0].appName += 'n';
    EXPECT_EQ(failureOf([&] { kelto->saveJournal(sized); }), full);
    EXPECT_EQ(readText(place.journal()), limit);
}

TEST_F(JournalTest, ALinkAtTheJournalIsNeverWrittenThrough) {
    makeState();
    std::string target = place.dir / "target.json";
    writeText(target, "keep");
    std::filesystem::create_symlink(target, place.journal());
    auto kelto = service();
    // Saving and loading both refuse the link, each with its own sentence.
    EXPECT_EQ(failureOf([&] { kelto->saveJournal(records(1)); }),
              "Recovery history is a link. Actions are disabled.");
    EXPECT_EQ(failureOf([&] { kelto->loadJournal(); }), cannotRead);
    EXPECT_EQ(readText(target), "keep");
    // The target's text alone would not be enough: a rename over the link would leave the target
    // as it was and still replace the link.
    EXPECT_TRUE(std::filesystem::is_symlink(place.journal()));
}

TEST_F(JournalTest, DataIsFlushedBeforeTheRenameAndTheFolderAfter) {
    makeState();
    FaultInjector faults;
    auto kelto = service(faults.calls());
    kelto->saveJournal(records(1));
    auto log = faults.log();
    // Positions in the call log. Data must reach the disk before the rename, or a crash could
    // leave the journal's name on incomplete content. The folder is flushed afterwards, because
    // until then the rename itself may be lost.
    std::optional<std::size_t> fileFlush, rename, folderFlush;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].operation == "fsync" && log[i].argument.find(".tmp") != std::string::npos && !fileFlush) {
            fileFlush = i;
        }
        if (log[i].operation == "renameat" && log[i].argument.find("history-v1.json") != std::string::npos) {
            rename = i;
        }
        // Keeps the last flush after the rename; the temporary file's earlier flush is excluded by
        // its position.
        if (log[i].operation == "fsync" && rename && i > *rename) {
            folderFlush = i;
        }
    }
    // A step that never happened would leave its optional empty, and reading it below would be
    // undefined.
    ASSERT_TRUE(fileFlush && rename && folderFlush) << faults.describe();
    EXPECT_LT(*fileFlush, *rename);
    EXPECT_GT(*folderFlush, *rename);
}

TEST_F(JournalTest, FailedStepsOfASave) {
    struct Case {
        std::string name;
        std::string operation;
        std::string argument; // part of the call's argument, to pick the call
        int error;
        std::string sentence; // empty: the system's own error passes through
        bool replaced;        // the new content is in place afterwards
    };
    // Only a failed flush of the folder leaves the new content in place, since it comes after the
    // rename. The folder's opening fails with the old journal intact, so it has to happen before
    // the rename.
    const std::vector<Case> cases = {
        {"the data cannot be flushed", "fsync", ".tmp", EIO,
         "Recovery history could not be committed. No further actions can run.", false},
        {"the folder cannot be flushed", "fsync", "/OstrelKelto$", EIO,
         "Recovery directory could not be committed. No further actions can run.", true},
        {"the folder cannot be opened", "openat", "/OstrelKelto$", EMFILE,
         "Recovery directory could not be committed.", false},
        {"the disk is full", "write", "", ENOSPC, "", false},
        {"the rename is refused", "renameat", "", EACCES, "", false},
        {"the entry cannot be examined", "fstatat", "history-v1.json", EACCES,
         "Recovery history is unreadable. Actions are disabled.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(place.state);
        auto old = records(1);
        service()->saveJournal(old);

        // Find the call in a green run, then fail it.
        // Both services have had their first look at the state folder (which clears what
        // interrupted saves left) before the calls are counted.
        FaultInjector probe;
        auto probing = service(probe.calls());
        probing->ensureState();
        probe.reset();
        probing->saveJournal(records(2));
        // The recorded save left two records. Putting the old journal back gives the failing run
        // the same starting point, so its calls fall in the same order.
        service()->saveJournal(old);
        std::optional<std::size_t> number;
        auto log = probe.log();
        std::size_t ofOperation = 0;
        for (const auto& call : log) {
            if (call.operation != c.operation) {
                continue;
            }
            // Counts only calls of the same operation, because failCall numbers them that way: a
            // folder flush that follows one file flush would be number 2.
            ++ofOperation;
            if (argumentMatches(call.argument, c.argument)) {
                number = ofOperation;
                break;
            }
        }
        ASSERT_TRUE(number) << probe.describe();

        FaultInjector faults;
        auto kelto = service(faults.calls());
        kelto->ensureState();
        faults.reset();
        // Set after the reset, so the number counts from the start of the save, as it did in the
        // recorded run.
        faults.failCall(c.operation, *number, c.error);
        std::string outcome;
        int code = 0;
        try {
            kelto->saveJournal(records(2));
            outcome = "(no failure)";
        } catch (const KeltoFailure& failure) {
            outcome = failure.what();
        } catch (const SystemError& error) {
            code = error.code();
        }
        // Without a sentence the system's error must arrive with its own code. Had a KeltoFailure
        // been thrown instead, the code would still be 0 and the message would show its text.
        if (c.sentence.empty()) {
            EXPECT_EQ(code, c.error) << outcome;
        } else {
            EXPECT_EQ(outcome, c.sentence) << faults.describe();
        }
        // A service without faults reads the result: two records mean the new journal, one means
        // the old.
        EXPECT_EQ(service()->loadJournal().size(), c.replaced ? 2U : 1U);
        // No temporary file is left behind.
        for (const auto& entry : std::filesystem::directory_iterator(place.state)) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        }
    }
}
