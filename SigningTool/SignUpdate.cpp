// ostrel-sign-update: signs releases and update feeds for the application's updater.
//
//   ostrel-sign-update public-key --key <private-key.pem>
//       prints the Base64 public key that the application's information property list carries.
//   ostrel-sign-update release --key <private-key.pem> --build <n> --display <x.y.z> --url <https://…>
//   <archive.tar>
//       prints the feed entry of one release archive.
//   ostrel-sign-update feed --key <private-key.pem> <entry.json>...
//       prints the signed feed document listing the given entries.
//
// The private key is a PEM file (`openssl genpkey -algorithm ed25519 -out key.pem`) that only its
// owner can read; it is read from the given path only, and nothing of it is printed.

#include "OstrelDesktop/UpdateFeed.hpp"
#include "OstrelPlatform/Base64.hpp"

#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using namespace ostrel;

int usage() {
    std::cerr << "usage: ostrel-sign-update public-key --key <private-key.pem>\n"
                 "       ostrel-sign-update release --key <private-key.pem> --build <n> --display <version> "
                 "--url <https://…> <archive>\n"
                 "       ostrel-sign-update feed --key <private-key.pem> <entry.json>...\n";
    return 2;
}

int fail(const std::string& sentence) {
    std::cerr << "ostrel-sign-update: " << sentence << "\n";
    return 1;
}

std::optional<std::string> readWhole(const std::string& path, std::uint64_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    std::string text = out.str();
    if (text.size() > limit) {
        return std::nullopt;
    }
    return text;
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    std::string command = argv[1];
    std::map<std::string, std::string> options;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.starts_with("--")) {
            if (i + 1 >= argc) {
                return usage();
            }
            options[argument.substr(2)] = argv[++i];
        } else {
            files.push_back(argument);
        }
    }
    if (!options.contains("key")) {
        return usage();
    }
    std::string error;
    auto key = platform::Ed25519PrivateKey::readPemFile(options["key"], error);
    if (!key) {
        return fail(error);
    }

    if (command == "public-key" && files.empty()) {
        std::cout << platform::base64Encode(key->publicKey()) << "\n";
        return 0;
    }

    if (command == "release" && files.size() == 1 && options.contains("build") &&
        options.contains("display") && options.contains("url")) {
        if (!compareBuildVersions(options["build"], "0")) {
            return fail("The build version must be numbers joined by “.”.");
        }
        if (!isHttpsAddress(options["url"])) {
            return fail("The download address must be an https address with a host.");
        }
        auto archive = readWhole(files[0], maximumArchiveBytes);
        if (!archive || archive->empty()) {
            return fail("The archive “" + files[0] + "” could not be read.");
        }
        UpdateRelease release =
            signRelease(options["build"], options["display"], options["url"], bytesOf(*archive), *key);
        nlohmann::json payload = nlohmann::json::parse(feedPayload({release}));
        std::cout << payload["releases"][0].dump(2) << "\n";
        return 0;
    }

    if (command == "feed" && !files.empty()) {
        nlohmann::ordered_json releases = nlohmann::ordered_json::array();
        for (const auto& file : files) {
            auto text = readWhole(file, maximumFeedBytes);
            nlohmann::ordered_json entry =
                text ? nlohmann::ordered_json::parse(*text, nullptr, false) : nlohmann::ordered_json();
            if (!entry.is_object()) {
                return fail("The entry “" + file + "” is not a release entry.");
            }
            releases.push_back(std::move(entry));
        }
        nlohmann::ordered_json payload;
        payload["format"] = 1;
        payload["releases"] = std::move(releases);
        std::string document = signFeed(payload.dump(2), *key);
        // The application reads the feed exactly this way; a malformed entry stops here.
        UpdateFeedReading reading = readSignedFeed(document, key->publicKey());
        if (reading.error) {
            return fail(*reading.error);
        }
        std::cout << document;
        return 0;
    }
    return usage();
}
