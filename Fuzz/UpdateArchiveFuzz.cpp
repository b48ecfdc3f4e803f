// A release archive is unpacked only after its signature holds, but the unpacker must still never
// crash, and never create anything outside the folder it unpacks into.
#include "UpdateArchive.hpp"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string base = [] {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/ostrel-archive-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return pattern;
    }();
    static const bool cleanup = [] { return std::atexit([] { std::filesystem::remove_all(base); }) == 0; }();
    (void)cleanup;
    std::string target = base + "/out";
    std::filesystem::remove_all(target);
    std::filesystem::create_directory(target);

    int archive = ::memfd_create("archive", MFD_CLOEXEC);
    if (archive < 0 || ::write(archive, data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    int folder = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    (void)ostrel::unpackReleaseArchive(archive, folder);
    ::close(folder);
    ::close(archive);

    for (const auto& entry : std::filesystem::directory_iterator(base)) {
        if (entry.path().filename() != "out") {
            std::abort();
        }
    }
    return 0;
}
