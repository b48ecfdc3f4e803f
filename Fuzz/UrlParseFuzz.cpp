// Stored records carry URLs as text; reading one must never crash, and a file URL read back
// from its own text must be the same URL.
#include "OstrelPlatform/Url.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto url = ostrel::Url::parse(text);
    if (url && url->isFile()) {
        auto again = ostrel::Url::parse(url->absoluteString());
        if (!again || again->path() != url->path()) {
            std::abort();
        }
        (void)url->standardized().pathComponents();
    }
    auto raw = ostrel::Url::file(std::string(text));
    auto back = ostrel::Url::parse(raw.absoluteString());
    if (!raw.path().empty() && raw.path().front() == '/' && (!back || back->path() != raw.path())) {
        std::abort();
    }
    return 0;
}
