# Turns one binary file into a C++ source whose function SYMBOL() returns its bytes.
# Usage: cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n"
"#include <cstddef>\n#include <cstdint>\n#include <span>\n\n"
"namespace launcher::assets {\n"
"namespace {\nconst std::uint8_t bytes[${size}] = {\n${bytes}\n};\n}\n"
"std::span<const std::uint8_t> ${SYMBOL}() { return {bytes, ${size}}; }\n"
"}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
