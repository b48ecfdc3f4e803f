/*
 * Checks UserDefaults, a store of typed values kept in one JSON file for each identifier, on
 * temporary folders. Tests mostly change a store and then open a second one on the same file,
 * which shows what was really written and what lived only in memory. Lookups take a stored value
 * first and a registered default after it. Other tests put a damaged file or a symbolic link in
 * the store's place and check that it is set aside or the write refused, so that nothing already
 * there is lost.
 */
#include "OstrelDesktop/UserDefaults.hpp"
#include "TestSupport/TempDir.hpp"

#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace ostrel {
namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(UserDefaults, TypesStayApartAcrossAReopen) {
    testing::TempDir home;
    std::string folder = home / "config";
    {
        // This store is closed before the next one opens, so the values checked below have come
        // through the file.
        UserDefaults defaults(folder, "com.example.app");
        EXPECT_TRUE(defaults.set("flag", false));
        // This is 2^53 + 1, the first whole number a double cannot hold; read by way of a double
        // it would come back as 9007199254740992.
        EXPECT_TRUE(defaults.set("count", std::int64_t{9007199254740993}));
        EXPECT_TRUE(defaults.set("ratio", 1.0));
        // In overload resolution a literal converts to bool more readily than to std::string, so
        // this shows that it arrives as text.
        EXPECT_TRUE(defaults.set("name", "dark"));
        EXPECT_TRUE(defaults.set("yes", "true"));
    }
    UserDefaults reopened(folder, "com.example.app");
    EXPECT_FALSE(reopened.loadError());
    // The result is an optional, so this passes only for a stored false and not for a missing key.
    EXPECT_EQ(reopened.boolValue("flag"), false);
    EXPECT_EQ(reopened.value("count")->kind(), DefaultsValue::Kind::integer);
    EXPECT_EQ(reopened.integerValue("count"), 9007199254740993);
    EXPECT_EQ(reopened.value("ratio")->kind(), DefaultsValue::Kind::real);
    // A real still answers as an integer when its value is whole, though its kind stays real.
    EXPECT_EQ(reopened.integerValue("ratio"), 1);
    EXPECT_EQ(reopened.stringValue("name"), "dark");
    // A text is never a Boolean, and a Boolean never a number or a text.
    EXPECT_FALSE(reopened.boolValue("yes"));
    EXPECT_FALSE(reopened.numberValue("flag"));
    EXPECT_FALSE(reopened.stringValue("flag"));
    EXPECT_FALSE(reopened.value("missing"));

    struct stat info {};
    ASSERT_EQ(::stat(reopened.filePath().c_str(), &info), 0);
    // The file is readable and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    EXPECT_EQ(reopened.filePath(), folder + "/com.example.app.json");
}

TEST(UserDefaults, RegisteredDefaultsAnswerOnlyForKeysWithoutAStoredValue) {
    testing::TempDir home;
    UserDefaults defaults(home.path(), "app");
    defaults.registerDefaults({{"appearance", "dark"}});
    EXPECT_EQ(defaults.stringValue("appearance"), "dark");
    // Unlike stringValue(), storedValue() does not fall back on registered defaults.
    EXPECT_FALSE(defaults.storedValue("appearance"));
    EXPECT_FALSE(std::filesystem::exists(defaults.filePath())) << "registrations are never written";

    defaults.set("appearance", "light");
    EXPECT_EQ(defaults.stringValue("appearance"), "light");
    defaults.remove("appearance");
    EXPECT_EQ(defaults.stringValue("appearance"), "dark");

    UserDefaults reopened(home.path(), "app");
    // Registered defaults belong to the object, so a new store knows neither them nor the removed
    // value.
    EXPECT_FALSE(reopened.value("appearance"));
}

TEST(UserDefaults, EveryChangeIsSignalledWithItsKey) {
    testing::TempDir home;
    UserDefaults defaults(home.path(), "app");
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    defaults.set("a", true);
    defaults.remove("a");
    defaults.remove("a"); // nothing stored: no change
    defaults.registerDefaults({{"b", 1}});
    // The set, the first remove and the registration: registering counts too, since it changes
    // what a lookup of "b" gives.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), "a");
    EXPECT_EQ(spy.at(1).at(0).toString(), "a");
    EXPECT_EQ(spy.at(2).at(0).toString(), "b");
}

TEST(UserDefaults, ValuesOfOtherShapesReadAsPresentButNoneOfTheTypesAndSurviveAWrite) {
    testing::TempDir home;
    home.write("app.json", R"({"list": [1, 2], "nothing": null, "flag": true})");
    UserDefaults defaults(home.path(), "app");
    ASSERT_TRUE(defaults.value("list"));
    EXPECT_EQ(defaults.value("list")->kind(), DefaultsValue::Kind::other);
    EXPECT_FALSE(defaults.boolValue("list"));
    // A stored null is present, which sets it apart from a missing key.
    EXPECT_TRUE(defaults.value("nothing"));
    // Forces the file to be written again, so the list must be carried over by a store that has no
    // type for it.
    defaults.set("flag", false);

    UserDefaults reopened(home.path(), "app");
    // The value is kept but its spacing is not: "[1, 2]" comes back in compact form.
    EXPECT_EQ(reopened.value("list")->otherJsonText(), "[1,2]");
    EXPECT_EQ(reopened.boolValue("flag"), false);
}

TEST(UserDefaults, ADamagedFileIsSetAsideNotOverwritten) {
    testing::TempDir home;
    home.write("app.json", "{ not json");
    UserDefaults defaults(home.path(), "app");
    ASSERT_TRUE(defaults.loadError());
    EXPECT_FALSE(defaults.value("anything"));
    EXPECT_TRUE(defaults.set("flag", true));
    EXPECT_EQ(readText(home / "app.json.damaged"), "{ not json");
    EXPECT_EQ(UserDefaults(home.path(), "app").boolValue("flag"), true);

    // Valid JSON, but not an object at the top, so it is treated as damaged too.
    home.write("app.json", "[]");
    UserDefaults again(home.path(), "app");
    ASSERT_TRUE(again.loadError());
    EXPECT_TRUE(again.set("flag", false));
    EXPECT_EQ(readText(home / "app.json.damaged"), "{ not json") << "an earlier copy is kept";
    EXPECT_EQ(readText(home / "app.json.damaged-2"), "[]");
}

TEST(UserDefaults, RefusesWhatCannotBeKeptAndNeverWritesThroughALink) {
    testing::TempDir home;
    UserDefaults defaults(home.path(), "app");
    EXPECT_FALSE(defaults.set("nan", std::nan("")));
    // JSON has no NaN, so the value is refused outright and not even held in memory, unlike the
    // failed write further down.
    EXPECT_FALSE(defaults.value("nan"));

    // A link found when the store opens is set aside; one put in place later is refused.
    std::string target = home.write("elsewhere.json", "{}");
    std::filesystem::create_symlink(target, home / "linked.json");
    UserDefaults linked(home.path(), "linked");
    EXPECT_TRUE(linked.loadError());
    EXPECT_TRUE(linked.set("flag", true));
    // The link itself was renamed, and a regular file took its place.
    EXPECT_TRUE(std::filesystem::is_symlink(home / "linked.json.damaged"));
    EXPECT_FALSE(std::filesystem::is_symlink(home / "linked.json"));

    UserDefaults later(home.path(), "later");
    // The store opened before the link existed, so only the write can notice it.
    std::filesystem::create_symlink(target, home / "later.json");
    EXPECT_FALSE(later.set("flag", true));
    EXPECT_TRUE(later.lastWriteError());
    EXPECT_EQ(later.boolValue("flag"), true) << "the value is still held for this run";
    EXPECT_EQ(readText(target), "{}");
}

TEST(UserDefaults, AnIdentifierAlwaysNamesOneFileInsideTheFolder) {
    testing::TempDir home;
    UserDefaults defaults(home / "config", "../evil/x");
    // Each slash becomes %2F, so the identifier stays a single file name and its leading dots
    // cannot lead out of the folder.
    EXPECT_EQ(defaults.filePath(), home / "config/..%2Fevil%2Fx.json");
    EXPECT_TRUE(defaults.set("k", 1));
    EXPECT_TRUE(std::filesystem::exists(defaults.filePath()));
}

TEST(UserDefaults, ConfigurationFolderFollowsXdgConfigHomeOnlyWhenAbsolute) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
    std::string restore = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/some-config", 1);
    EXPECT_EQ(UserDefaults::configurationFolder(), "/tmp/some-config");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    ASSERT_TRUE(UserDefaults::configurationFolder());
    // A relative path is ignored and the usual .config folder is used instead.
    EXPECT_TRUE(UserDefaults::configurationFolder()->ends_with("/.config"));
    // The environment belongs to the whole process, so later tests would see the change. A
    // variable that was unset is removed again and not left empty.
    if (saved) {
        ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

} // namespace
} // namespace ostrel
