/*
 * Tests the table of system calls, first with the real functions and then with a FaultInjector in
 * their place. Every entry used here returns 0 or an error number and hands its result back
 * through a reference, which lets a test swap a single function. The helpers openAt, writeAll and
 * lstatAt take the table as an argument and so run unchanged on either kind. The injector tests
 * pin down how calls are numbered, logged, failed or used to end the process.
 */
#include "OstrelPlatform/SystemCalls.hpp"
#include "TestSupport/FaultInjection.hpp"
#include "TestSupport/TempDir.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace platform = ostrel::platform;
using ostrel::testing::FaultInjector;
using ostrel::testing::TempDir;

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

TEST(SystemCalls, RealTableReturnsResultsAndErrorNumbers) {
    TempDir dir;
    const auto& calls = *platform::SystemCalls::system();
    int fd = -1;
    ASSERT_EQ(calls.openat(AT_FDCWD, (dir / "f").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600, fd),
              0);
    // The raw number is handed to a Descriptor at once, so that an ASSERT that leaves the test
    // early does not leak it.
    platform::Descriptor file(calls, fd);
    std::size_t written = 0;
    ASSERT_EQ(calls.write(file.get(), "hello", 5, written), 0);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(calls.fsync(file.get()), 0);
    char buffer[8] = {};
    std::size_t got = 0;
    ASSERT_EQ(calls.pread(file.get(), buffer, sizeof buffer, 1, got), 0);
    // Reading starts at offset 1 of "hello" and stops at the end of the file, so four bytes arrive
    // although the buffer has room for eight.
    EXPECT_EQ(std::string(buffer, got), "ello");
    platform::FileStatus status;
    ASSERT_EQ(calls.fstat(file.get(), status), 0);
    EXPECT_TRUE(status.isRegular());
    EXPECT_EQ(status.size, 5);
    EXPECT_EQ(file.close(), 0);

    // Failures come back as the error number; errno is not part of the contract.
    int unused = -1;
    // O_EXCL with O_CREAT refuses an existing file, here the one made above.
    EXPECT_EQ(calls.openat(AT_FDCWD, (dir / "f").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600, unused), EEXIST);
    EXPECT_EQ(calls.openat(AT_FDCWD, (dir / "missing").c_str(), O_RDONLY, 0, unused), ENOENT);
    EXPECT_EQ(
        calls.renameat2(AT_FDCWD, (dir / "missing").c_str(), AT_FDCWD, (dir / "g").c_str(), RENAME_NOREPLACE),
        ENOENT);
    EXPECT_EQ(calls.mkdirat(AT_FDCWD, (dir / "f").c_str(), 0700), EEXIST);
    EXPECT_EQ(platform::lstatAt(calls, dir / "missing", status), ENOENT);
}

TEST(SystemCalls, ExclusiveRenameNeverReplaces) {
    TempDir dir;
    dir.write("a", "A");
    dir.write("b", "B");
    const auto& calls = *platform::SystemCalls::system();
    EXPECT_EQ(calls.renameat2(AT_FDCWD, (dir / "a").c_str(), AT_FDCWD, (dir / "b").c_str(), RENAME_NOREPLACE),
              EEXIST);
    // The refused rename must leave the target's content alone. The plain renameat that follows
    // replaces it without asking, which is the difference the two entries exist for.
    EXPECT_EQ(readText(dir / "b"), "B");
    EXPECT_EQ(calls.renameat(AT_FDCWD, (dir / "a").c_str(), AT_FDCWD, (dir / "b").c_str()), 0);
    EXPECT_EQ(readText(dir / "b"), "A");
}

TEST(SystemCalls, ListFolderLeavesTheDescriptorUsable) {
    TempDir dir;
    dir.write("one");
    dir.mkdir("two");
    ASSERT_EQ(::symlink("one", (dir / "three").c_str()), 0);
    const auto& calls = *platform::SystemCalls::system();
    platform::Descriptor folder;
    ASSERT_EQ(platform::openAt(calls, AT_FDCWD, dir.path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, folder),
              0);
    // Reading a folder moves a position that duplicated descriptors share. A listing that did not
    // start from the beginning would return nothing in the second round.
    for (int round = 0; round < 2; ++round) {
        std::vector<std::string> names;
        ASSERT_EQ(calls.listFolder(folder.get(), names), 0);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"one", "three", "two"})) << "round " << round;
    }
}

TEST(SystemCalls, ReadlinkReturnsLongTargetsWhole) {
    TempDir dir;
    // The target need not exist for the link to be made. Its length of 1000 is there to outgrow a
    // small fixed buffer, since readlink cuts a long target short without an error.
    std::string target(1000, 'x');
    ASSERT_EQ(::symlink(target.c_str(), (dir / "link").c_str()), 0);
    std::string read;
    ASSERT_EQ(platform::SystemCalls::system()->readlinkat(AT_FDCWD, (dir / "link").c_str(), read), 0);
    EXPECT_EQ(read, target);
}

TEST(SystemCalls, WriteAllContinuesAfterShortWritesAndInterruptions) {
    TempDir dir;
    auto calls = platform::SystemCalls::real();
    // The original function is kept before the entry is replaced, because the replacement would
    // otherwise call itself.
    auto real = calls.write;
    int round = 0;
    // Odd rounds write at most three bytes and even rounds report an interruption without touching
    // written. The 30 bytes of text therefore need ten writes with nine interruptions between
    // them, and writeAll must add nothing to its count for an interruption.
    calls.write = [&](int fd, const void* data, std::size_t size, std::size_t& written) {
        if (++round % 2 == 0) {
            return EINTR;
        }
        return real(fd, data, std::min<std::size_t>(size, 3), written);
    };
    platform::Descriptor file;
    ASSERT_EQ(platform::openAt(calls, AT_FDCWD, dir / "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600, file), 0);
    const std::string text = "a text longer than three bytes";
    ASSERT_EQ(platform::writeAll(calls, file.get(), text.data(), text.size()), 0);
    file.reset();
    EXPECT_EQ(readText(dir / "f"), text);

    // Success with zero bytes written is the awkward case: there is no error to return, yet trying
    // again would never end. writeAll turns it into EIO.
    calls.write = [](int, const void*, std::size_t, std::size_t& written) {
        written = 0;
        return 0;
    };
    platform::Descriptor again;
    ASSERT_EQ(platform::openAt(calls, AT_FDCWD, dir / "g", O_WRONLY | O_CREAT | O_CLOEXEC, 0600, again), 0);
    EXPECT_EQ(platform::writeAll(calls, again.get(), "x", 1), EIO) << "no progress must not loop forever";
}

TEST(FaultInjection, RecordsOperationsWithTheNamesOfTheirDescriptors) {
    TempDir dir;
    FaultInjector faults;
    const auto& calls = *faults.calls();
    platform::Descriptor file;
    ASSERT_EQ(platform::openAt(calls, AT_FDCWD, dir / "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600, file), 0);
    ASSERT_EQ(platform::writeAll(calls, file.get(), "x", 1), 0);
    ASSERT_EQ(calls.fsync(file.get()), 0);
    ASSERT_EQ(file.close(), 0);
    ASSERT_EQ(calls.renameat(AT_FDCWD, (dir / "f").c_str(), AT_FDCWD, (dir / "g").c_str()), 0);
    platform::FileStatus status;
    EXPECT_EQ(platform::lstatAt(calls, dir / "f", status), ENOENT);

    auto log = faults.log();
    // The helpers appear under the name of the table entry they use, so lstatAt is logged as
    // "fstatat". A failed call is logged as well, with its error as the result.
    ASSERT_EQ(log.size(), 6u) << faults.describe();
    std::vector<std::string> operations;
    for (const auto& call : log) {
        operations.push_back(call.operation);
    }
    EXPECT_EQ(operations,
              (std::vector<std::string>{"openat", "write", "fsync", "close", "renameat", "fstatat"}));
    // fsync receives only a number; the log shows the path that was opened under it.
    EXPECT_EQ(log[2].argument, dir / "f");
    EXPECT_EQ(log[4].argument, dir / "f" + " -> " + dir / "g");
    EXPECT_EQ(log[5].result, ENOENT);
    // Call numbers start at 1, so log[2] is call 3. A part of the path is enough to find it, and a
    // search that starts at call 4 is already past it.
    EXPECT_EQ(faults.find("fsync", "/f"), 3u);
    EXPECT_EQ(faults.find("fsync", "/f", 4), std::nullopt);
}

TEST(FaultInjection, FailsByNumberOverallOrPerOperation) {
    TempDir dir;
    dir.write("f", "x");
    FaultInjector faults;
    const auto& calls = *faults.calls();
    platform::FileStatus status;
    // The first rule counts all calls and the second only those of "fstatat". A failed call still
    // uses up its number: calls 1, 3 and 5 succeed, 2 gives EIO and 4 gives ENOSPC.
    faults.failCall(2, EIO).failCall("fstatat", 4, ENOSPC);
    EXPECT_EQ(platform::lstatAt(calls, dir / "f", status), 0);
    EXPECT_EQ(platform::lstatAt(calls, dir / "f", status), EIO);
    EXPECT_EQ(platform::lstatAt(calls, dir / "f", status), 0);
    EXPECT_EQ(platform::lstatAt(calls, dir / "f", status), ENOSPC);
    EXPECT_EQ(platform::lstatAt(calls, dir / "f", status), 0);

    // After the reset the count starts again at 1 and the old rules are gone. failFrom then keeps
    // failing from the second call onwards instead of once.
    faults.reset();
    faults.failFrom("fstatat", 2, EIO);
    EXPECT_EQ(platform::lstatAt(calls, dir / "f", status), 0);
    EXPECT_EQ(platform::lstatAt(calls, dir / "f", status), EIO);
    EXPECT_EQ(platform::lstatAt(calls, dir / "f", status), EIO);
}

TEST(FaultInjection, FailureAfterTheCallPerformsIt) {
    TempDir dir;
    dir.write("a", "A");
    FaultInjector faults;
    faults.failCallAfter("renameat2", 1, EIO);
    EXPECT_EQ(faults.calls()->renameat2(AT_FDCWD, (dir / "a").c_str(), AT_FDCWD, (dir / "b").c_str(),
                                        RENAME_NOREPLACE),
              EIO);
    // The rename took place although the caller was told EIO. Code under test has to cope with an
    // error that does not mean "nothing happened".
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    EXPECT_EQ(readText(dir / "b"), "A");

    // An open reported as failed leaves no descriptor behind.
    faults.reset();
    faults.failCallAfter("openat", 1, EIO);
    int fd = -1;
    EXPECT_EQ(faults.calls()->openat(AT_FDCWD, (dir / "b").c_str(), O_RDONLY | O_CLOEXEC, 0, fd), EIO);
    // The caller never learns a number it could close, so the injector must not leave one open.
    EXPECT_EQ(fd, -1);
}

TEST(FaultInjection, CallbackRunsBeforeTheNumberedCall) {
    TempDir dir;
    FaultInjector faults;
    // The file appears between two identical calls, which imitates another process acting in the
    // middle of an operation.
    faults.beforeCall("fstatat", 2, [&] { dir.write("planted", "p"); });
    platform::FileStatus status;
    EXPECT_EQ(platform::lstatAt(*faults.calls(), dir / "planted", status), ENOENT);
    EXPECT_EQ(platform::lstatAt(*faults.calls(), dir / "planted", status), 0);
}

TEST(FaultInjectionDeathTest, EndsTheProcessAtTheNumberedCall) {
    TempDir dir;
    // The block runs in a child process, while the folder lives in the parent, which can look at
    // what the child left. If the trap did not fire, the child would end with code 0 and the test
    // would fail.
    EXPECT_EXIT(
        {
            FaultInjector faults;
            faults.exitAtCall(2);
            platform::FileStatus status;
            (void)platform::lstatAt(*faults.calls(), dir.path(), status);
            dir.write("reached");
            (void)platform::lstatAt(*faults.calls(), dir.path(), status);
            dir.write("not-reached");
            ::_exit(0);
        },
        ::testing::ExitedWithCode(86), "");
    EXPECT_TRUE(std::filesystem::exists(dir / "reached"));
    EXPECT_FALSE(std::filesystem::exists(dir / "not-reached"));
}
