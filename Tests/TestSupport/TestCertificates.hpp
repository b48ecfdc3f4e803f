#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace ostrel::testing {

/// A certificate authority made for one test, and a server certificate it signed for 127.0.0.1.
struct TestCertificates {
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;

    /// New keys and certificates, valid from an hour ago for a day.
    static TestCertificates make();
    /// A client configuration that trusts only this authority.
    QSslConfiguration clientConfiguration() const;
};

} // namespace ostrel::testing
