/*
 * Finds the bundle around the running executable, reads its Info.plist and answers lookups from
 * the keys. A failed read still yields an object, with no keys and the reason in its load error,
 * so lookups fall back to their defaults. The shared instance is built on first use or replaced
 * through setMain, both under one mutex.
 */
#include "OstrelDesktop/AppFacts.hpp"

#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/FileStore.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/UserAccount.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace ostrel {
namespace {

// An information property list is a few kilobytes; anything far larger is not one.
constexpr std::size_t maxInfoPlistBytes = 4u * 1024 * 1024;

// The mutex and the facts are function-local statics, created on first use, so they are ready even
// for a caller that runs during static initialisation.
std::mutex& mainMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<AppFacts>& mainFacts() {
    static std::unique_ptr<AppFacts> facts;
    return facts;
}

} // namespace

AppFacts::AppFacts(platform::PropertyDictionary info, std::optional<Url> bundle)
    : info_(std::move(info)), bundle_(std::move(bundle)) {}

AppFacts AppFacts::readBundle(const Url& bundle) {
    AppFacts facts({}, bundle);
    Url file = bundle.appending("Contents").appending("Info.plist");
    try {
        platform::FileContents contents =
            platform::readFileBounded(*platform::SystemCalls::system(), file, maxInfoPlistBytes);
        std::optional<platform::PropertyList> list = platform::PropertyList::parse(contents.data);
        // The root must be a dictionary: a list that parses but has an array or a string at its
        // root is reported as damaged too.
        if (!list || list->asDictionary() == nullptr) {
            facts.loadError_ = "The application’s information property list is damaged.";
            return facts;
        }
        facts.info_ = *list->asDictionary();
    } catch (const Error& error) {
        facts.loadError_ =
            "The application’s information property list cannot be read. " + std::string(error.what());
    }
    return facts;
}

// Works on the path alone: /Applications/X.app/Contents/MacOS/x gives /Applications/X.app, while
// /usr/bin/x gives nothing. The bundle folder's own suffix is not checked.
std::optional<Url> AppFacts::bundleOfExecutable(const Url& executable) {
    if (!executable.isFile()) {
        return std::nullopt;
    }
    Url program = executable.standardized();
    Url macos = program.deletingLastPathComponent();
    Url contents = macos.deletingLastPathComponent();
    if (macos.lastPathComponent() != "MacOS" || contents.lastPathComponent() != "Contents") {
        return std::nullopt;
    }
    Url bundle = contents.deletingLastPathComponent();
    // A program at /Contents/MacOS/x would make the root folder the bundle, so it counts as
    // unbundled.
    if (bundle.path() == "/" || bundle.path().empty()) {
        return std::nullopt;
    }
    return bundle;
}

const AppFacts& AppFacts::main() {
    std::lock_guard lock(mainMutex());
    std::unique_ptr<AppFacts>& facts = mainFacts();
    if (!facts) {
        // Without a known executable or a bundle around it, default facts are stored, so the
        // search is not repeated on the next call.
        std::optional<std::string> executable = platform::runningExecutable();
        std::optional<Url> bundle = executable ? bundleOfExecutable(Url::file(*executable)) : std::nullopt;
        facts = std::make_unique<AppFacts>(bundle ? readBundle(*bundle) : AppFacts());
    }
    return *facts;
}

void AppFacts::setMain(AppFacts facts) {
    std::lock_guard lock(mainMutex());
    // The earlier facts stay alive: callers may still hold references to them.
    static std::vector<std::unique_ptr<AppFacts>> retired;
    if (mainFacts()) {
        retired.push_back(std::move(mainFacts()));
    }
    mainFacts() = std::make_unique<AppFacts>(std::move(facts));
}

// A key whose value is not a string counts as absent.
std::optional<std::string> AppFacts::string(std::string_view key) const {
    const platform::PropertyList* value = info_.find(key);
    if (value == nullptr || value->asString() == nullptr) {
        return std::nullopt;
    }
    return *value->asString();
}

bool AppFacts::hasKeyWithPrefix(std::string_view prefix) const {
    for (std::size_t index = 0; index < info_.size(); ++index) {
        if (info_.keyAt(index).starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

std::string AppFacts::appIdentifier() const {
    std::optional<std::string> identifier = bundleIdentifier();
    // An empty identifier falls back just like a missing one, whereas displayName falls back only
    // when a key is absent.
    return identifier && !identifier->empty() ? *identifier : std::string("ostrel");
}

std::string AppFacts::displayName() const {
    if (std::optional<std::string> name = string(displayNameKey)) {
        return *name;
    }
    return string(nameKey).value_or("Ostrel");
}

} // namespace ostrel
