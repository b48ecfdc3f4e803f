/*
 * Measures property lists without building them, so that nesting and expanded size are known
 * before a recursive parser sees the bytes. The XML scan makes one pass with a stack of open
 * element names and a running count of suspicious openings, and it errs towards counting too much.
 * The binary scan checks the trailer first, since every later offset depends on it, and then walks
 * the objects from the root with an explicit stack instead of recursion. Both give up with false
 * at the first violation.
 */
#include "PropertyListScan.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel::platform::detail {

namespace {

// Counts in the half-open range from "from" up to, but without, "to".
std::size_t countOpenings(std::string_view bytes, std::size_t from, std::size_t to) {
    return static_cast<std::size_t>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(to), '<'));
}

bool isNameEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// Cuts a tag at its first blank, slash or closing bracket, so the inside of an opening tag with
// attributes compares equal to the name in its closing tag.
std::string_view elementName(std::string_view tag) {
    std::size_t end = 0;
    while (end < tag.size() && !isNameEnd(tag[end])) {
        ++end;
    }
    return tag.substr(0, end);
}

} // namespace

bool xmlNestingWithin(std::string_view bytes, std::size_t maxDepth, std::size_t maxHidden) {
    if (bytes.find('\0') != std::string_view::npos) {
        return false; // no XML document holds a zero byte, and the library aborts on one in a text
    }
    // The names are views into the input, so the stack copies no text.
    std::vector<std::string_view> open;
    std::size_t hidden = 0;
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while ((i = bytes.find('<', i)) != std::string_view::npos) {
        std::string_view rest = bytes.substr(i);
        // Jumps behind a construct whose end is a fixed text. The count starts after the
        // construct's own "<", so an ordinary comment adds nothing. A missing end makes the
        // document refused.
        auto skipTo = [&](std::string_view closing, std::size_t from) {
            std::size_t end = bytes.find(closing, from);
            if (end == std::string_view::npos) {
                return false;
            }
            hidden += countOpenings(bytes, i + 1, end);
            i = end + closing.size();
            return true;
        };
        if (rest.starts_with("<!--")) {
            // The search starts behind the opening mark, so in "<!-->" the dashes of the opening
            // cannot serve as the closing ones as well.
            if (!skipTo("-->", i + 4)) {
                return false;
            }
        } else if (rest.starts_with("<![CDATA[")) {
            if (!skipTo("]]>", i + 9)) {
                return false;
            }
        } else if (rest.starts_with("<?")) {
            if (!skipTo("?>", i + 2)) {
                return false;
            }
        } else if (rest.starts_with("<!")) {
            // Comments and character data also begin with "<!" and were handled above, so what is
            // left is a declaration such as a document type. A "[" before the first ">" stands for
            // an internal subset.
            std::size_t end = bytes.find('>', i + 2);
            if (end == std::string_view::npos ||
                bytes.substr(i, end - i).find('[') != std::string_view::npos) {
                return false;
            }
            hidden += countOpenings(bytes, i + 1, end);
            i = end + 1;
        } else {
            // An element tag; quoted attribute values may hold ">".
            std::size_t j = i + 1;
            // Holds the quote character that is open, or zero outside quotes; the other kind of
            // quote does not close it.
            char quote = 0;
            bool quoted = false;
            for (; j < n; ++j) {
                char c = bytes[j];
                if (quote != 0) {
                    if (c == quote) {
                        quote = 0;
                    } else if (c == '<') {
                        ++hidden;
                    }
                } else if (c == '"' || c == '\'') {
                    quote = c;
                    quoted = true;
                } else if (c == '>') {
                    break;
                } else if (c == '<') {
                    ++hidden;
                }
            }
            // The input ended inside a tag.
            if (j >= n) {
                return false;
            }
            std::string_view tag = bytes.substr(i + 1, j - i - 1);
            if (tag.starts_with('/')) {
                // A closing tag with another name leaves the stack alone, so mismatched tags can
                // only make the measured depth larger.
                if (!open.empty() && open.back() == elementName(tag.substr(1))) {
                    open.pop_back();
                }
            } else if (quoted || !tag.ends_with('/')) {
                // "<true/>" adds no level. A tag with a quoted value, such as <a b="c"/>, is
                // counted as open despite its slash, in case another parser ends the quotes
                // elsewhere.
                open.push_back(elementName(tag));
            }
            i = j + 1;
        }
        // Real nesting has its own bound, and unused depth is left to the hidden openings: with
        // bounds of 34 and 4096, ten open elements leave room for 4120 of them.
        if (open.size() > maxDepth || open.size() + hidden > maxDepth + maxHidden) {
            return false;
        }
    }
    return true;
}

namespace {

// The caller has to make sure that the range lies inside the bytes and that the width is at most
// 8. The bytes 01 02 give 258.
std::uint64_t readBigEndian(std::string_view bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + k]);
    }
    return value;
}

constexpr std::size_t trailerSize = 32;
constexpr std::size_t headerSize = 8;

// The numbers from the trailer. They may be used for reading only after binaryStructureWithin has
// checked them against the size of the input.
struct BinaryLayout {
    std::string_view bytes;
    std::size_t offsetSize = 0;
    std::size_t refSize = 0;
    std::uint64_t objectCount = 0;
    std::uint64_t tableOffset = 0;

    // Needs an object below objectCount, which keeps the read inside the offset table.
    std::uint64_t objectOffset(std::uint64_t object) const {
        return readBigEndian(bytes, static_cast<std::size_t>(tableOffset + object * offsetSize), offsetSize);
    }
};

// The references of one object: where they start and how many there are (0 for a scalar).
struct References {
    std::uint64_t start = 0;
    std::uint64_t count = 0;
};

// Reads the marker of one object and finds its references, checking that they end before the
// offset table. Empty when the object is malformed.
std::optional<References> referencesOf(const BinaryLayout& layout, std::uint64_t object) {
    std::uint64_t offset = layout.objectOffset(object);
    // Objects lie between the header and the offset table; an offset elsewhere would read other
    // data as a marker.
    if (offset < headerSize || offset >= layout.tableOffset) {
        return std::nullopt;
    }
    auto marker = static_cast<std::uint8_t>(layout.bytes[offset]);
    // The upper four bits give the type, the lower four the count: 0xA3 is an array of three
    // references.
    unsigned type = marker >> 4;
    const bool text = type == 0x5 || type == 0x6;
    if (!text && type != 0xA && type != 0xC && type != 0xD) {
        return References{};
    }
    std::uint64_t count = marker & 0x0F;
    std::uint64_t position = offset + 1;
    // A count of 15 means that the real one follows as an integer object. The bytes DF 10 14 start
    // a dictionary of 20 entries whose references begin three bytes after its offset.
    if (count == 0x0F) {
        if (position >= layout.tableOffset) {
            return std::nullopt;
        }
        auto sizeMarker = static_cast<std::uint8_t>(layout.bytes[position]);
        if ((sizeMarker >> 4) != 0x1 || (sizeMarker & 0x0F) > 3) {
            return std::nullopt;
        }
        // The low bits are a power of two, so the bound of 3 above allows widths of 1, 2, 4 and 8
        // bytes.
        std::size_t width = std::size_t{1} << (sizeMarker & 0x0F);
        if (position + 1 + width > layout.tableOffset) {
            return std::nullopt;
        }
        count = readBigEndian(layout.bytes, static_cast<std::size_t>(position + 1), width);
        position += 1 + width;
    }
    if (text) {
        // The library keeps texts as C strings and aborts on a key whose zero byte cuts it short.
        std::uint64_t width = type == 0x6 ? 2 : 1;
        // Dividing the room instead of multiplying the count avoids an overflow with a huge count.
        if (count > (layout.tableOffset - position) / width) {
            return std::nullopt;
        }
        for (std::uint64_t k = 0; k < count; ++k) {
            std::uint64_t at = position + k * width;
            if (readBigEndian(layout.bytes, static_cast<std::size_t>(at), static_cast<std::size_t>(width)) ==
                0) {
                return std::nullopt;
            }
        }
        return References{};
    }
    // A dictionary holds one reference for the key and one for the value of each entry. With 20
    // bytes of room and 2-byte references, 10 references fit and thus at most 5 entries.
    std::uint64_t perEntry = type == 0xD ? 2 : 1;
    std::uint64_t room = (layout.tableOffset - position) / layout.refSize;
    if (count > room / perEntry) {
        return std::nullopt;
    }
    return References{position, count * perEntry};
}

} // namespace

bool binaryStructureWithin(std::string_view bytes, std::size_t maxDepth, std::size_t maxValues) {
    // The smallest file has the header, one byte of object, one byte of offset table and the
    // trailer, 42 bytes in all. This also keeps the subtraction below from wrapping.
    if (bytes.size() < headerSize + 1 + 1 + trailerSize || !bytes.starts_with("bplist00")) {
        return false;
    }
    const std::size_t trailer = bytes.size() - trailerSize;
    BinaryLayout layout;
    layout.bytes = bytes;
    layout.offsetSize = static_cast<std::uint8_t>(bytes[trailer + 6]);
    layout.refSize = static_cast<std::uint8_t>(bytes[trailer + 7]);
    layout.objectCount = readBigEndian(bytes, trailer + 8, 8);
    std::uint64_t root = readBigEndian(bytes, trailer + 16, 8);
    layout.tableOffset = readBigEndian(bytes, trailer + 24, 8);
    // The order matters: the widths are known to be at least 1 before the division, and the table
    // is known to start before the trailer before the subtraction. Bounding the object count by
    // maxValues also bounds the vectors below.
    if (layout.offsetSize < 1 || layout.offsetSize > 8 || layout.refSize < 1 || layout.refSize > 8 ||
        layout.objectCount < 1 || layout.objectCount > maxValues || root >= layout.objectCount ||
        layout.tableOffset < headerSize || layout.tableOffset > trailer ||
        layout.objectCount > (trailer - layout.tableOffset) / layout.offsetSize) {
        return false;
    }

    // Depth-first walk with an explicit stack; each object is measured once.
    enum : std::uint8_t { unseen, active, done };
    std::vector<std::uint8_t> state(static_cast<std::size_t>(layout.objectCount), unseen);
    std::vector<std::uint32_t> depthOf(static_cast<std::size_t>(layout.objectCount), 0);
    std::vector<std::uint64_t> valuesOf(static_cast<std::size_t>(layout.objectCount), 0);
    // An object whose references are being followed. Depth and values start at 1 for the object
    // itself and grow with each finished child.
    struct Frame {
        std::uint64_t object;
        References refs;
        std::uint64_t next = 0;
        std::uint32_t depth = 1;
        std::uint64_t values = 1;
    };
    std::vector<Frame> stack;
    // Starts an object one level below the current stack. The stack's size is the depth on this
    // path, so the check comes before the push.
    auto enter = [&](std::uint64_t object) {
        auto refs = referencesOf(layout, object);
        if (!refs || stack.size() + 1 > maxDepth) {
            return false;
        }
        state[static_cast<std::size_t>(object)] = active;
        stack.push_back(Frame{object, *refs});
        return true;
    };
    // Counts a measured object into the frame that refers to it; false past the value bound.
    auto absorb = [&](Frame& frame, std::size_t object) {
        frame.depth = std::max(frame.depth, depthOf[object] + 1);
        frame.values += valuesOf[object];
        return frame.values <= maxValues;
    };
    if (!enter(root)) {
        return false;
    }
    while (!stack.empty()) {
        // This reference dies with a push or a pop, so nothing below may use it after either.
        Frame& frame = stack.back();
        // All children are measured, so the totals are final; they are stored before the pop and
        // then passed to the parent.
        if (frame.next == frame.refs.count) {
            auto object = static_cast<std::size_t>(frame.object);
            state[object] = done;
            depthOf[object] = frame.depth;
            valuesOf[object] = frame.values;
            stack.pop_back();
            if (!stack.empty() && !absorb(stack.back(), object)) {
                return false;
            }
            continue;
        }
        std::uint64_t child = readBigEndian(
            bytes, static_cast<std::size_t>(frame.refs.start + frame.next * layout.refSize), layout.refSize);
        // Advanced before enter can grow the stack and move the frames.
        ++frame.next;
        if (child >= layout.objectCount) {
            return false;
        }
        auto childIndex = static_cast<std::size_t>(child);
        // An active object is still on the stack, so this reference leads back to an ancestor and
        // would expand without end.
        if (state[childIndex] == active) {
            return false; // a cycle
        }
        if (state[childIndex] == done) {
            // A measured object is not walked again, but it may hang deeper here than before:
            // under a stack of 3, an object of depth 2 reaches level 5.
            if (stack.size() + depthOf[childIndex] > maxDepth || !absorb(frame, childIndex)) {
                return false;
            }
            continue;
        }
        if (!enter(child)) {
            return false;
        }
    }
    return true;
}

} // namespace ostrel::platform::detail
