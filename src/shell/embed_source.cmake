# What embed_assets.cmake and embed_icons.cmake share: a file's bytes as a C++
# initialiser, and the generated source, written only when it changes so that
# an unchanged input rebuilds nothing.

# byte_list(<file> <var>): the bytes of <file> as "0x..," each, in <var>.
function(byte_list file var)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(${var} "${bytes}" PARENT_SCOPE)
endfunction()

# write_embedded_table(<output> <from> <header> <type> <table> <accessor> <arrays> <rows>):
# a source including <header> whose <accessor>() answers the rows <rows> of
# <type> over the arrays <arrays>; <from> names the input in its first line.
function(write_embedded_table output from header type table accessor arrays rows)
  file(WRITE "${output}.new" "// Generated at build time from ${from}; do not edit.
#include \"${header}\"

namespace orlix::shell {
namespace {

${arrays}
constexpr ${type} ${table}[] = {
${rows}};

}  // namespace

std::span<const ${type}> ${accessor}() { return ${table}; }

}  // namespace orlix::shell
")
  file(COPY_FILE "${output}.new" "${output}" ONLY_IF_DIFFERENT)
  file(REMOVE "${output}.new")
endfunction()
