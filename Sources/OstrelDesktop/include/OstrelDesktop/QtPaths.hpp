#pragma once

#include "OstrelPlatform/Url.hpp"

#include <QString>
#include <QUrl>

namespace ostrel {

/// A file path for people to read. Bytes that are not valid in the file-name encoding show as
/// replacement characters; use it for display only, never to reach the file again.
QString displayPath(const Url& url);
/// The last path component of a URL for display (see `displayPath`).
QString displayName(const Url& url);
/// A file URL as Qt's URL type, built from the percent-encoded text so that every byte survives.
QUrl toQUrl(const Url& url);
/// The file URL of a local path chosen in a Qt dialog (its bytes in the file-name encoding).
Url fromLocalPath(const QString& path);

} // namespace ostrel
