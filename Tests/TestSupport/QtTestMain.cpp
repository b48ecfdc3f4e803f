// The main of every Qt test executable: the offscreen platform with one large screen, a fixed
// locale and time zone, and the application's look, before any test runs. Listing the tests at
// build time goes through here too, so it never needs a display.
#include "OstrelUI/ApplicationLook.hpp"
#include "OstrelUI/Symbols.hpp"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

int main(int argc, char** argv) {
    QTemporaryDir config;
    std::string path = config.filePath(QStringLiteral("screens.json")).toStdString();
    {
        std::ofstream out(path);
        out << R"({"screens": [{"name": "Test", "x": 0, "y": 0, "width": 1920, "height": 1200,)"
            << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    }
    // Nothing a view test runs may reach the real home, configuration or Trash.
    std::string home = config.filePath(QStringLiteral("home")).toStdString();
    for (const char* folder : {"", "/.config", "/.local/share", "/.cache", "/runtime"}) {
        QDir().mkpath(QString::fromStdString(home + folder));
    }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
    ::chmod((home + "/runtime").c_str(), 0700);
    std::string platform = "offscreen:configfile=" + path;
    ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_NUMERIC");
    ::unsetenv("LC_TIME");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    ostrel::installApplicationLook(app);
    ::testing::InitGoogleTest(&argc, argv);
    // Each test sees only the unknown symbols it asked for itself, whatever ran before it.
    struct ForgetSymbols final : ::testing::EmptyTestEventListener {
        void OnTestStart(const ::testing::TestInfo&) override { ostrel::forgetUnknownSymbolRequests(); }
    };
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetSymbols);
    return RUN_ALL_TESTS();
}
