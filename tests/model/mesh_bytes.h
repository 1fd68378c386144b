// Builds ".mesh" file bytes for tests: vertices as the eight stored 16-bit values, then indices.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// x, y, z, nx, ny, nz, u, v in thousandths.
using TMeshVertex = std::array<int16_t, 8>;

inline void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// vertexCount and triangleCount default to the sizes of the lists.
inline std::vector<uint8_t> MeshBytes(const std::vector<TMeshVertex>& vertices, const std::vector<uint16_t>& indices,
                                      int vertexCount = -1, int triangleCount = -1, const char* tag = "TRIS") {
  std::vector<uint8_t> out(tag, tag + 4);
  PutU16(out, static_cast<uint16_t>(vertexCount < 0 ? vertices.size() : vertexCount));
  PutU16(out, static_cast<uint16_t>(triangleCount < 0 ? indices.size() / 3 : triangleCount));
  for (const TMeshVertex& v : vertices)
    for (int16_t value : v) PutU16(out, static_cast<uint16_t>(value));
  for (uint16_t i : indices) PutU16(out, i);
  return out;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}
