/*
 * Verifies a detached CMS signature over given content and returns the code-directory hashes that
 * its signer vouches for. The signature itself is checked by OpenSSL, while trust in the signer's
 * certificate is decided here, by following issuers among the carried certificates up to a root
 * known by its fingerprint. The signed attributes are read only after both checks have passed,
 * since before that their contents prove nothing. Every OpenSSL object is held by an owner whose
 * deleter matches how it was obtained.
 */
#include "SignatureCms.hpp"

#include "OstrelPlatform/PropertyList.hpp"

#include <climits>
#include <memory>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <string_view>

namespace ostrel::platform {

namespace {

// Signed attributes that list the hashes of every code directory of a signature.
constexpr const char* hashListAttribute = "1.2.840.113635.100.9.1";
constexpr const char* hashDigestsAttribute = "1.2.840.113635.100.9.2";

struct CmsFree {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
// Frees a whole chain, so once a memory source is pushed behind the filter, one owner is enough
// for both.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct ObjectFree {
    void operator()(ASN1_OBJECT* object) const { ASN1_OBJECT_free(object); }
};
struct AnyListFree {
    void operator()(ASN1_SEQUENCE_ANY* list) const { sk_ASN1_TYPE_pop_free(list, ASN1_TYPE_free); }
};

// For a list from a get1 call, which holds a reference to each certificate as well as the list.
struct CertificatesFree {
    void operator()(STACK_OF(X509) * certificates) const { sk_X509_pop_free(certificates, X509_free); }
};
// For a list from a get0 call: the certificates belong to the message, so only the list is freed.
struct SignersFree {
    void operator()(STACK_OF(X509) * signers) const { sk_X509_free(signers); }
};

// Empties the thread's OpenSSL error queue on each way out, so failures here do not show up in a
// later, unrelated check.
struct ClearErrors {
    ~ClearErrors() { ERR_clear_error(); }
};

std::vector<std::uint8_t> bytesOf(const ASN1_STRING* string) {
    const unsigned char* data = ASN1_STRING_get0_data(string);
    int length = ASN1_STRING_length(string);
    // An empty string also ends here, so a missing buffer and a length of zero both give an empty
    // vector.
    if (data == nullptr || length <= 0) {
        return {};
    }
    return std::vector<std::uint8_t>(data, data + length);
}

// The result is borrowed from the signer and must not be freed. It is null when the attribute is
// absent, which both readers below accept.
X509_ATTRIBUTE* signedAttribute(CMS_SignerInfo* signer, const char* oid) {
    std::unique_ptr<ASN1_OBJECT, ObjectFree> object(OBJ_txt2obj(oid, 1));
    if (!object) {
        return nullptr;
    }
    int index = CMS_signed_get_attr_by_OBJ(signer, object.get(), -1);
    return index < 0 ? nullptr : CMS_signed_get_attr(signer, index);
}

// Collects the hashes from a property list stored in the attribute, under the key "cdhashes".
// Values of another shape are skipped and do not fail the verification.
void readHashList(X509_ATTRIBUTE* attribute, CmsVouchedHashes& out) {
    for (int i = 0; attribute != nullptr && i < X509_ATTRIBUTE_count(attribute); ++i) {
        ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, i);
        if (value == nullptr || value->type != V_ASN1_OCTET_STRING) {
            continue;
        }
        auto text = bytesOf(value->value.octet_string);
        PropertyListLimits limits;
        // One mebibyte, in place of the default size limit.
        limits.maxBytes = 1u << 20;
        auto list = PropertyList::parse(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), limits);
        const PropertyList* hashes = list ? list->value("cdhashes") : nullptr;
        if (hashes == nullptr || hashes->asArray() == nullptr) {
            continue;
        }
        for (const auto& hash : *hashes->asArray()) {
            if (hash.asData() != nullptr) {
                out.truncated.push_back(*hash.asData());
            }
        }
    }
}

// Collects pairs of a hash algorithm and a digest, each stored as a sequence of exactly two items.
void readHashDigests(X509_ATTRIBUTE* attribute, CmsVouchedHashes& out) {
    for (int i = 0; attribute != nullptr && i < X509_ATTRIBUTE_count(attribute); ++i) {
        ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, i);
        if (value == nullptr || value->type != V_ASN1_SEQUENCE || value->value.sequence == nullptr) {
            continue;
        }
        // OpenSSL keeps a sequence value as its full encoding, tag and length included, so it can
        // be decoded again. The decoder moves this cursor, not the stored pointer.
        const unsigned char* cursor = ASN1_STRING_get0_data(value->value.sequence);
        long length = ASN1_STRING_length(value->value.sequence);
        std::unique_ptr<ASN1_SEQUENCE_ANY, AnyListFree> items(
            d2i_ASN1_SEQUENCE_ANY(nullptr, &cursor, length));
        if (!items || sk_ASN1_TYPE_num(items.get()) != 2) {
            continue;
        }
        ASN1_TYPE* algorithm = sk_ASN1_TYPE_value(items.get(), 0);
        ASN1_TYPE* digest = sk_ASN1_TYPE_value(items.get(), 1);
        if (algorithm->type != V_ASN1_OBJECT || digest->type != V_ASN1_OCTET_STRING) {
            continue;
        }
        // An algorithm that OpenSSL does not know is recorded as NID_undef.
        out.digests.push_back({OBJ_obj2nid(algorithm->value.object), bytesOf(digest->value.octet_string)});
    }
}

// Longer chains than code signing ever uses (signer, intermediate, root) are refused.
constexpr int maxChainLength = 8;

// Compares the SHA-256 of the whole encoded certificate, so a different certificate with the same
// name or key does not match. A failed digest counts as not pinned.
bool pinned(X509* certificate, const CodeSigningRoots& roots) {
    CodeSigningRoots::Fingerprint fingerprint{};
    unsigned int length = 0;
    return X509_digest(certificate, EVP_sha256(), fingerprint.data(), &length) == 1 &&
           length == fingerprint.size() && roots.contains(fingerprint);
}

bool signedBy(X509* certificate, X509* issuer) {
    EVP_PKEY* key = X509_get0_pubkey(issuer);
    return key != nullptr && X509_verify(certificate, key) == 1;
}

// Whether the chain from `signer` up, through the certificates the signature carries, ends in a
// pinned root. Each step needs the issuer's name and its signature over the certificate; validity
// dates are not looked at.
bool chainsToRoot(X509* signer, STACK_OF(X509) * carried, const CodeSigningRoots& roots) {
    X509* current = signer;
    // The signer itself is the first of the eight, so a pinned root may be at most the eighth
    // certificate.
    for (int length = 1; length <= maxChainLength; ++length) {
        if (pinned(current, roots)) {
            // A pinned certificate ends the search either way; it has to carry a valid signature
            // by its own key.
            return signedBy(current, current);
        }
        X509* issuer = nullptr;
        for (int i = 0; i < sk_X509_num(carried); ++i) {
            X509* candidate = sk_X509_value(carried, i);
            // Names alone can be shared by several certificates, so the signature picks the one
            // that really issued this one. The roots are known only as fingerprints, so the root
            // certificate has to be among the carried ones.
            if (candidate != current && X509_check_issued(candidate, current) == X509_V_OK &&
                signedBy(current, candidate)) {
                issuer = candidate;
                break;
            }
        }
        if (issuer == nullptr) {
            return false;
        }
        current = issuer;
    }
    return false;
}

} // namespace

std::optional<CmsVouchedHashes> verifyDetachedCms(std::span<const std::uint8_t> der,
                                                  std::span<const std::uint8_t> content,
                                                  const CodeSigningRoots& roots) {
    ClearErrors clear;
    // OpenSSL takes these lengths as long and int; larger sizes would not survive the casts below.
    if (der.empty() || der.size() > static_cast<std::size_t>(LONG_MAX) ||
        content.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    const unsigned char* cursor = der.data();
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())));
    // With a detached signature the message holds no content of its own, so the caller's content
    // is what gets checked.
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
        CMS_is_detached(cms.get()) != 1) {
        return std::nullopt;
    }
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    // With exactly one signer, the attributes read at the end belong to the signer whose chain was
    // checked.
    if (signers == nullptr || sk_CMS_SignerInfo_num(signers) != 1) {
        return std::nullopt;
    }
    // The content goes in behind a buffering filter: OpenSSL copies a bare memory source into a
    // second one of its own, which some of its failure paths never free.
    std::unique_ptr<BIO, BioFree> data(BIO_new(BIO_f_buffer()));
    BIO* memory = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    if (!data || memory == nullptr) {
        // The source is not yet linked to the filter, so the owner of the filter would not free
        // it. BIO_free accepts null.
        BIO_free(memory);
        return std::nullopt;
    }
    BIO_push(data.get(), memory);
    // The first flag leaves the certificate chain to chainsToRoot below; the second keeps OpenSSL
    // from translating line ends, which would change the bytes being hashed.
    if (CMS_verify(cms.get(), nullptr, nullptr, data.get(), nullptr,
                   CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1) {
        return std::nullopt;
    }
    // OpenSSL knows the signers' certificates only after a successful verification, so this call
    // has to follow it.
    std::unique_ptr<STACK_OF(X509), SignersFree> signerCertificates(CMS_get0_signers(cms.get()));
    std::unique_ptr<STACK_OF(X509), CertificatesFree> carried(CMS_get1_certs(cms.get()));
    if (!signerCertificates || sk_X509_num(signerCertificates.get()) != 1 || !carried ||
        !chainsToRoot(sk_X509_value(signerCertificates.get(), 0), carried.get(), roots)) {
        return std::nullopt;
    }
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, 0);
    CmsVouchedHashes vouched;
    // A signature without these attributes still verifies; the lists are then empty, and an empty
    // optional is kept for failure.
    readHashList(signedAttribute(signer, hashListAttribute), vouched);
    readHashDigests(signedAttribute(signer, hashDigestsAttribute), vouched);
    return vouched;
}

} // namespace ostrel::platform
