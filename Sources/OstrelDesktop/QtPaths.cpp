/*
 * Converts between Url and Qt's strings and URLs, passing file paths through QFile's name encoding
 * in both directions.
 */
#include "OstrelDesktop/QtPaths.hpp"

#include <QFile>

namespace ostrel {

QString displayPath(const Url& url) {
    if (!url.isFile()) {
        return QString::fromStdString(url.absoluteString());
    }
    const std::string& path = url.path();
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

QString displayName(const Url& url) {
    std::string name = url.lastPathComponent();
    return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

QUrl toQUrl(const Url& url) {
    // Strict mode yields an invalid QUrl for malformed text, where the tolerant mode would try to
    // repair it.
    return QUrl(QString::fromStdString(url.absoluteString()), QUrl::StrictMode);
}

Url fromLocalPath(const QString& path) {
    QByteArray bytes = QFile::encodeName(path);
    return Url::file(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))).standardized();
}

} // namespace ostrel
