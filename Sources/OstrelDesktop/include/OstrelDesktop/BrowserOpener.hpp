#pragma once

#include <QUrl>
#include <memory>

namespace ostrel {

/// Opens a web page in the user's default browser.
class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;
    /// Opens an "https" or "http" address with a host; anything else is refused (false).
    virtual bool open(const QUrl& page) = 0;

    /// Whether an address is one that `open` accepts.
    static bool isWebPage(const QUrl& page);
};

/// The desktop's default browser, through `QDesktopServices::openUrl`.
std::shared_ptr<BrowserOpener> systemBrowserOpener();

} // namespace ostrel
