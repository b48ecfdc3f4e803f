#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ostrel {

/// One stored preference. Booleans, numbers and texts stay apart: a Boolean is never read as a
/// number or a text, nor the other way round. A value of any other JSON shape found in the file
/// (a list, an object, null) is kept as `other` with its JSON text, so that it reads as present
/// but as none of the three types and is written back unchanged.
class DefaultsValue {
public:
    enum class Kind { boolean, integer, real, string, other };

    DefaultsValue(bool value) : value_(value) {}
    DefaultsValue(int value) : value_(static_cast<std::int64_t>(value)) {}
    DefaultsValue(std::int64_t value) : value_(value) {}
    DefaultsValue(double value) : value_(value) {}
    DefaultsValue(std::string value) : value_(std::move(value)) {}
    DefaultsValue(const char* value) : value_(std::string(value)) {}
    /// A value of another JSON shape, given as its JSON text.
    static DefaultsValue otherJson(std::string json);

    Kind kind() const;
    std::optional<bool> asBool() const;
    /// An integer or a real number.
    std::optional<double> asNumber() const;
    /// An integer, or a real number without a fraction within the 64-bit range.
    std::optional<std::int64_t> asInteger() const;
    std::optional<std::string> asString() const;
    /// The JSON text of an `other` value.
    std::optional<std::string> otherJsonText() const;

    friend bool operator==(const DefaultsValue&, const DefaultsValue&) = default;

private:
    struct Other {
        std::string json;
        friend bool operator==(const Other&, const Other&) = default;
    };
    explicit DefaultsValue(Other other) : value_(std::move(other)) {}
    std::variant<bool, std::int64_t, double, std::string, Other> value_;
};

/// The user's preferences of one application: a JSON object in the file "<identifier>.json" of
/// the user's configuration folder, read once when the store opens and written again, whole and
/// atomically, after each change. Registered defaults answer for keys that hold no stored value
/// and are never written. Every change emits `changed(key)`.
///
/// Reads and writes may come from any thread; the signal is emitted on the calling thread.
class UserDefaults final : public QObject {
    Q_OBJECT
public:
    /// Opens the store of `identifier` in `folder` (created, private to the user, on the first
    /// write). The identifier becomes the file name with every byte outside letters, digits, ".",
    /// "-" and "_" percent-encoded, so it always names one file directly inside the folder.
    UserDefaults(std::string folder, std::string identifier, QObject* parent = nullptr);
    ~UserDefaults() override;

    /// The user's configuration folder: `$XDG_CONFIG_HOME` when it is an absolute path, else
    /// ".config" in the home folder; nothing without a home folder.
    static std::optional<std::string> configurationFolder();
    /// The process's store. Unless one was installed with `setStandard`, it is created on first
    /// use in the configuration folder for the running application's identifier (`AppFacts`).
    static UserDefaults& standard();
    /// Installs the process's store (the application at launch, tests with their own folder).
    static void setStandard(std::shared_ptr<UserDefaults> defaults);

    const std::string& filePath() const { return filePath_; }
    /// The sentence that tells why the file could not be read when the store opened; its content
    /// is then set aside as "<file>.damaged" (or "<file>.damaged-2" and so on, beside an earlier
    /// one) by the first write, never overwritten.
    const std::optional<std::string>& loadError() const { return loadError_; }
    /// The sentence of the last failed write; the changed value is still held in memory.
    std::optional<std::string> lastWriteError() const;

    /// The stored value, else the registered default, else nothing.
    std::optional<DefaultsValue> value(std::string_view key) const;
    /// The stored value only.
    std::optional<DefaultsValue> storedValue(std::string_view key) const;
    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<double> numberValue(std::string_view key) const;
    std::optional<std::int64_t> integerValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;

    /// Stores a value and writes the file. A real number that is not finite cannot be stored and
    /// is refused (false); a failed write also gives false.
    bool set(std::string_view key, DefaultsValue value);
    /// Removes the stored value (a registered default shows through again).
    bool remove(std::string_view key);
    /// Adds registered defaults; a key registered again takes the new value. Nothing is written.
    void registerDefaults(const std::map<std::string, DefaultsValue>& defaults);

signals:
    void changed(const QString& key);

private:
    bool writeLocked();

    std::string folder_;
    std::string filePath_;
    std::string fileName_;
    std::optional<std::string> loadError_;
    bool setAsideDamaged_ = false;

    mutable std::mutex mutex_;
    std::map<std::string, DefaultsValue, std::less<>> stored_;
    std::map<std::string, DefaultsValue, std::less<>> registered_;
    std::optional<std::string> lastWriteError_;
};

} // namespace ostrel
