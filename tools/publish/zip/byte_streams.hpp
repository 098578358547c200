#pragma once
// What the ZIP writer reads from and writes to, opened by its caller: the
// writer itself opens no file, so it needs nothing of the system's.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/result.hpp"

namespace orlix::zip {

// One pass over a source's bytes, front to back.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Reads until `into` is full or the bytes end; answers how many came.
    virtual Result<std::size_t> read(std::span<std::uint8_t> into) = 0;
};

// An entry's bytes. Sized once before the archive is written, then opened for
// each pass (on the writer's reading thread; once more for a large entry that
// ends up stored), so it must answer from any one thread at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual Result<std::uint64_t> size() const = 0;
    virtual Result<std::unique_ptr<ByteReader>> open() const = 0;
    // The source's name in failure texts.
    virtual std::string label() const = 0;
};

// The archive being written: sequential writes, plus seeks back to rewrite a
// header or an entry's data in place.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual std::uint64_t position() const = 0;
    virtual Status write(std::span<const std::uint8_t> bytes) = 0;
    virtual Status seek(std::uint64_t offset) = 0;
    // The archive is complete at `size` bytes: what is buffered goes out, and
    // what earlier writes left beyond `size` (an entry rewritten shorter, as
    // stored) is cut off.
    virtual Status finish(std::uint64_t size) = 0;
};

}  // namespace orlix::zip
