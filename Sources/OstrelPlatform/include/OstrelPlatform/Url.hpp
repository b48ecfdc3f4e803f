#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

/// A location: either a file URL whose path is a byte string (names need not be UTF-8), or a URL of
/// another scheme, kept as its text. File paths are kept exactly as given; `standardized()` makes
/// them lexically normal. Path order and containment compare bytes.
class Url {
public:
    Url() = default;

    /// A file URL for a path (bytes, usually absolute).
    static Url file(std::string path);
    /// A URL of another scheme, kept as its text ("https://example.com").
    static Url other(std::string text);
    /// Reads a URL text: "file://" (optionally with the host "localhost") followed by a
    /// percent-encoded path gives a file URL; "scheme:…" gives another URL; anything else nothing.
    static std::optional<Url> parse(std::string_view text);

    bool isFile() const { return isFile_; }
    /// The file path bytes (a trailing "/" other than the root's removed); empty for other URLs.
    const std::string& path() const { return path_; }
    /// "file://" followed by the percent-encoded path, or the text of another URL.
    std::string absoluteString() const;

    /// Collapses repeated slashes, drops "." components and resolves ".." lexically.
    Url standardized() const;
    /// The path with one component appended.
    Url appending(std::string_view component) const;
    /// The path with a relative path of several components appended.
    Url appendingPath(std::string_view relative) const;
    Url deletingLastPathComponent() const;
    /// The last component; "/" for the root; empty for other URLs.
    std::string lastPathComponent() const;
    /// The text after the last "." of the last component, empty when there is none or the
    /// component begins with its only ".".
    std::string pathExtension() const;
    Url deletingPathExtension() const;
    std::vector<std::string> pathComponents() const;

    friend bool operator==(const Url&, const Url&) = default;
    friend auto operator<=>(const Url&, const Url&) = default;

private:
    Url(bool isFile, std::string value);

    bool isFile_ = false;
    std::string path_; // file URLs
    std::string text_; // other URLs
};

/// Percent-encodes bytes: ASCII letters and digits and the bytes of `keptMarks` stay as they are,
/// every other byte becomes "%XX" (upper-case hexadecimal digits).
std::string percentEncode(std::string_view bytes, std::string_view keptMarks);
/// Percent-encodes path bytes for a file URL text (unreserved characters, sub-delimiters, ":",
/// "@" and "/" stay as they are).
std::string percentEncodePath(std::string_view path);
/// Decodes "%XX" sequences; nothing for a malformed sequence.
std::optional<std::string> percentDecode(std::string_view text);

struct UrlHash {
    std::size_t operator()(const Url& url) const noexcept;
};

} // namespace ostrel
