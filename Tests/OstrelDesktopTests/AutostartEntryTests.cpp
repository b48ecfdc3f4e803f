/*
 * Checks the autostart desktop entry from both ends: the text that is generated for a program
 * path, and the login-item state derived from the file on disk. A small reader made of readEntry,
 * unescapeValue and execArguments decodes the generated text in that order, so a quoting mistake
 * in the writer is not mirrored by the check. The remaining tests register, edit, remove and link
 * the entry inside a temporary configuration folder and compare the reported status after each
 * step.
 */
#include "OstrelDesktop/AutostartEntry.hpp"
#include "OstrelDesktop/FileViewer.hpp"
#include "TestSupport/TempDir.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace ostrel {
namespace {

// A reader of desktop files written from the freedesktop.org Desktop Entry rules, independent of the
// writer: first the string escapes of the value, then the quoting rules of "Exec".
std::map<std::string, std::string> readEntry(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            // Another group header switches collecting off again, so keys of later groups cannot
            // overwrite those of the main one.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        // Splitting at the first equals sign leaves later ones in the value, which matters for a
        // path that contains one.
        auto equals = line.find('=');
        if (inGroup && equals != std::string::npos) {
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

std::string unescapeValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char next = value[++i];
        // An escape without a meaning of its own yields the character after the backslash, which
        // is also how a doubled backslash becomes one.
        out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return out;
}

// Splits an unescaped Exec value into arguments; "%%" becomes "%". Fails the test on a field code
// or on a reserved character outside quotes.
std::vector<std::string> execArguments(const std::string& exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false;
    // Tells an argument that is empty but quoted from no argument at all; the text in current is
    // empty in both cases.
    bool any = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (inQuotes) {
            // Inside quotes a backslash escapes just these four characters and is literal before
            // others. With the string escapes beneath, one backslash of a path takes four in the
            // file: unescapeValue turns four into two, and this branch turns two into one.
            if (c == '\\' && i + 1 < exec.size() &&
                std::string("\"`$\\").find(exec[i + 1]) != std::string::npos) {
                current += exec[++i];
            } else if (c == '"') {
                inQuotes = false;
            } else if (c == '%') {
                // Skips to the second percent sign, so 100%% reads as 100%, while a field code
                // such as %f fails the expectation. A percent sign at the end makes at() throw,
                // which also fails the test.
                EXPECT_EQ(exec.at(++i), '%') << exec;
                current += '%';
            } else {
                current += c;
            }
            continue;
        }
        // A space ends an argument only when one has begun, so a run of spaces adds no empty
        // arguments.
        if (c == ' ') {
            if (any) {
                arguments.push_back(current);
            }
            current.clear();
            any = false;
        } else if (c == '"') {
            inQuotes = true;
            any = true;
        } else if (c == '%') {
            EXPECT_EQ(exec.at(++i), '%') << exec;
            current += '%';
            any = true;
        } else {
            EXPECT_EQ(std::string("\t\n'\\><~|&;$*?#()`").find(c), std::string::npos)
                << "reserved character outside quotes in " << exec;
            current += c;
            any = true;
        }
    }
    EXPECT_FALSE(inQuotes) << exec;
    if (any) {
        arguments.push_back(current);
    }
    return arguments;
}

// Gives an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison in the caller.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AutostartEntry, AwkwardPathsReadBackAsTheOneProgramArgument) {
    const char* paths[] = {
        "/opt/Ostrel Kelto.app/Contents/MacOS/ostrel-kelto",
        "/home/u/Apps/it's \"quoted\"/kelto",
        "/home/u/100% done/kelto",
        "/home/u/$HOME/`id`/kelto",
        "/home/u/back\\slash\\/kelto",
        "/home/u/Prüfung – 日本語/kelto",
        "/home/u/tab\there/kelto",
        "/home/u/a;b|c&d<e>f~g*h?i#j(k)/kelto",
        "/usr/bin/plain",
    };
    for (const char* path : paths) {
        std::map<std::string, std::string> keys = readEntry(AutostartEntry::entryText("Ostrel Kelto", path));
        EXPECT_EQ(keys["Type"], "Application");
        EXPECT_EQ(unescapeValue(keys["Name"]), "Ostrel Kelto");
        // Comparing with a one-element list also proves that a path with spaces is not split and
        // that nothing is appended after the program.
        EXPECT_EQ(execArguments(unescapeValue(keys["Exec"])), std::vector<std::string>{path}) << keys["Exec"];
    }
    EXPECT_EQ(AutostartEntry::quotedExecArgument("/usr/bin/plain"), "/usr/bin/plain");
}

TEST(AutostartEntry, APathTheEntryCannotHoldIsRefusedWithASentence) {
    for (const char* path :
         {"/home/u/line\nbreak/kelto", "/home/u/cr\rkelto", "relative/kelto", "", "/home/u/\xff\xfe/kelto"}) {
        try {
            AutostartEntry::entryText("Kelto", path);
            // Reached only when nothing was thrown. An exception of an unrelated type is not
            // caught below and fails the test as well.
            ADD_FAILURE() << path;
        } catch (const Error& error) {
            std::string sentence = error.what();
            EXPECT_TRUE(sentence.ends_with(".")) << sentence;
        }
    }
    testing::TempDir home;
    // Constructing the entry with a bad path is allowed; the refusal comes from registerItem, and
    // it must come before a file is left behind.
    AutostartEntry entry(home / "config", "com.example.kelto", "/home/u/line\nbreak/kelto", "Kelto");
    EXPECT_THROW(entry.registerItem(), Error);
    EXPECT_FALSE(std::filesystem::exists(entry.path()));
    EXPECT_EQ(entry.status(), LoginItemStatus::notRegistered);
}

TEST(AutostartEntry, TheEntrysStatesFollowTheFile) {
    testing::TempDir home;
    AutostartEntry entry(home / "config", "com.example.kelto", "/opt/Kelto.app/Contents/MacOS/kelto",
                         "Kelto");
    EXPECT_EQ(entry.path(), home / "config/autostart/com.example.kelto.desktop");
    EXPECT_EQ(entry.status(), LoginItemStatus::notRegistered);

    entry.registerItem();
    EXPECT_EQ(entry.status(), LoginItemStatus::enabled);
    struct stat info {};
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    // The mask drops the file-type bits of st_mode, leaving the permissions: the owner alone may
    // read and write the entry, and enter its folder.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    ASSERT_EQ(::stat((home / "config/autostart").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);

    std::string text = readText(entry.path());
    for (const char* disabled : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
        std::string edited = text;
        // 31 is the length of the searched line with its newline. Each round starts from the
        // registered text, so the two edits are tested separately; if the line were absent,
        // replace would throw.
        edited.replace(edited.find("X-GNOME-Autostart-enabled=true\n"), 31, disabled);
        home.write("config/autostart/com.example.kelto.desktop", edited);
        EXPECT_EQ(entry.status(), LoginItemStatus::requiresApproval) << disabled;
    }

    // The same folder and identifier lead to the same file, which still carries the disabling line
    // from the last round. The result shows that a different program is reported ahead of the
    // disabled state.
    AutostartEntry moved(home / "config", "com.example.kelto", "/elsewhere/Kelto.app/Contents/MacOS/kelto",
                         "Kelto");
    EXPECT_EQ(moved.status(), LoginItemStatus::notFound) << "an entry for another program";

    // Starts out holding a text, so the check after the call passes only if the callback has
    // already run, without an error, by the time unregisterItem returns.
    std::optional<std::string> failure = "not called";
    entry.unregisterItem([&](std::optional<std::string> error) { failure = std::move(error); });
    EXPECT_FALSE(failure);
    EXPECT_EQ(entry.status(), LoginItemStatus::notRegistered);
    entry.unregisterItem([&](std::optional<std::string> error) { failure = std::move(error); });
    EXPECT_FALSE(failure) << "removing what is not there is no failure";
}

TEST(AutostartEntry, NeverWritesThroughALinkAndRevealsTheEntryForItsSettings) {
    testing::TempDir home;
    std::string target = home.write("target.desktop", "[Desktop Entry]\n");
    home.mkdir("config/autostart");
    std::filesystem::create_symlink(target, home / "config/autostart/app.desktop");
    struct Viewer final : FileViewer {
        void reveal(const Url& item) override { revealed.push_back(item.path()); }
        std::vector<std::string> revealed;
    };
    auto viewer = std::make_shared<Viewer>();
    AutostartEntry entry(home / "config", "app", "/opt/app", "App", viewer);
    // A link in the entry's place is reported as notFound although its target exists and is a
    // desktop file.
    EXPECT_EQ(entry.status(), LoginItemStatus::notFound);
    EXPECT_THROW(entry.registerItem(), Error);
    // The throw alone would not show that the target was spared, so its content is compared too.
    EXPECT_EQ(readText(target), "[Desktop Entry]\n");
    entry.openSettings();
    // The path revealed is the entry's own place in the autostart folder, not the target of the
    // link.
    EXPECT_EQ(viewer->revealed, std::vector<std::string>{entry.path()});
}

} // namespace
} // namespace ostrel
