# Run as a script: turns a list of files into one C++ source of named byte strings.
#   cmake -DOUT=x.cpp -DNAMESPACE=ns -DFUNCTION=fn -DFILES="a;b" -P embed.cmake
set(body "")
set(entries "")
set(index 0)
foreach(path ${FILES})
  get_filename_component(name ${path} NAME)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "alignas(8) const char data_${index}[] = {${bytes} '\\0'};\n")
  string(APPEND entries "    {\"${name}\", std::string_view(data_${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUT}.new "// Generated at build time from the embedded files; do not edit.
#include <span>
#include <string_view>
#include \"core/embedded.h\"

namespace ${NAMESPACE} {
namespace {
${body}
const grazeling_core::EmbeddedFile files[] = {
${entries}    {\"\", std::string_view()},
};
}  // namespace

std::span<const grazeling_core::EmbeddedFile> ${FUNCTION}() {
  return std::span<const grazeling_core::EmbeddedFile>(files, ${index});
}
}  // namespace ${NAMESPACE}
")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
