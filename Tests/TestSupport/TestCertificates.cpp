/*
 * Builds a throwaway two-level certificate chain in memory with OpenSSL and hands it to Qt. Each
 * certificate is filled in, given its issuer name and extensions, and signed last, because the
 * signature covers all of those fields. PEM text is the bridge between the libraries: the OpenSSL
 * objects are written out and parsed again as Qt types. A failed step that is checked throws
 * `std::runtime_error` with a short label, and the owning pointers release what was built so far.
 */
#include "TestSupport/TestCertificates.hpp"

#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace ostrel::testing {
namespace {

struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
template <class T> using Owned = std::unique_ptr<T, Free>;

void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

Owned<EVP_PKEY> newKey() {
    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key");
    return key;
}

// For a self-signed certificate, pass it as both `certificate` and `issuer`. The context lets
// values such as "hash" and "keyid:always" be computed from the subject's or issuer's key data, so
// the public key must already be set.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    Owned<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    // `X509_add_ext` stores a copy, so the local extension is still ours to free; -1 appends it.
    require(extension != nullptr && X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

Owned<X509> newCertificate(EVP_PKEY* key, const char* commonName, long serial) {
    Owned<X509> certificate(X509_new());
    require(certificate != nullptr, "certificate");
    // X.509 versions count from zero: 2 means v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Both offsets are seconds from now: a certificate made at 12:00 runs from 11:00 until 12:00
    // the next day.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    return certificate;
}

QByteArray pem(X509* certificate) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_X509(bio.get(), certificate) == 1, "pem");
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    // The bytes belong to the BIO, which is freed on return, so they are copied here.
    return QByteArray(data, static_cast<qsizetype>(size));
}

QByteArray pem(EVP_PKEY* key) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "pem");
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

} // namespace

TestCertificates TestCertificates::make() {
    // Shared by all calls in the process: the first uses 1 and 2, the next 3 and 4.
    static long serial = 1;
    Owned<EVP_PKEY> authorityKey = newKey();
    Owned<X509> authority = newCertificate(authorityKey.get(), "Ostrel Test Authority", serial++);
    X509_set_issuer_name(authority.get(), X509_get_subject_name(authority.get()));
    addExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Must precede the server's authority key identifier, which is read from this extension.
    addExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
    require(X509_sign(authority.get(), authorityKey.get(), EVP_sha256()) > 0, "sign authority");

    Owned<EVP_PKEY> serverKey = newKey();
    Owned<X509> server = newCertificate(serverKey.get(), "127.0.0.1", serial++);
    X509_set_issuer_name(server.get(), X509_get_subject_name(authority.get()));
    addExtension(server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), authority.get(), NID_subject_alt_name, "IP:127.0.0.1");
    addExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), authority.get(), NID_authority_key_identifier, "keyid:always");
    require(X509_sign(server.get(), authorityKey.get(), EVP_sha256()) > 0, "sign server");

    TestCertificates made;
    made.authority = QSslCertificate(pem(authority.get()), QSsl::Pem);
    made.server = QSslCertificate(pem(server.get()), QSsl::Pem);
    made.serverKey = QSslKey(pem(serverKey.get()), QSsl::Ec, QSsl::Pem);
    // Qt reports unparsable PEM as a null object, not an exception.
    require(!made.authority.isNull() && !made.server.isNull() && !made.serverKey.isNull(), "qt");
    return made;
}

QSslConfiguration TestCertificates::clientConfiguration() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({authority});
    return configuration;
}

} // namespace ostrel::testing
