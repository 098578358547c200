#pragma once
// One decoder per compression method, one file each. Only the ones this build
// enables are compiled (see src/dependencies.cmake).

#include "zip/decoder.hpp"

namespace orlix::zip {

Status decode_stored(const EntryInfo& entry, CompressedInput& input, const DataSink& output);
Status decode_deflate(const EntryInfo& entry, CompressedInput& input, const DataSink& output);
Status decode_deflate64(const EntryInfo& entry, CompressedInput& input, const DataSink& output);
Status decode_bzip2(const EntryInfo& entry, CompressedInput& input, const DataSink& output);
Status decode_lzma(const EntryInfo& entry, CompressedInput& input, const DataSink& output);
Status decode_xz(const EntryInfo& entry, CompressedInput& input, const DataSink& output);
Status decode_zstd(const EntryInfo& entry, CompressedInput& input, const DataSink& output);

}  // namespace orlix::zip
