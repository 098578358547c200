#pragma once
// Reading a span full from a std::filebuf (or any stream buffer), shared by
// the archive reader and the writer's sources. The library reports a failed
// read by throwing or by a negative count, and leaves the reason in errno.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <fstream>
#include <span>

namespace orlix::zip {

struct FilebufRead {
    std::size_t bytes = 0;  // how many came
    int error = 0;          // the errno of a failed read; 0 when the span is full or the file ended first
};

// Reads until `into` is full, the file ends or a read fails.
inline FilebufRead read_into(std::streambuf& file, std::span<std::uint8_t> into) {
    FilebufRead result;
    while (result.bytes < into.size()) {
        errno = 0;
        std::streamsize got = 0;
        try {
            got = file.sgetn(reinterpret_cast<char*>(into.data() + result.bytes),
                             static_cast<std::streamsize>(into.size() - result.bytes));
        } catch (const std::exception&) {
            got = -1;
        }
        if (got < 0) result.error = errno != 0 ? errno : EIO;
        if (got == 0) result.error = errno;
        if (got <= 0) return result;
        result.bytes += static_cast<std::size_t>(got);
    }
    return result;
}

}  // namespace orlix::zip
