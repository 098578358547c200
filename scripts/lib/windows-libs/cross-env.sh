# Sourced by the library builders: the mingw-w64 tools they cross-build with.
# The -posix compilers, like cmake/mingw-w64-x86_64.cmake, so the libraries
# and the launcher share one runtime.
host=x86_64-w64-mingw32
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
# No debug information: the libraries are linked, not debugged.
export CFLAGS="-O2"
# Parallel jobs per builder; scripts/windows-libs.sh runs two builders at once.
jobs=${ORLIX_WINDOWS_LIBS_JOBS:-2}
