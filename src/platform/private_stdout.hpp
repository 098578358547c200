#pragma once
// Standard output kept for the process's own lines: programs it starts (the
// game, through launch_game) inherit standard error in its place, so nothing
// they print can mix into a stream that others read line by line.

#include <cstdio>

#include "base/handle.hpp"

namespace orlix::platform {

using OutputStream = Handle<std::FILE, &std::fclose>;

// Call once, before any thread or child process starts. Answers a stream on a
// private copy of standard output and points the standard output descriptor at
// standard error. When that cannot be done, answers no stream and changes
// nothing; the caller then keeps writing to stdout. Lines end in LF alone on
// every system (orlix-invoke).
OutputStream make_stdout_private();

}  // namespace orlix::platform
