/*
 * Holds a URL in one of two forms, chosen by isFile_: a plain, undecoded-free file path in path_,
 * or any other URL kept verbatim in text_. Escapes exist only in the text form of a file URL:
 * parse removes them and absoluteString puts them back. The path methods work on text alone, never
 * touching the disk, and return a new Url, while a URL that is not a file comes back unchanged or
 * gives an empty result. Each new path goes through the constructor, which keeps it free of
 * trailing slashes.
 */
#include "OstrelPlatform/Url.hpp"

#include "Hex.hpp"

#include <functional>

namespace ostrel {
namespace {

// Stops at one character so that the root survives: "/a//" becomes "/a" and "//" becomes "/".
std::string trimmedTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Calls `each` with every non-empty component of a path, in order.
template <typename Each> void forEachComponent(std::string_view path, Each each) {
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        // The last component has no slash after it; npos + 1 would wrap to 0 and hand back the
        // same text, so the loop would never end.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (!part.empty()) {
            each(part);
        }
    }
}

} // namespace

Url::Url(bool isFile, std::string value) : isFile_(isFile) {
    if (isFile) {
        path_ = trimmedTrailingSlash(std::move(value));
    } else {
        text_ = std::move(value);
    }
}

Url Url::file(std::string path) {
    return Url(true, std::move(path));
}

Url Url::other(std::string text) {
    return Url(false, std::move(text));
}

std::optional<Url> Url::parse(std::string_view text) {
    constexpr std::string_view filePrefix = "file://";
    if (text.substr(0, filePrefix.size()) == filePrefix) {
        std::string_view rest = text.substr(filePrefix.size());
        if (rest.substr(0, 9) == "localhost") {
            rest.remove_prefix(9);
        }
        if (rest.empty() || rest.front() != '/') {
            return std::nullopt;
        }
        auto decoded = percentDecode(rest);
        if (!decoded) {
            return std::nullopt;
        }
        return Url::file(std::move(*decoded));
    }
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    // The text before the colon must look like a scheme: a letter first, then letters, digits,
    // "+", "-" or ".". "a1:x" passes and "1a:x" does not. What follows the colon is not checked.
    for (std::size_t i = 0; i < colon; ++i) {
        char c = text[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool more = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!(letter || (i > 0 && more))) {
            return std::nullopt;
        }
    }
    return Url::other(std::string(text));
}

std::string Url::absoluteString() const {
    if (!isFile_) {
        return text_;
    }
    return "file://" + percentEncodePath(path_);
}

// Resolves "." and ".." by text only, without looking at links, so the result can name another
// file where a component is a symbolic link. The views in parts point into path_, which stays
// unchanged meanwhile.
Url Url::standardized() const {
    if (!isFile_) {
        return *this;
    }
    bool absolute = !path_.empty() && path_.front() == '/';
    std::vector<std::string_view> parts;
    forEachComponent(path_, [&](std::string_view part) {
        if (part == ".") {
            return;
        }
        if (part == "..") {
            // A ".." cancels the name before it, but not another "..". At the root it is dropped,
            // so "/../a" gives "/a"; in a relative path it is kept, so "a/../../b" gives "../b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
            return;
        }
        parts.push_back(part);
    });
    std::string out;
    if (absolute) {
        out.assign(1, '/');
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        out += parts[i];
    }
    if (out.empty()) {
        out.assign(1, absolute ? '/' : '.');
    }
    return Url::file(std::move(out));
}

Url Url::appending(std::string_view component) const {
    if (!isFile_) {
        return *this;
    }
    std::string out = path_;
    if (out.empty() || out.back() != '/') {
        out += '/';
    }
    // Leading slashes are removed so that the component cannot restart at the root: "/b" added to
    // "/a" gives "/a/b". Any ".." in it stays until standardized is called.
    while (!component.empty() && component.front() == '/') {
        component.remove_prefix(1);
    }
    out += component;
    return Url::file(std::move(out));
}

Url Url::appendingPath(std::string_view relative) const {
    return appending(relative);
}

Url Url::deletingLastPathComponent() const {
    if (!isFile_) {
        return *this;
    }
    if (path_ == "/" || path_.empty()) {
        return *this;
    }
    auto slash = path_.rfind('/');
    if (slash == std::string::npos) {
        return Url::file(".");
    }
    // For "/a" the cut below would leave an empty path instead of the root.
    if (slash == 0) {
        return Url::file("/");
    }
    return Url::file(path_.substr(0, slash));
}

std::string Url::lastPathComponent() const {
    if (!isFile_) {
        return {};
    }
    if (path_ == "/") {
        return "/";
    }
    // With trailing slashes already trimmed, the text after the last slash is a real name.
    auto slash = path_.rfind('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::string Url::pathExtension() const {
    std::string last = lastPathComponent();
    auto dot = last.rfind('.');
    // A leading dot marks a hidden name and a final dot has nothing after it, so ".profile" and
    // "a." have no extension, while "a.tar.gz" has "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) {
        return {};
    }
    return last.substr(dot + 1);
}

Url Url::deletingPathExtension() const {
    std::string ext = pathExtension();
    if (ext.empty()) {
        return *this;
    }
    // The extension is the end of path_, so its length plus the dot is cut: "/b.tar.gz" loses 3
    // characters and becomes "/b.tar".
    return Url::file(path_.substr(0, path_.size() - ext.size() - 1));
}

std::vector<std::string> Url::pathComponents() const {
    std::vector<std::string> out;
    if (!isFile_) {
        return out;
    }
    // The root counts as a component of its own, so "/a//b" gives "/", "a" and "b".
    if (!path_.empty() && path_.front() == '/') {
        out.emplace_back("/");
    }
    forEachComponent(path_, [&](std::string_view part) { out.emplace_back(part); });
    return out;
}

std::string percentEncode(std::string_view bytes, std::string_view keptMarks) {
    std::string out;
    out.reserve(bytes.size());
    // Works byte by byte, so a character of several UTF-8 bytes gets one escape for each. Unsigned
    // values keep bytes above 0x7F from turning negative.
    for (unsigned char c : bytes) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          keptMarks.find(static_cast<char>(c)) != std::string_view::npos;
        if (kept) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            platform::appendHexByte(out, c);
        }
    }
    return out;
}

// "%", "?" and "#" are not among the kept marks, so a name holding them survives a round trip
// through percentDecode.
std::string percentEncodePath(std::string_view path) {
    // Unreserved characters, sub-delimiters, ":", "@" and "/".
    return percentEncode(path, "-._~!$&'()*+,;=:@/");
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be present, so a text ending in "%" or "%4" is refused before anything
        // past its end is read.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        int high = platform::hexDigitValue(text[i + 1]);
        int low = platform::hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits so that decoded output is not decoded again: "%2541" gives "%41",
        // not "A".
        i += 2;
    }
    return out;
}

// Flipping the lowest bit for files separates a file path from another URL with the same text.
std::size_t UrlHash::operator()(const Url& url) const noexcept {
    return std::hash<std::string>{}(url.isFile() ? url.path() : url.absoluteString()) ^
           (url.isFile() ? 1U : 0U);
}

} // namespace ostrel
