#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ostrel::platform {

/// Bytes that can be read at any offset without reading the rest: an open file (`pread`) or a
/// buffer in memory. Parsers of large files read only the parts they need through it.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    /// The number of bytes, fixed when the source was made.
    virtual std::uint64_t size() const = 0;
    /// Fills `out` with the bytes at `offset`; false when they are not all there or cannot be read.
    virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

/// A buffer in memory; the bytes must outlive the source.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

/// An open file read with `pread`; its size is the one `fstat` gave when the source was made. The
/// descriptor stays owned by the caller.
class FileByteSource final : public ByteSource {
public:
    FileByteSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    int fd_;
    std::uint64_t size_;
};

} // namespace ostrel::platform
