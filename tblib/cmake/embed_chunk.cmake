# Writes the bytes of INPUT as a C++ array VARIABLE (and VARIABLE##Size) into OUTPUT.
# Run with cmake -DINPUT=... -DOUTPUT=... -DVARIABLE=... -P embed_chunk.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n\n"
  "extern const unsigned char ${VARIABLE}[];\nextern const size_t ${VARIABLE}Size;\n"
  "const unsigned char ${VARIABLE}[] = {\n${bytes}\n};\nconst size_t ${VARIABLE}Size = ${size};\n")
