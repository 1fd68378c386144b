# Writes a binary file as a C++ byte array: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed_chunk.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n\n"
  "extern const unsigned char ${NAME}[] = {\n  ${bytes}\n};\n"
  "extern const size_t ${NAME}Size = sizeof(${NAME});\n")
