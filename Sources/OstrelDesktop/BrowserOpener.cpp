/*
 * Opens web pages through the desktop's own handler, and turns down addresses without a host or
 * with a scheme other than http or https before Qt is asked.
 */
#include "OstrelDesktop/BrowserOpener.hpp"

#include <QDesktopServices>

namespace ostrel {
namespace {

class SystemBrowserOpener final : public BrowserOpener {
public:
    bool open(const QUrl& page) override { return isWebPage(page) && QDesktopServices::openUrl(page); }
};

} // namespace

bool BrowserOpener::isWebPage(const QUrl& page) {
    return page.isValid() &&
           (page.scheme() == QLatin1String("https") || page.scheme() == QLatin1String("http")) &&
           !page.host().isEmpty();
}

std::shared_ptr<BrowserOpener> systemBrowserOpener() {
    static std::shared_ptr<BrowserOpener> opener = std::make_shared<SystemBrowserOpener>();
    return opener;
}

} // namespace ostrel
