// Fuzz target: the ".mesh" reader on arbitrary bytes; a decoded mesh must satisfy its invariants.
#include <cstdint>
#include <cstdlib>

#include "meshreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMeshImage mesh;
  TString error;
  if (ReadMeshImage(data, size, &mesh, &error)) {
    if (mesh.mVertices.size() % TMeshImage::kFloatsPerVertex != 0 || mesh.mIndices.size() % 3 != 0) std::abort();
    for (uint16_t index : mesh.mIndices)
      if (index >= mesh.VertexCount()) std::abort();
  } else if (!mesh.mVertices.empty() || !mesh.mIndices.empty() || error.IsEmpty()) {
    std::abort();
  }
  return 0;
}
