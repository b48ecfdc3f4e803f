#pragma once

// A small writer of signed Mach-O executables for tests: thin images (32 or 64 bits), universal
// files, embedded signatures with code directories of any hash kind, special slots, requirements,
// entitlements and a CMS signature made with a key generated in the test. It is written apart from
// the reader it tests and shares no code with it.

#include "OstrelPlatform/CodeSigningRoots.hpp"
#include "TestSupport/TempDir.hpp"

#include <algorithm>
#include <cstdint>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::testing::macho {

inline constexpr std::uint32_t cpuX86_64 = 0x01000007;
inline constexpr std::uint32_t cpuArm64 = 0x0100000C;
inline constexpr std::uint32_t cpuI386 = 0x00000007;
inline constexpr std::uint32_t subtypeArm64e = 2;

enum class Hash : std::uint8_t { sha1 = 1, sha256 = 2, sha256Truncated = 3, sha384 = 4 };

inline void putBig32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) {
        out.push_back(static_cast<char>((v >> s) & 0xFF));
    }
}
inline void putBig64(std::string& out, std::uint64_t v) {
    putBig32(out, static_cast<std::uint32_t>(v >> 32));
    putBig32(out, static_cast<std::uint32_t>(v));
}
inline void putLittle32(std::string& out, std::uint32_t v) {
    for (int s = 0; s <= 24; s += 8) {
        out.push_back(static_cast<char>((v >> s) & 0xFF));
    }
}
inline void setBig32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        out[at + static_cast<std::size_t>(k)] = static_cast<char>((v >> (24 - 8 * k)) & 0xFF);
    }
}
inline void setLittle32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        out[at + static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
    }
}
inline std::uint32_t getBig32(std::string_view in, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
        v = (v << 8) | static_cast<std::uint8_t>(in[at + static_cast<std::size_t>(k)]);
    }
    return v;
}

inline std::size_t hashLength(Hash hash) {
    switch (hash) {
    case Hash::sha1:
    case Hash::sha256Truncated:
        return 20;
    case Hash::sha256:
        return 32;
    case Hash::sha384:
        return 48;
    }
    return 0;
}

/// The full digest of a hash kind's algorithm.
inline std::string fullDigest(Hash hash, std::string_view bytes) {
    const EVP_MD* md = hash == Hash::sha1 ? EVP_sha1() : hash == Hash::sha384 ? EVP_sha384() : EVP_sha256();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr);
    return std::string(reinterpret_cast<const char*>(out), length);
}
/// The digest as a code directory keeps it.
inline std::string slotDigest(Hash hash, std::string_view bytes) {
    return fullDigest(hash, bytes).substr(0, hashLength(hash));
}
/// A code directory's unique hash: the first 20 bytes of its digest.
inline std::string cdhash(Hash hash, std::string_view directory) {
    return fullDigest(hash, directory).substr(0, 20);
}

inline std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

/// A self-signed RSA certificate and its key, made once per test program.
class SigningIdentity {
public:
    /// A Developer ID-style identity whose chain (leaf, intermediate, root) ends in `testRoots()`.
    static const SigningIdentity& shared() {
        static SigningIdentity identity("Developer ID Application: Example Maker (EXAMPLE123)",
                                        &intermediate());
        return identity;
    }
    static const SigningIdentity& intermediate() {
        static SigningIdentity ca("Example Developer ID Certification Authority", &root());
        return ca;
    }
    static const SigningIdentity& root() {
        static SigningIdentity ca("Example Root CA");
        return ca;
    }
    /// The roots a test trusts: the shared identity's.
    static const platform::CodeSigningRoots& testRoots() {
        static const platform::CodeSigningRoots roots(
            std::set<platform::CodeSigningRoots::Fingerprint>{root().fingerprint()});
        return roots;
    }

    /// A self-signed identity, or one whose certificate `issuer` signed.
    explicit SigningIdentity(const std::string& commonName, const SigningIdentity* issuer = nullptr)
        : commonName_(commonName), issuer_(issuer) {
        key_ = EVP_RSA_gen(2048);
        cert_ = X509_new();
        if (key_ == nullptr || cert_ == nullptr) {
            throw std::runtime_error("cannot make a test key");
        }
        X509_set_version(cert_, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert_), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert_), 3600L * 24 * 365);
        X509_set_pubkey(cert_, key_);
        X509_NAME* name = X509_get_subject_name(cert_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
        X509_set_issuer_name(cert_, issuer != nullptr ? X509_get_subject_name(issuer->cert_) : name);
        X509_sign(cert_, issuer != nullptr ? issuer->key_ : key_, EVP_sha256());
    }
    SigningIdentity(const SigningIdentity&) = delete;
    SigningIdentity& operator=(const SigningIdentity&) = delete;
    ~SigningIdentity() {
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }
    EVP_PKEY* key() const { return key_; }
    X509* certificate() const { return cert_; }
    const SigningIdentity* issuer() const { return issuer_; }
    const std::string& commonName() const { return commonName_; }
    platform::CodeSigningRoots::Fingerprint fingerprint() const {
        platform::CodeSigningRoots::Fingerprint out{};
        unsigned int length = 0;
        X509_digest(cert_, EVP_sha256(), out.data(), &length);
        return out;
    }
    /// The DER encoding of the certificate.
    std::string der() const {
        unsigned char* bytes = nullptr;
        const int length = i2d_X509(cert_, &bytes);
        std::string out(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        OPENSSL_free(bytes);
        return out;
    }

private:
    std::string commonName_;
    const SigningIdentity* issuer_ = nullptr;
    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
};

/// How the signer lists the code directories in its signed attributes.
enum class Agility { none, hashList, hashDigests, both };

struct SignatureOptions {
    std::string identifier = "com.example.tool";
    /// Code directories: the first is the primary one, the rest alternates (slots 0x1000 and up).
    std::vector<Hash> hashes = {Hash::sha256};
    std::uint32_t version = 0x20400;
    std::uint32_t flags = 0;
    /// Bound in slot 1 when present; `zeroInfoSlot` keeps slot 1 all zeros instead.
    std::optional<std::string> infoPlist;
    bool zeroInfoSlot = false;
    /// A requirements blob (bound in slot 2) when set.
    bool requirements = true;
    /// An entitlements blob (XML), bound in slot 5 unless `bindEntitlements` is false.
    std::optional<std::string> entitlements;
    bool bindEntitlements = true;
    /// A DER entitlements blob, bound in slot 7.
    std::optional<std::string> derEntitlements;
    /// A resource-directory hash written in slot 3 (never compared by the reader).
    bool resourceSlot = true;
    /// Make a CMS signature over the primary code directory with the shared identity.
    bool cms = false;
    Agility agility = Agility::both;
    /// An empty CMS wrapper blob (as ad hoc signing writes one).
    bool emptyCmsWrapper = false;
    /// Changes a code directory after the CMS signature was made: index into `hashes`.
    std::optional<std::size_t> tamperDirectoryAfterSigning;
    /// A CMS signature over other bytes than the primary code directory.
    bool cmsOverOtherContent = false;
    /// A different signing identity (e.g. a second generated key).
    const SigningIdentity* signer = nullptr;
};

struct BuiltSignature {
    std::string bytes;                    // the super blob
    std::vector<std::string> directories; // each code directory blob, primary first
};

/// The bytes of one code directory over `code` (the image up to the signature).
inline std::string codeDirectory(const SignatureOptions& options, Hash hash, std::string_view code,
                                 const std::vector<std::pair<std::uint32_t, std::string>>& special) {
    const std::size_t size = hashLength(hash);
    const std::uint32_t pageShift = 12;
    const std::size_t page = std::size_t{1} << pageShift;
    const std::uint32_t codeSlots = static_cast<std::uint32_t>((code.size() + page - 1) / page);
    std::uint32_t specialSlots = 0;
    for (const auto& [slot, bytes] : special) {
        specialSlots = std::max(specialSlots, slot);
    }
    const std::size_t header = 88; // up to the executable-segment fields of version 0x20400
    const std::size_t identOffset = header;
    const std::size_t hashOffset = identOffset + options.identifier.size() + 1 + specialSlots * size;
    std::string out;
    putBig32(out, 0xFADE0C02);
    putBig32(out, 0); // length, set below
    putBig32(out, options.version);
    putBig32(out, options.flags);
    putBig32(out, static_cast<std::uint32_t>(hashOffset));
    putBig32(out, static_cast<std::uint32_t>(identOffset));
    putBig32(out, specialSlots);
    putBig32(out, codeSlots);
    putBig32(out, static_cast<std::uint32_t>(code.size())); // code limit
    out.push_back(static_cast<char>(size));
    out.push_back(static_cast<char>(hash));
    out.push_back(0);                            // platform
    out.push_back(static_cast<char>(pageShift)); // page size
    putBig32(out, 0);                            // spare
    putBig32(out, 0);                            // scatter
    putBig32(out, 0);                            // team
    putBig32(out, 0);                            // spare
    putBig64(out, 0);                            // 64-bit code limit
    putBig64(out, 0);                            // executable segment base
    putBig64(out, page);                         // executable segment limit
    putBig64(out, 1);                            // executable segment flags (main binary)
    out.resize(header, '\0');
    out += options.identifier;
    out.push_back('\0');
    std::vector<std::string> slots(specialSlots, std::string(size, '\0'));
    for (const auto& [slot, bytes] : special) {
        slots[slot - 1] = bytes.empty() ? std::string(size, '\0') : slotDigest(hash, bytes);
    }
    for (std::uint32_t slot = specialSlots; slot >= 1; --slot) {
        out += slots[slot - 1];
    }
    for (std::size_t offset = 0; offset < code.size(); offset += page) {
        out += slotDigest(hash, code.substr(offset, page));
    }
    setBig32(out, 4, static_cast<std::uint32_t>(out.size()));
    return out;
}

inline std::string blob(std::uint32_t magic, std::string_view payload) {
    std::string out;
    putBig32(out, magic);
    putBig32(out, static_cast<std::uint32_t>(payload.size() + 8));
    out += payload;
    return out;
}

inline std::string hashListPlist(const std::vector<std::string>& hashes) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>cdhashes</key><array>";
    for (const auto& hash : hashes) {
        xml += "<data>" + base64(hash) + "</data>";
    }
    return xml + "</array></dict></plist>\n";
}

// DER of SEQUENCE { OBJECT IDENTIFIER digest algorithm, OCTET STRING digest }.
inline std::string hashDigestSequence(Hash hash, const std::string& digest) {
    std::string oid = hash == Hash::sha1     ? std::string("\x2B\x0E\x03\x02\x1A", 5)
                      : hash == Hash::sha384 ? std::string("\x60\x86\x48\x01\x65\x03\x04\x02\x02", 9)
                                             : std::string("\x60\x86\x48\x01\x65\x03\x04\x02\x01", 9);
    std::string inner;
    inner.push_back(0x06);
    inner.push_back(static_cast<char>(oid.size()));
    inner += oid;
    inner.push_back(0x04);
    inner.push_back(static_cast<char>(digest.size()));
    inner += digest;
    std::string out;
    out.push_back(0x30);
    out.push_back(static_cast<char>(inner.size()));
    return out + inner;
}

inline std::string cmsSignature(const SigningIdentity& identity, std::string_view content,
                                const std::vector<std::string>& directories, const std::vector<Hash>& hashes,
                                Agility agility) {
    BIO* data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    CMS_ContentInfo* cms =
        CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_DETACHED | CMS_BINARY | CMS_PARTIAL);
    CMS_SignerInfo* signer =
        CMS_add1_signer(cms, identity.certificate(), identity.key(), EVP_sha256(), CMS_BINARY);
    if (signer == nullptr) {
        throw std::runtime_error("cannot add the test signer");
    }
    // The chain above the signer travels with the signature, as code signing writes it.
    for (const SigningIdentity* up = identity.issuer(); up != nullptr; up = up->issuer()) {
        CMS_add1_cert(cms, up->certificate());
    }
    if (agility == Agility::hashList || agility == Agility::both) {
        std::vector<std::string> list;
        for (std::size_t i = 0; i < directories.size(); ++i) {
            list.push_back(cdhash(hashes[i], directories[i]));
        }
        std::string plist = hashListPlist(list);
        CMS_signed_add1_attr_by_txt(signer, "1.2.840.113635.100.9.1", V_ASN1_OCTET_STRING, plist.data(),
                                    static_cast<int>(plist.size()));
    }
    if (agility == Agility::hashDigests || agility == Agility::both) {
        ASN1_OBJECT* oid = OBJ_txt2obj("1.2.840.113635.100.9.2", 1);
        X509_ATTRIBUTE* attribute = nullptr;
        for (std::size_t i = 0; i < directories.size(); ++i) {
            std::string der = hashDigestSequence(hashes[i], fullDigest(hashes[i], directories[i]));
            if (attribute == nullptr) {
                attribute = X509_ATTRIBUTE_create_by_OBJ(nullptr, oid, V_ASN1_SEQUENCE, der.data(),
                                                         static_cast<int>(der.size()));
            } else {
                X509_ATTRIBUTE_set1_data(attribute, V_ASN1_SEQUENCE, der.data(),
                                         static_cast<int>(der.size()));
            }
        }
        CMS_signed_add1_attr(signer, attribute);
        X509_ATTRIBUTE_free(attribute);
        ASN1_OBJECT_free(oid);
    }
    if (CMS_final(cms, data, nullptr, CMS_DETACHED | CMS_BINARY) != 1) {
        throw std::runtime_error("cannot finish the test signature");
    }
    unsigned char* der = nullptr;
    int length = i2d_CMS_ContentInfo(cms, &der);
    std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    CMS_ContentInfo_free(cms);
    BIO_free(data);
    return out;
}

/// The embedded signature (super blob) of an image whose bytes before the signature are `code`.
inline BuiltSignature buildSignature(const SignatureOptions& options, std::string_view code) {
    std::string requirements = blob(0xFADE0C01, std::string("\0\0\0\0", 4)); // an empty requirement set
    std::string entitlements = options.entitlements ? blob(0xFADE7171, *options.entitlements) : std::string();
    std::string der = options.derEntitlements ? blob(0xFADE7172, *options.derEntitlements) : std::string();
    std::vector<std::pair<std::uint32_t, std::string>> special;
    if (options.infoPlist || options.zeroInfoSlot) {
        special.emplace_back(1, options.zeroInfoSlot ? std::string() : *options.infoPlist);
    }
    if (options.requirements) {
        special.emplace_back(2, requirements);
    }
    if (options.resourceSlot) {
        special.emplace_back(3, std::string("<plist>resources</plist>"));
    }
    if (options.entitlements) {
        special.emplace_back(5, options.bindEntitlements ? entitlements : std::string());
    }
    if (options.derEntitlements) {
        special.emplace_back(7, der);
    }

    BuiltSignature built;
    for (Hash hash : options.hashes) {
        built.directories.push_back(codeDirectory(options, hash, code, special));
    }
    std::string cms;
    if (options.cms) {
        const SigningIdentity& identity =
            options.signer != nullptr ? *options.signer : SigningIdentity::shared();
        std::string content = options.cmsOverOtherContent ? built.directories[0] + "x" : built.directories[0];
        cms = cmsSignature(identity, content, built.directories, options.hashes, options.agility);
    }
    if (options.tamperDirectoryAfterSigning) {
        std::string& directory = built.directories[*options.tamperDirectoryAfterSigning];
        directory.back() = static_cast<char>(directory.back() ^ 0x01); // the last page hash
    }

    std::vector<std::pair<std::uint32_t, std::string>> blobs;
    blobs.emplace_back(0, built.directories[0]);
    if (options.requirements) {
        blobs.emplace_back(2, requirements);
    }
    if (options.entitlements) {
        blobs.emplace_back(5, entitlements);
    }
    if (options.derEntitlements) {
        blobs.emplace_back(7, der);
    }
    for (std::size_t i = 1; i < built.directories.size(); ++i) {
        blobs.emplace_back(0x1000 + static_cast<std::uint32_t>(i - 1), built.directories[i]);
    }
    if (options.cms || options.emptyCmsWrapper) {
        blobs.emplace_back(0x10000, blob(0xFADE0B01, cms));
    }
    std::string out;
    putBig32(out, 0xFADE0CC0);
    putBig32(out, 0);
    putBig32(out, static_cast<std::uint32_t>(blobs.size()));
    std::size_t offset = 12 + 8 * blobs.size();
    for (const auto& [type, bytes] : blobs) {
        putBig32(out, type);
        putBig32(out, static_cast<std::uint32_t>(offset));
        offset += bytes.size();
    }
    for (const auto& [type, bytes] : blobs) {
        out += bytes;
    }
    setBig32(out, 4, static_cast<std::uint32_t>(out.size()));
    built.bytes = std::move(out);
    return built;
}

struct ImageOptions {
    std::uint32_t cpuType = cpuArm64;
    std::uint32_t cpuSubtype = 0;
    bool is64 = true;
    bool codeSignatureCommand = true;
    /// Extra bytes of code after the first page.
    std::size_t codeBytes = 300;
};

struct BuiltImage {
    std::string bytes;
    std::size_t signatureOffset = 0;
    BuiltSignature signature;
    /// The unique hash the strongest code directory gives.
    std::string strongestCdhash() const;
};

inline int hashRank(Hash hash) {
    switch (hash) {
    case Hash::sha384:
        return 4;
    case Hash::sha256:
        return 3;
    case Hash::sha256Truncated:
        return 2;
    case Hash::sha1:
        return 1;
    }
    return 0;
}

/// A Mach-O executable image with one dummy load command and, unless left out, `LC_CODE_SIGNATURE`
/// pointing at a signature built with `options` over the bytes before it.
inline BuiltImage buildImage(const SignatureOptions& options, const ImageOptions& image = {}) {
    std::string header;
    putLittle32(header, image.is64 ? 0xFEEDFACF : 0xFEEDFACE);
    putLittle32(header, image.cpuType);
    putLittle32(header, image.cpuSubtype);
    putLittle32(header, 2); // executable
    putLittle32(header, image.codeSignatureCommand ? 2 : 1);
    putLittle32(header, image.codeSignatureCommand ? 24 + 16 : 24);
    putLittle32(header, 0);
    if (image.is64) {
        putLittle32(header, 0);
    }
    // LC_UUID
    putLittle32(header, 0x1B);
    putLittle32(header, 24);
    header += std::string("0123456789abcdef", 16);
    const std::size_t signatureCommandAt = header.size();
    if (image.codeSignatureCommand) {
        putLittle32(header, 0x1D);
        putLittle32(header, 16);
        putLittle32(header, 0);
        putLittle32(header, 0);
    }
    std::string code = header;
    code.resize(4096, '\0');
    for (std::size_t i = 0; i < image.codeBytes; ++i) {
        code.push_back(static_cast<char>(i * 7 + 1));
    }
    code.resize((code.size() + 15) / 16 * 16, '\0');

    BuiltImage built;
    built.signatureOffset = code.size();
    if (!image.codeSignatureCommand) {
        built.bytes = code + std::string(64, '\0');
        return built;
    }
    // The signature's size is written into the header it hashes: measure once, then reserve room.
    setLittle32(code, signatureCommandAt + 8, static_cast<std::uint32_t>(code.size()));
    std::size_t reserved = (buildSignature(options, code).bytes.size() + 1024 + 15) / 16 * 16;
    setLittle32(code, signatureCommandAt + 12, static_cast<std::uint32_t>(reserved));
    built.signature = buildSignature(options, code);
    if (built.signature.bytes.size() > reserved) {
        throw std::runtime_error("signature outgrew its room");
    }
    built.bytes = code + built.signature.bytes;
    built.bytes.resize(code.size() + reserved, '\0');
    return built;
}

inline std::string BuiltImage::strongestCdhash() const {
    // Rebuild which hash each directory uses from its header (byte 37).
    std::size_t best = 0;
    for (std::size_t i = 1; i < signature.directories.size(); ++i) {
        auto type = static_cast<Hash>(signature.directories[i][37]);
        auto bestType = static_cast<Hash>(signature.directories[best][37]);
        if (hashRank(type) > hashRank(bestType)) {
            best = i;
        }
    }
    return cdhash(static_cast<Hash>(signature.directories[best][37]), signature.directories[best]);
}

struct FatSlice {
    std::uint32_t cpuType = cpuArm64;
    std::uint32_t cpuSubtype = 0;
    std::string image;
};

/// A universal file with the slices in the given order, each aligned to 16 KiB.
inline std::string buildFat(const std::vector<FatSlice>& slices, bool fat64 = false) {
    const std::size_t align = 1u << 14;
    std::string out;
    putBig32(out, fat64 ? 0xCAFEBABF : 0xCAFEBABE);
    putBig32(out, static_cast<std::uint32_t>(slices.size()));
    std::size_t offset = align;
    std::vector<std::size_t> offsets;
    for (const auto& slice : slices) {
        offsets.push_back(offset);
        putBig32(out, slice.cpuType);
        putBig32(out, slice.cpuSubtype);
        if (fat64) {
            putBig64(out, offset);
            putBig64(out, slice.image.size());
            putBig32(out, 14);
            putBig32(out, 0);
        } else {
            putBig32(out, static_cast<std::uint32_t>(offset));
            putBig32(out, static_cast<std::uint32_t>(slice.image.size()));
            putBig32(out, 14);
        }
        offset += (slice.image.size() + align - 1) / align * align;
    }
    for (std::size_t i = 0; i < slices.size(); ++i) {
        out.resize(offsets[i], '\0');
        out += slices[i].image;
    }
    return out;
}

/// The Info.plist of a test bundle.
inline std::string infoPlist(const std::string& identifier, const std::string& executable = "Tool") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>" +
           identifier + "</string><key>CFBundleExecutable</key><string>" + executable +
           "</string><key>CFBundleName</key><string>Tool</string></dict></plist>\n";
}

/// Entitlements (XML) that list the given application groups.
inline std::string groupEntitlements(const std::vector<std::string>& groups) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>com.apple.security.app-sandbox</key><true/>"
                      "<key>com.apple.security.application-groups</key><array>";
    for (const auto& group : groups) {
        xml += "<string>" + group + "</string>";
    }
    return xml + "</array></dict></plist>\n";
}

/// Lays out "<name>.app" below a temporary folder: "Contents/Info.plist" and
/// "Contents/MacOS/<executable name>", or for a flat bundle both at the top. Returns the bundle path.
inline std::string writeBundle(const TempDir& dir, const std::string& name, const std::string& info,
                               const std::string& executable, const std::string& executableName = "Tool",
                               bool flat = false) {
    const std::string bundle = name + ".app";
    if (flat) {
        dir.write(bundle + "/Info.plist", info);
        dir.write(bundle + "/" + executableName, executable);
    } else {
        dir.write(bundle + "/Contents/Info.plist", info);
        dir.write(bundle + "/Contents/MacOS/" + executableName, executable);
    }
    return dir / bundle;
}

/// Finds the first code directory in a file by its magic and gives its unique hash with the hash
/// kind its header names: an independent view of what a linker wrote.
inline std::optional<std::string> firstCdhashIn(std::string_view file, std::size_t from = 0) {
    const std::string magic("\xFA\xDE\x0C\x02", 4);
    std::size_t at = file.find(magic, from);
    if (at == std::string_view::npos || at + 40 > file.size()) {
        return std::nullopt;
    }
    std::uint32_t length = getBig32(file, at + 4);
    if (at + length > file.size()) {
        return std::nullopt;
    }
    return cdhash(static_cast<Hash>(file[at + 37]), file.substr(at, length));
}

} // namespace ostrel::testing::macho
