#include "OstrelPlatform/FileStore.hpp"
#include "OstrelPlatform/Folders.hpp"
#include "OstrelPlatform/UniqueFd.hpp"
#include "TestSupport/FaultInjection.hpp"
#include "TestSupport/TempDir.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform = ostrel::platform;
using ostrel::Url;
using ostrel::testing::FaultInjector;
using ostrel::testing::TempDir;
using platform::FileStep;
using platform::FileStoreError;

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

void makeSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

/// Plants something that is not a regular file at `path`.
void plant(const std::string& kind, const std::string& path) {
    if (kind == "link") {
        ASSERT_EQ(::symlink("elsewhere", path.c_str()), 0);
    } else if (kind == "fifo") {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (kind == "folder") {
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    } else {
        makeSocket(path);
    }
}

platform::FileStatus statusOf(const std::string& path) {
    platform::FileStatus status;
    EXPECT_EQ(platform::lstatPath(path, status), 0) << path;
    return status;
}

/// Runs `body` and returns the FileStoreError it throws (failing the test when it throws nothing).
template <typename Body> std::optional<FileStoreError> storeError(Body&& body) {
    try {
        body();
    } catch (const FileStoreError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

// ---- folders

TEST(Folders, CreatesMissingParentsPrivateWhateverTheUmask) {
    TempDir dir;
    mode_t previous = ::umask(0277);
    platform::Descriptor last;
    int result =
        platform::createPrivateFolders(*platform::SystemCalls::system(), Url::file(dir / "a/b/c"), &last);
    ::umask(previous);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(last.valid());
    for (const char* folder : {"a", "a/b", "a/b/c"}) {
        EXPECT_EQ(modeOf(dir / folder), 0700u) << folder;
    }
    // Existing folders are opened as they are.
    ASSERT_EQ(::chmod((dir / "a").c_str(), 0755), 0);
    EXPECT_EQ(platform::createPrivateFolders(*platform::SystemCalls::system(), Url::file(dir / "a/b/c/d")),
              0);
    EXPECT_EQ(modeOf(dir / "a"), 0755u);
}

TEST(Folders, RefusesLinksAndFilesOnThePath) {
    TempDir dir;
    dir.mkdir("real");
    dir.write("file");
    ASSERT_EQ(::symlink("real", (dir / "link").c_str()), 0);
    const auto& calls = *platform::SystemCalls::system();
    struct Case {
        const char* path;
        platform::ExistingLinks links;
        int expected;
    } cases[] = {
        {"link/x", platform::ExistingLinks::refuse, ENOTDIR},
        {"link/x", platform::ExistingLinks::follow, 0},
        {"file/x", platform::ExistingLinks::refuse, ENOTDIR},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::createPrivateFolders(calls, Url::file(dir / c.path), nullptr, 0700, c.links),
                  c.expected)
            << c.path;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "file/x"));
    EXPECT_EQ(platform::createPrivateFolders(calls, Url::file("relative/path")), EINVAL);

    platform::Descriptor fd;
    EXPECT_EQ(platform::openFolder(calls, Url::file(dir / "link"), fd), ENOTDIR);
    EXPECT_EQ(platform::openFolder(calls, Url::file(dir / "file"), fd), ENOTDIR);
    EXPECT_EQ(platform::openFolder(calls, Url::file(dir / "real"), fd), 0);
    EXPECT_EQ(platform::syncFolder(calls, Url::file(dir / "real")), 0);
}

TEST(Folders, EveryFailedCallIsReported) {
    TempDir dir;
    FaultInjector faults;
    ASSERT_EQ(platform::createPrivateFolders(*faults.calls(), Url::file(dir / "a/b")), 0);
    const auto green = faults.log();
    std::filesystem::remove_all(dir / "a");
    for (std::size_t k = 1; k <= green.size(); ++k) {
        if (green[k - 1].operation == "close") {
            continue; // closing a folder that was only walked through loses nothing
        }
        faults.reset();
        faults.failCall(k, EIO);
        EXPECT_EQ(platform::createPrivateFolders(*faults.calls(), Url::file(dir / "a/b")), EIO)
            << "call " << k;
        std::filesystem::remove_all(dir / "a");
    }
}

// ---- atomic write

TEST(AtomicWrite, CreatesAndReplacesPrivateFiles) {
    TempDir dir;
    const auto& calls = *platform::SystemCalls::system();
    const Url file = Url::file(dir / "history-v1.json");
    platform::writeFileAtomically(calls, file, "first");
    EXPECT_EQ(readText(file.path()), "first");
    EXPECT_EQ(modeOf(file.path()), 0600u);

    ASSERT_EQ(::chmod(file.path().c_str(), 0644), 0);
    platform::writeFileAtomically(calls, file, std::string(100000, 'z'));
    EXPECT_EQ(readText(file.path()), std::string(100000, 'z'));
    EXPECT_EQ(modeOf(file.path()), 0600u);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"history-v1.json"}));

    platform::writeFileAtomically(calls, file, "");
    EXPECT_EQ(readText(file.path()), "");
}

TEST(AtomicWrite, RefusesAnythingButARegularFileAtTheName) {
    for (std::string kind : {"link", "fifo", "folder", "socket"}) {
        TempDir dir;
        plant(kind, dir / "target");
        const auto before = statusOf(dir / "target");
        auto error = storeError([&] {
            platform::writeFileAtomically(*platform::SystemCalls::system(), Url::file(dir / "target"), "x");
        });
        ASSERT_TRUE(error) << kind;
        EXPECT_EQ(error->step(), kind == "link" ? FileStep::link : FileStep::notRegular) << kind;
        EXPECT_EQ(error->foundType(), before.fileType()) << kind;
        EXPECT_EQ(statusOf(dir / "target").inode, before.inode) << kind;
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"target"})) << kind;
    }
}

TEST(AtomicWrite, FolderGivenByPathMustNotBeALink) {
    TempDir dir;
    dir.mkdir("real");
    ASSERT_EQ(::symlink("real", (dir / "state").c_str()), 0);
    auto error = storeError([&] {
        platform::writeFileAtomically(*platform::SystemCalls::system(), Url::file(dir / "state/f"), "x");
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->step(), FileStep::openFolder);
    EXPECT_EQ(error->code(), ENOTDIR);
    EXPECT_TRUE(namesIn(dir / "real").empty());
}

TEST(AtomicWrite, FlushesTheDataBeforeTheRenameThatPublishesIt) {
    TempDir dir;
    FaultInjector faults;
    platform::writeFileAtomically(*faults.calls(), Url::file(dir / "j"), "data");
    auto created = faults.find("openat", ".j.");
    ASSERT_TRUE(created) << faults.describe();
    auto write = faults.find("write", ".j.");
    auto flush = faults.find("fsync", ".j.");
    auto publish = faults.find("renameat", ".j.");
    auto folderFlush = faults.find("fsync", dir.path());
    ASSERT_TRUE(write && flush && publish && folderFlush) << faults.describe();
    EXPECT_LT(*write, *flush);
    EXPECT_LT(*flush, *publish);
    EXPECT_LT(*publish, *folderFlush);
}

TEST(AtomicWrite, AFailureAtAnyCallReplacesWholeOrNotAtAll) {
    std::size_t injected = 0;
    for (bool existing : {true, false}) {
        TempDir dir;
        const Url file = Url::file(dir / "history-v1.json");
        const std::string oldText = "old journal";
        const std::string newText(70000, 'n');
        FaultInjector faults;
        if (existing) {
            dir.write("history-v1.json", oldText);
        }
        platform::writeFileAtomically(*faults.calls(), file, newText);
        const auto green = faults.log();
        for (std::size_t k = 1; k <= green.size(); ++k) {
            for (int error : ostrel::testing::sweepErrors(green[k - 1].operation)) {
                std::filesystem::remove(file.path());
                if (existing) {
                    dir.write("history-v1.json", oldText);
                }
                faults.reset();
                faults.failCall(k, error);
                ++injected;
                auto failure =
                    storeError([&] { platform::writeFileAtomically(*faults.calls(), file, newText); });
                const std::string where = "call " + std::to_string(k) + " " + green[k - 1].operation +
                                          " errno " + std::to_string(error) +
                                          (existing ? " (replacing)" : " (new)");
                if (!failure) {
                    // Only closing the folder after the work may fail unnoticed; it loses nothing.
                    EXPECT_EQ(green[k - 1].operation, "close") << where;
                    EXPECT_EQ(readText(file.path()), newText) << where;
                    continue;
                }
                EXPECT_EQ(failure->code(), error) << where;
                EXPECT_EQ(namesIn(dir.path()).size(), existing || failure->published() ? 1u : 0u)
                    << where << ": the temporary file must be gone";
                if (failure->published()) {
                    EXPECT_EQ(readText(file.path()), newText) << where;
                } else if (existing) {
                    EXPECT_EQ(readText(file.path()), oldText) << where;
                }
            }
        }
    }
    RecordProperty("faultsInjected", std::to_string(injected));
}

TEST(AtomicWriteDeathTest, ACrashAtAnyCallLeavesTheOldOrTheNewFileWhole) {
    TempDir dir;
    const Url file = Url::file(dir / "history-v1.json");
    const std::string oldText = "old journal";
    const std::string newText(70000, 'n');
    FaultInjector counter;
    dir.write("history-v1.json", oldText);
    platform::writeFileAtomically(*counter.calls(), file, newText);
    const std::size_t calls = counter.callCount();
    for (std::size_t k = 1; k <= calls; ++k) {
        for (const auto& name : namesIn(dir.path())) {
            std::filesystem::remove(dir / name);
        }
        dir.write("history-v1.json", oldText);
        EXPECT_EXIT(
            {
                FaultInjector faults;
                faults.exitAtCall(k);
                platform::writeFileAtomically(*faults.calls(), file, newText);
                ::_exit(0);
            },
            ::testing::ExitedWithCode(86), "")
            << "call " << k;
        const std::string text = readText(file.path());
        EXPECT_TRUE(text == oldText || text == newText) << "call " << k;
        for (const auto& name : namesIn(dir.path())) {
            EXPECT_TRUE(name == "history-v1.json" || name.rfind(".history-v1.json.", 0) == 0) << name;
        }
    }
}

TEST(AtomicWrite, InterruptedAndShortWritesStillWriteEverything) {
    TempDir dir;
    FaultInjector faults;
    faults.failCall("write", 1, EINTR);
    platform::writeFileAtomically(*faults.calls(), Url::file(dir / "f"), "whole");
    EXPECT_EQ(readText(dir / "f"), "whole");
}

// ---- bounded read

TEST(BoundedRead, ReadsARegularFileWithinItsBound) {
    TempDir dir;
    dir.write("f", "12345");
    const auto& calls = *platform::SystemCalls::system();
    auto contents = platform::readFileBounded(calls, Url::file(dir / "f"), 5);
    EXPECT_EQ(contents.data, "12345");
    EXPECT_EQ(contents.status.size, 5);
    EXPECT_EQ(contents.status.inode, statusOf(dir / "f").inode);

    auto tooLarge = storeError([&] { platform::readFileBounded(calls, Url::file(dir / "f"), 4); });
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->step(), FileStep::tooLarge);

    dir.write("empty");
    EXPECT_EQ(platform::readFileBounded(calls, Url::file(dir / "empty"), 0).data, "");

    auto missing = storeError([&] { platform::readFileBounded(calls, Url::file(dir / "absent"), 10); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->step(), FileStep::missing);
    EXPECT_EQ(missing->code(), ENOENT);
}

TEST(BoundedRead, RefusesEveryOtherTypeBeforeOpeningIt) {
    for (std::string kind : {"link", "fifo", "folder", "socket"}) {
        TempDir dir;
        plant(kind, dir / "target");
        FaultInjector faults;
        // A FIFO without a writer would block a plain open or read forever; this must return.
        auto error =
            storeError([&] { platform::readFileBounded(*faults.calls(), Url::file(dir / "target"), 100); });
        ASSERT_TRUE(error) << kind;
        EXPECT_EQ(error->step(), kind == "link" ? FileStep::link : FileStep::notRegular) << kind;
        EXPECT_EQ(error->foundType(), statusOf(dir / "target").fileType()) << kind;
        EXPECT_FALSE(faults.find("openat")) << kind << " was opened:\n" << faults.describe();
    }
}

TEST(BoundedRead, RefusesAnObjectSwappedInAfterTheLook) {
    struct Case {
        const char* kind;
        FileStep expected;
    } cases[] = {{"fifo", FileStep::notRegular}, {"link", FileStep::link}, {"file", FileStep::changed}};
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("f", "original");
        FaultInjector faults;
        faults.beforeCall("openat", 1, [&] {
            if (std::string(c.kind) != "file") {
                std::filesystem::remove(dir / "f");
            }
            if (std::string(c.kind) == "file") {
                dir.write("g", "swapped!"); // made while the original exists: another inode
                std::filesystem::rename(dir / "g", dir / "f");
            } else {
                plant(c.kind, dir / "f");
            }
        });
        auto error =
            storeError([&] { platform::readFileBounded(*faults.calls(), Url::file(dir / "f"), 100); });
        ASSERT_TRUE(error) << c.kind;
        EXPECT_EQ(error->step(), c.expected) << c.kind;
    }
}

TEST(BoundedRead, RefusesGrowthPastTheBound) {
    TempDir dir;
    dir.write("f", std::string(10, 'a'));
    FaultInjector faults;
    faults.beforeCall("read", 1, [&] {
        std::ofstream out(dir / "f", std::ios::binary | std::ios::app);
        out << std::string(100, 'b');
    });
    auto error = storeError([&] { platform::readFileBounded(*faults.calls(), Url::file(dir / "f"), 50); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->step(), FileStep::tooLarge);
    EXPECT_LE(faults.callCount(), 8u) << "reads stop after the bound:\n" << faults.describe();
}

TEST(BoundedRead, ChecksTheCallersStamp) {
    TempDir dir;
    dir.write("f", "content");
    const auto& calls = *platform::SystemCalls::system();
    const auto stamp = statusOf(dir / "f");
    EXPECT_EQ(platform::readFileBounded(calls, Url::file(dir / "f"), 100, stamp).data, "content");

    struct Case {
        const char* change;
        std::function<void(platform::FileStatus&)> edit;
    } cases[] = {
        {"inode", [](platform::FileStatus& s) { s.inode += 1; }},
        {"device", [](platform::FileStatus& s) { s.device += 1; }},
        {"size", [](platform::FileStatus& s) { s.size += 1; }},
        {"modified", [](platform::FileStatus& s) { s.modified.nanoseconds ^= 1; }},
        {"changed", [](platform::FileStatus& s) { s.changed.seconds -= 1; }},
        {"type", [](platform::FileStatus& s) { s.mode = S_IFDIR | 0700; }},
    };
    for (const auto& c : cases) {
        auto other = stamp;
        c.edit(other);
        auto error = storeError([&] { platform::readFileBounded(calls, Url::file(dir / "f"), 100, other); });
        ASSERT_TRUE(error) << c.change;
        EXPECT_EQ(error->step(), FileStep::changed) << c.change;
    }

    // Rewritten in place between the stamp and the read: same inode, other times.
    dir.write("f", "CONTENT");
    struct timespec times[2] = {{0, UTIME_NOW}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
    auto rewritten = storeError([&] { platform::readFileBounded(calls, Url::file(dir / "f"), 100, stamp); });
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->step(), FileStep::changed);
}

TEST(BoundedRead, AFailureAtAnyCallNeverYieldsPartialContent) {
    TempDir dir;
    dir.write("f", std::string(20000, 'r'));
    FaultInjector faults;
    (void)platform::readFileBounded(*faults.calls(), Url::file(dir / "f"), 100000);
    const auto green = faults.log();
    for (std::size_t k = 1; k <= green.size(); ++k) {
        if (green[k - 1].operation == "close") {
            continue; // a failed close after the read loses nothing
        }
        faults.reset();
        faults.failCall(k, EIO);
        auto error =
            storeError([&] { platform::readFileBounded(*faults.calls(), Url::file(dir / "f"), 100000); });
        ASSERT_TRUE(error) << "call " << k << " " << green[k - 1].operation;
        EXPECT_EQ(error->code(), EIO);
    }
    faults.reset();
    faults.failCall("read", 1, EINTR);
    EXPECT_EQ(platform::readFileBounded(*faults.calls(), Url::file(dir / "f"), 100000).data.size(), 20000u);
}

TEST(BoundedRead, ReadsInsideAnOpenFolder) {
    TempDir dir;
    dir.write("state/app-observations-v1.json", "{}");
    const auto& calls = *platform::SystemCalls::system();
    platform::Descriptor folder;
    ASSERT_EQ(platform::openFolder(calls, Url::file(dir / "state"), folder), 0);
    EXPECT_EQ(platform::readFileBounded(calls, folder.get(), "app-observations-v1.json", 2999999).data, "{}");
    platform::writeFileAtomically(calls, folder.get(), "app-observations-v1.json", "[]");
    EXPECT_EQ(readText(dir / "state/app-observations-v1.json"), "[]");
}

// The code-signature reader opens files below a path handle and reads them at offsets itself.
TEST(BoundedRead, OpensBelowAPathHandleForReadersOfTheirOwn) {
    TempDir dir;
    dir.write("bundle/tool", "header and signature");
    plant("fifo", dir / "bundle/fifo");
    platform::UniqueFd handle(::open((dir / "bundle").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(handle.valid());
    FaultInjector faults;
    auto file = platform::openFileBounded(*faults.calls(), handle.get(), "tool", 100);
    EXPECT_FALSE(faults.find("read")) << "opening reads nothing:\n" << faults.describe();
    EXPECT_EQ(file.status.size, 20);
    EXPECT_EQ(file.status.inode, statusOf(dir / "bundle/tool").inode);
    char bytes[9] = {};
    ASSERT_EQ(::pread(file.fd.get(), bytes, 9, 11), 9);
    EXPECT_EQ(std::string(bytes, 9), "signature");

    faults.reset();
    auto fifo =
        storeError([&] { (void)platform::openFileBounded(*faults.calls(), handle.get(), "fifo", 100); });
    ASSERT_TRUE(fifo);
    EXPECT_EQ(fifo->step(), FileStep::notRegular);
    EXPECT_FALSE(faults.find("openat")) << faults.describe();
    auto large =
        storeError([&] { (void)platform::openFileBounded(*faults.calls(), handle.get(), "tool", 19); });
    ASSERT_TRUE(large);
    EXPECT_EQ(large->step(), FileStep::tooLarge);
}

// ---- what interrupted writes leave

TEST(StaleTemporaries, OnlyTheUsersOwnOlderFilesOfTheStoredNamesAreRemoved) {
    TempDir dir;
    const std::string hex = "0123456789ABCDEF0123456789ABCDEF";
    const platform::Timespec cut{1'700'000'000, 0};
    struct Entry {
        std::string name;
        std::string kind; // "file", "folder" or "link"
        std::int64_t modified;
        bool removed;
    };
    const std::vector<Entry> entries = {
        {".history-v1.json." + hex + ".tmp", "file", cut.seconds - 1, true},
        {".app-observations-v1.json." + hex + ".tmp", "file", cut.seconds - 86'400, true},
        {".history-v1.json.FEDCBA9876543210FEDCBA9876543210.tmp", "file", cut.seconds, false}, // not older
        {".history-v1.json.0123456789abcdef0123456789abcdef.tmp", "file", 1'000, false},
        {".history-v1.json." + hex.substr(1) + ".tmp", "file", 1'000, false},
        {".history-v1.json.tmp", "file", 1'000, false},
        {"history-v1.json." + hex + ".tmp", "file", 1'000, false},
        {".notes.json." + hex + ".tmp", "file", 1'000, false},
        {".history-v1.json." + hex + ".tmp.keep", "file", 1'000, false},
        {".history-v1.json.1" + hex.substr(1) + ".tmp", "folder", 1'000, false},
        {".history-v1.json.2" + hex.substr(1) + ".tmp", "link", 1'000, false},
        {"history-v1.json", "file", 1'000, false},
    };
    for (const Entry& entry : entries) {
        const std::string path = dir / entry.name;
        if (entry.kind == "file") {
            dir.write(entry.name, "partial");
        } else {
            plant(entry.kind, path);
        }
        const struct timespec times[2] = {{entry.modified, 0}, {entry.modified, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << entry.name;
    }
    const std::vector<std::string> stored = {"history-v1.json", "app-observations-v1.json"};
    platform::UniqueFd folder(::open(dir.path().c_str(), platform::folderOpenFlags));
    ASSERT_TRUE(folder.valid());
    const auto& calls = *platform::SystemCalls::system();

    EXPECT_EQ(platform::removeStaleTemporaries(calls, folder.get(), stored, ::geteuid() + 1, cut), 0U)
        << "another user's files stay";
    EXPECT_EQ(platform::removeStaleTemporaries(calls, folder.get(), stored, ::geteuid(), cut), 2U);
    for (const Entry& entry : entries) {
        struct stat st {};
        EXPECT_EQ(::lstat((dir / entry.name).c_str(), &st) != 0, entry.removed) << entry.name;
    }
}

TEST(StaleTemporaries, TheLeftoverOfAnInterruptedWriteIsRecognised) {
    TempDir dir;
    FaultInjector faults;
    faults.failCall("renameat", 1, EIO).failCall("unlinkat", 1, EIO); // nothing publishes or cleans up
    platform::UniqueFd folder(::open(dir.path().c_str(), platform::folderOpenFlags));
    ASSERT_TRUE(folder.valid());
    EXPECT_TRUE(storeError(
        [&] { platform::writeFileAtomically(*faults.calls(), folder.get(), "state.json", "{}"); }));
    const std::vector<std::string> left = namesIn(dir.path());
    ASSERT_EQ(left.size(), 1U);
    EXPECT_TRUE(platform::isTemporaryNameOf(left[0], "state.json")) << left[0];
    EXPECT_FALSE(platform::isTemporaryNameOf(left[0], "state.jso"));
    EXPECT_FALSE(platform::isTemporaryNameOf(left[0], "other.json"));
    // A name cut to fit NAME_MAX keeps its own prefix.
    const std::string longName(300, 'n');
    const std::string cutName =
        "." + std::string(NAME_MAX - 38, 'n') + ".0123456789ABCDEF0123456789ABCDEF.tmp";
    EXPECT_TRUE(platform::isTemporaryNameOf(cutName, longName));

    const platform::Timespec later{std::numeric_limits<std::int64_t>::max(), 0};
    EXPECT_EQ(platform::removeStaleTemporaries(*platform::SystemCalls::system(), folder.get(), {"state.json"},
                                               ::geteuid(), later),
              1U);
    EXPECT_TRUE(namesIn(dir.path()).empty());
}
