// Decoding of ".mesh" files with every count and index checked against the bytes present.
#include "meshreader.h"

#include <cstring>

namespace {

// Unpacks a mesh held in memory into float vertices and triangle indices. ReadMeshImage checks the
// header, then checks the counts against the size, and only then reads the little-endian 16-bit
// values in order. On failure both arrays are left empty, and the reason goes to error if the
// caller passed one.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool ReadMeshImage(const uint8_t* data, size_t size, TMeshImage* out, TString* error) {
  out->mVertices.clear();
  out->mIndices.clear();
  auto fail = [&](const TString& reason) {
    if (error) *error = reason;
    out->mVertices.clear();
    out->mIndices.clear();
    return false;
  };
  if (!data || size < 8) return fail("shorter than its header");
  if (std::memcmp(data, "TRIS", 4) != 0) return fail("no TRIS tag");
  const uint32_t vertexCount = ReadU16(data + 4);
  const uint32_t triangleCount = ReadU16(data + 6);
  const size_t vertexBytes = 16 * size_t{vertexCount};
  const size_t indexCount = 3 * size_t{triangleCount};
  // The size test above keeps size - 8 from wrapping. Three vertices and one triangle need 48 + 6
  // bytes after the header, 62 in total.
  if (size - 8 < vertexBytes + 2 * indexCount)
    return fail(TString::Format("%u vertices and %u triangles need %u bytes, the file has %u", vertexCount,
                                triangleCount, static_cast<unsigned>(8 + vertexBytes + 2 * indexCount),
                                static_cast<unsigned>(size)));
  out->mVertices.resize(TMeshImage::kFloatsPerVertex * vertexCount);
  const uint8_t* p = data + 8;
  for (float& f : out->mVertices) {
    // Values are signed thousandths: 0xFC18 is -1000 as int16_t and becomes -1.0.
    f = static_cast<float>(static_cast<int16_t>(ReadU16(p))) * 0.001f;
    p += 2;
  }
  out->mIndices.resize(indexCount);
  for (size_t i = 0; i < indexCount; ++i, p += 2) {
    const uint16_t index = ReadU16(p);
    if (index >= vertexCount)
      return fail(TString::Format("triangle %u names vertex %u of %u", static_cast<unsigned>(i / 3), index,
                                  vertexCount));
    out->mIndices[i] = index;
  }
  return true;
}
