#include "OstrelPlatform/CodeSigningRoots.hpp"

#include "Hex.hpp"

namespace ostrel::platform {
namespace {

// SHA-256 of the DER of each root certificate, as the vendor publishes them.
constexpr std::string_view vendorRoots[] = {
    // Apple Root CA (2006, RSA): the root of Developer ID and Apple's own code signing.
    "B0B1730ECBC7FF4505142C49F1295E6EDA6BCAED7E2C68C5BE91B5A11001F024",
    // Apple Root CA - G2 (2014, RSA 4096).
    "C2B9B042DD57830E7D117DAC55AC8AE19407D38E41D88F3215BC3A890444A050",
    // Apple Root CA - G3 (2014, ECC P-384).
    "63343ABFB89A6A03EBB57E9B3F5FA7BE7C4F5C756F3017B3A8C488C3653E9179",
};

} // namespace

const CodeSigningRoots& CodeSigningRoots::vendor() {
    static const CodeSigningRoots roots = [] {
        std::set<Fingerprint> fingerprints;
        for (std::string_view text : vendorRoots) {
            if (auto fingerprint = parseFingerprint(text)) {
                fingerprints.insert(*fingerprint);
            }
        }
        return CodeSigningRoots(std::move(fingerprints));
    }();
    return roots;
}

std::optional<CodeSigningRoots::Fingerprint> CodeSigningRoots::parseFingerprint(std::string_view text) {
    Fingerprint out{};
    std::size_t digits = 0;
    for (char c : text) {
        if (c == ':' || c == ' ') {
            continue;
        }
        const int value = hexDigitValue(c);
        if (value < 0 || digits >= 64) {
            return std::nullopt;
        }
        out[digits / 2] = static_cast<std::uint8_t>((out[digits / 2] << 4) | value);
        ++digits;
    }
    if (digits != 64) {
        return std::nullopt;
    }
    return out;
}

} // namespace ostrel::platform
