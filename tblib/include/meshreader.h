// The ".mesh" triangle-mesh file: "TRIS", u16 vertex count V, u16 triangle count T, V vertices of
// eight signed 16-bit values (x, y, z, nx, ny, nz, u, v; each x 0.001), then T x 3 u16 indices.
// All values little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tstring.h"

struct TMeshImage {
  static constexpr size_t kFloatsPerVertex = 8;  // position, normal, texture coordinates
  std::vector<float> mVertices;                  // kFloatsPerVertex per vertex
  std::vector<uint16_t> mIndices;                // three per triangle, each below the vertex count
  uint32_t VertexCount() const { return static_cast<uint32_t>(mVertices.size() / kFloatsPerVertex); }
};

// The largest well-formed file (bytes after it are ignored).
constexpr size_t kMeshMaxFileSize = 8 + 16 * size_t{65535} + 6 * size_t{65535};

// Decodes a whole file. false with a reason in `error` for a wrong tag, a file shorter than its
// counts, or an index that names no vertex; `out` is then left empty.
bool ReadMeshImage(const uint8_t* data, size_t size, TMeshImage* out, TString* error);
