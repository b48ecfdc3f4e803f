/*
 * Compares, folds, filters, counts and normalizes UTF-8 text with ICU. Collation works on the
 * UTF-8 bytes with a collator kept for each thread, while several other functions convert to ICU's
 * UTF-16 strings and back. Changing the collation locale raises a shared generation number, and a
 * thread that finds its own number out of date rebuilds its collator at the next comparison.
 */
#include "OstrelPlatform/Text.hpp"

#include "OstrelPlatform/EnvironmentLocale.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace ostrel::platform {
namespace {

// Guards `pinnedLocale`. The generation is atomic, so a comparison with an up-to-date collator
// takes no lock.
std::mutex localeMutex;
// While empty, the locale comes from the environment's LC_COLLATE setting.
std::string pinnedLocale;
std::atomic<unsigned> localeGeneration{1};

struct CollatorDeleter {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

UCollator* threadCollator() {
    thread_local std::unique_ptr<UCollator, CollatorDeleter> collator;
    thread_local unsigned generation = 0;
    // Read before the locale: if the locale changes in between, the collator is stored under the
    // older number and merely rebuilt next time.
    unsigned current = localeGeneration.load();
    if (!collator || generation != current) {
        std::string locale;
        {
            std::lock_guard lock(localeMutex);
            locale = pinnedLocale.empty() ? environmentLocale("LC_COLLATE") : pinnedLocale;
        }
        UErrorCode status = U_ZERO_ERROR;
        UCollator* made = ucol_open(locale.c_str(), &status);
        if (U_FAILURE(status) || made == nullptr) {
            // ICU calls do nothing when handed a failed status, so it is cleared before the second
            // try.
            status = U_ZERO_ERROR;
            made = ucol_open("", &status);
        }
        // Digit runs compare by value, so "item 2" sorts before "item 10". Secondary strength
        // counts accents but not case: "a" equals "A" and differs from "á". A result of 0
        // therefore doesn't mean identical text.
        ucol_setAttribute(made, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        ucol_setStrength(made, UCOL_SECONDARY);
        collator.reset(made);
        generation = current;
    }
    return collator.get();
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

int localizedStandardCompare(std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = ucol_strcollUTF8(threadCollator(), a.data(), static_cast<int32_t>(a.size()),
                                               b.data(), static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) {
        return a < b ? -1 : (a == b ? 0 : 1);
    }
    return result == UCOL_LESS ? -1 : (result == UCOL_EQUAL ? 0 : 1);
}

void setCollationLocale(const std::string& locale) {
    std::lock_guard lock(localeMutex);
    pinnedLocale = locale;
    // Raised after the locale is set and under the lock, so a thread that sees the new number also
    // reads the new locale.
    localeGeneration.fetch_add(1);
}

bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        // Advances `i` past the sequence and gives a negative value for an ill-formed one,
        // overlong forms and encoded surrogates included.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

bool caseInsensitiveEqual(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    // Full case folding makes "Straße" equal "STRASSE". Nothing is normalized, so a composed "é"
    // differs from "e" plus a combining accent.
    return unicode(a).caseCompare(unicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

std::string lowercased(std::string_view text) {
    // The root locale keeps the result independent of the user's language: "I" becomes "i" under
    // Turkish settings too.
    return utf8(unicode(text).toLower(icu::Locale::getRoot()));
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string lettersAndNumbers(std::string_view text) {
    icu::UnicodeString in = unicode(text);
    icu::UnicodeString out;
    for (int32_t i = 0; i < in.length();) {
        UChar32 c = in.char32At(i);
        // The N mask takes in letter-like and other numbers besides decimal digits, so "a-1 ½"
        // becomes "a1½".
        if (u_isalpha(c) || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_isdigit(c) ||
            (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0) {
            out.append(c);
        }
        // Characters outside the basic plane take two UTF-16 units.
        i += U16_LENGTH(c);
    }
    return utf8(out);
}

// Counts what a reader sees as characters: "e" plus a combining accent is 1. If ICU has no
// iterator, the byte count is returned.
std::size_t characterCount(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        return text.size();
    }
    icu::UnicodeString in = unicode(text);
    iterator->setText(in);
    std::size_t count = 0;
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE) {
        ++count;
    }
    return count;
}

// Gives the composed form (NFC), so differently encoded spellings of "é" become the same bytes. On
// an ICU failure the text comes back unchanged.
std::string canonical(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc == nullptr) {
        return std::string(text);
    }
    icu::UnicodeString out = nfc->normalize(unicode(text), status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    return utf8(out);
}

} // namespace ostrel::platform
