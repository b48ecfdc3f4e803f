// The update feed comes from the network. Reading any document must never crash; a payload that
// carries a valid signature (signed here with a fixed key, as a publisher would) must be read
// without crashing too, and every release it yields must be complete.
#include "OstrelDesktop/UpdateFeed.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto key = *ostrel::platform::Ed25519PrivateKey::fromSeed(std::array<std::uint8_t, 32>{7});
    std::string text(reinterpret_cast<const char*>(data), size);

    (void)ostrel::readSignedFeed(text, key.publicKey());

    auto reading = ostrel::readSignedFeed(ostrel::signFeed(text, key), key.publicKey());
    for (const auto& release : reading.releases) {
        if (!ostrel::isHttpsAddress(release.url) || release.length == 0 ||
            !ostrel::compareBuildVersions(release.buildVersion, "0")) {
            std::abort();
        }
    }
    return 0;
}
