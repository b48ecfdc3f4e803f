#pragma once

#include <cstddef>
#include <string_view>

namespace ostrel::platform::detail {

// The property-list library builds its tree recursively and copies shared values of binary files,
// so a deeply nested or self-multiplying file could exhaust the stack or the memory inside it.
// These scans run first and refuse such files; they never build anything.

/// True when the elements of an XML document nest at most `maxDepth` deep. Every "<" inside a
/// comment, processing instruction, declaration, character data or quoted attribute might open one
/// more level for a parser that reads such markup differently; together with the open elements
/// they must stay within `maxDepth + maxHidden`. A closing tag only closes the element it names; a
/// document-type declaration with an internal subset is refused, as is any zero byte.
bool xmlNestingWithin(std::string_view bytes, std::size_t maxDepth, std::size_t maxHidden);

/// True when a binary property list ("bplist00") is sound in structure (trailer, offset table,
/// every object and reference in range, no reference cycle, no text with a zero character) and,
/// expanded as a tree, nests at most `maxDepth` deep and holds at most `maxValues` values.
bool binaryStructureWithin(std::string_view bytes, std::size_t maxDepth, std::size_t maxValues);

} // namespace ostrel::platform::detail
