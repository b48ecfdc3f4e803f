#include "OstrelDesktop/UserDefaults.hpp"

#include "OstrelDesktop/AppFacts.hpp"
#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/FileStore.hpp"
#include "OstrelPlatform/Folders.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/Url.hpp"
#include "OstrelPlatform/UserAccount.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace ostrel {
namespace {

// Preferences are small; a file far larger than this is not ours.
constexpr std::size_t maxDefaultsBytes = 8u * 1024 * 1024;

std::mutex& standardMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<UserDefaults>& standardStore() {
    static std::shared_ptr<UserDefaults> store;
    return store;
}

std::optional<DefaultsValue> fromJson(const nlohmann::json& json) {
    switch (json.type()) {
    case nlohmann::json::value_t::boolean:
        return DefaultsValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return DefaultsValue(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
        auto value = json.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return DefaultsValue(static_cast<std::int64_t>(value));
        }
        return DefaultsValue(static_cast<double>(value));
    }
    case nlohmann::json::value_t::number_float:
        return DefaultsValue(json.get<double>());
    case nlohmann::json::value_t::string:
        return DefaultsValue(json.get<std::string>());
    case nlohmann::json::value_t::discarded:
        return std::nullopt;
    default:
        return DefaultsValue::otherJson(json.dump());
    }
}

nlohmann::json toJson(const DefaultsValue& value) {
    switch (value.kind()) {
    case DefaultsValue::Kind::boolean:
        return *value.asBool();
    case DefaultsValue::Kind::integer:
        return *value.asInteger();
    case DefaultsValue::Kind::real:
        return *value.asNumber();
    case DefaultsValue::Kind::string:
        return *value.asString();
    case DefaultsValue::Kind::other:
        return nlohmann::json::parse(*value.otherJsonText(), nullptr, false);
    }
    return nullptr;
}

std::string fileNameFor(const std::string& identifier) {
    return percentEncode(identifier.empty() ? std::string("ostrel") : identifier, ".-_") + ".json";
}

} // namespace

DefaultsValue DefaultsValue::otherJson(std::string json) {
    return DefaultsValue(Other{std::move(json)});
}

DefaultsValue::Kind DefaultsValue::kind() const {
    return static_cast<Kind>(value_.index());
}

std::optional<bool> DefaultsValue::asBool() const {
    const bool* value = std::get_if<bool>(&value_);
    return value ? std::optional<bool>(*value) : std::nullopt;
}

std::optional<double> DefaultsValue::asNumber() const {
    if (const auto* integer = std::get_if<std::int64_t>(&value_)) {
        return static_cast<double>(*integer);
    }
    if (const auto* real = std::get_if<double>(&value_)) {
        return *real;
    }
    return std::nullopt;
}

std::optional<std::int64_t> DefaultsValue::asInteger() const {
    if (const auto* integer = std::get_if<std::int64_t>(&value_)) {
        return *integer;
    }
    if (const auto* real = std::get_if<double>(&value_)) {
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (std::isfinite(*real) && std::trunc(*real) == *real && *real >= -9223372036854775808.0 &&
            *real < 9223372036854775808.0) {
            return static_cast<std::int64_t>(*real);
        }
    }
    return std::nullopt;
}

std::optional<std::string> DefaultsValue::asString() const {
    const std::string* value = std::get_if<std::string>(&value_);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::optional<std::string> DefaultsValue::otherJsonText() const {
    const Other* value = std::get_if<Other>(&value_);
    return value ? std::optional<std::string>(value->json) : std::nullopt;
}

UserDefaults::UserDefaults(std::string folder, std::string identifier, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') {
        folder_.pop_back();
    }
    fileName_ = fileNameFor(identifier);
    filePath_ = folder_ + "/" + fileName_;

    platform::FileContents contents;
    try {
        contents = platform::readFileBounded(*platform::SystemCalls::system(), Url::file(filePath_),
                                             maxDefaultsBytes);
    } catch (const platform::FileStoreError& error) {
        if (error.step() != platform::FileStep::missing) {
            loadError_ = "Your preferences could not be read. " + std::string(error.what());
        }
        return;
    } catch (const Error& error) {
        loadError_ = "Your preferences could not be read. " + std::string(error.what());
        return;
    }
    nlohmann::json document = nlohmann::json::parse(contents.data, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        loadError_ = "Your preferences file is damaged. The defaults are used, and the damaged file is kept "
                     "beside the new one.";
        return;
    }
    for (const auto& [key, json] : document.items()) {
        if (std::optional<DefaultsValue> value = fromJson(json)) {
            stored_.insert_or_assign(key, std::move(*value));
        }
    }
}

UserDefaults::~UserDefaults() = default;

std::optional<std::string> UserDefaults::configurationFolder() {
    const char* configured = std::getenv("XDG_CONFIG_HOME");
    if (configured != nullptr && configured[0] == '/') {
        return std::string(configured);
    }
    std::optional<std::string> home = platform::userHomeFolder();
    if (!home) {
        return std::nullopt;
    }
    return Url::file(*home).appending(".config").path();
}

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(standardMutex());
    std::shared_ptr<UserDefaults>& store = standardStore();
    if (!store) {
        // Without a home folder nothing can be kept; the store then lives in memory only, as its
        // writes fail into a folder that cannot be made.
        std::string folder = configurationFolder().value_or("/nonexistent/.config");
        store = std::make_shared<UserDefaults>(folder, AppFacts::main().appIdentifier());
    }
    return *store;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    std::lock_guard lock(standardMutex());
    // The earlier store stays alive: callers may still hold references to it.
    static std::vector<std::shared_ptr<UserDefaults>> retired;
    if (standardStore()) {
        retired.push_back(std::move(standardStore()));
    }
    standardStore() = std::move(defaults);
}

std::optional<std::string> UserDefaults::lastWriteError() const {
    std::lock_guard lock(mutex_);
    return lastWriteError_;
}

std::optional<DefaultsValue> UserDefaults::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (auto found = stored_.find(key); found != stored_.end()) {
        return found->second;
    }
    if (auto found = registered_.find(key); found != registered_.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::optional<DefaultsValue> UserDefaults::storedValue(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (auto found = stored_.find(key); found != stored_.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
    std::optional<DefaultsValue> found = value(key);
    return found ? found->asBool() : std::nullopt;
}

std::optional<double> UserDefaults::numberValue(std::string_view key) const {
    std::optional<DefaultsValue> found = value(key);
    return found ? found->asNumber() : std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integerValue(std::string_view key) const {
    std::optional<DefaultsValue> found = value(key);
    return found ? found->asInteger() : std::nullopt;
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const {
    std::optional<DefaultsValue> found = value(key);
    return found ? found->asString() : std::nullopt;
}

bool UserDefaults::set(std::string_view key, DefaultsValue value) {
    if (value.kind() == DefaultsValue::Kind::real && !std::isfinite(*value.asNumber())) {
        return false;
    }
    if (value.kind() == DefaultsValue::Kind::other &&
        nlohmann::json::parse(*value.otherJsonText(), nullptr, false).is_discarded()) {
        return false;
    }
    bool written = false;
    {
        std::lock_guard lock(mutex_);
        stored_.insert_or_assign(std::string(key), std::move(value));
        written = writeLocked();
    }
    emit changed(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    return written;
}

bool UserDefaults::remove(std::string_view key) {
    bool written = true;
    {
        std::lock_guard lock(mutex_);
        auto found = stored_.find(key);
        if (found == stored_.end()) {
            return true;
        }
        stored_.erase(found);
        written = writeLocked();
    }
    emit changed(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    return written;
}

void UserDefaults::registerDefaults(const std::map<std::string, DefaultsValue>& defaults) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : defaults) {
            registered_.insert_or_assign(key, value);
        }
    }
    for (const auto& entry : defaults) {
        emit changed(QString::fromStdString(entry.first));
    }
}

bool UserDefaults::writeLocked() {
    const platform::SystemCalls& calls = *platform::SystemCalls::system();
    // Keys are kept sorted, so the file reads the same for the same preferences.
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto& [key, value] : stored_) {
        document[key] = toJson(value);
    }
    std::string text;
    try {
        text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    } catch (const std::exception&) {
        lastWriteError_ = "Your preferences could not be saved.";
        return false;
    }
    platform::Descriptor folder;
    int code = platform::createPrivateFolders(calls, Url::file(folder_), &folder, 0700,
                                              platform::ExistingLinks::follow);
    if (code != 0) {
        lastWriteError_ = "Your preferences could not be saved. " + describeErrno(code);
        return false;
    }
    if (loadError_ && !setAsideDamaged_) {
        // A file that could not be read is kept for the user, never replaced in place, and never
        // over a copy set aside earlier.
        int moved = EEXIST;
        for (int attempt = 1; attempt <= 100 && moved == EEXIST; ++attempt) {
            std::string aside =
                fileName_ + ".damaged" + (attempt == 1 ? std::string() : "-" + std::to_string(attempt));
            moved = calls.renameat2(folder.get(), fileName_.c_str(), folder.get(), aside.c_str(),
                                    RENAME_NOREPLACE);
        }
        if (moved != 0 && moved != ENOENT) {
            lastWriteError_ = "Your preferences could not be saved. " + describeErrno(moved);
            return false;
        }
        setAsideDamaged_ = true;
    }
    try {
        platform::writeFileAtomically(calls, folder.get(), fileName_, text, 0600);
    } catch (const Error& error) {
        lastWriteError_ = "Your preferences could not be saved. " + std::string(error.what());
        return false;
    }
    lastWriteError_.reset();
    return true;
}

} // namespace ostrel
