// TModel on the software device: ".mesh" loading into a device vertex buffer, registry sharing,
// release before and reload after a display reset.
#include "model.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "debug.h"
#include "meshreader.h"
#include "platform.h"
#include "platform/directx.h"
#include "platform/dxdisplayhandler.h"
#include "platform/dxtexturedata.h"
#include "platform/os/swdevice.h"

// Loads a mesh file into a device vertex buffer plus an index array in ordinary memory, and shares
// live models by file name through the asset registry. Load needs a working display and replaces
// mData as it goes. Around a display reset, Release drops only the vertex buffer and Restore reads
// the file again by its stored name.
class TModelData {
 public:
  std::unique_ptr<TSwVertexBuffer> mVertexBuffer;  // format 0x112, mVertexCount vertices
  int32_t mVertexCount = 0;
  std::vector<uint16_t> mIndices;
  int32_t mIndexCount = 0;
  TString mFileName;
};

namespace {

// The whole file, at most one byte beyond the largest well-formed mesh; false on a read error.
bool ReadWholeFile(FILE* file, std::vector<uint8_t>* bytes) {
  // The extra byte lets an oversized file be told from one of exactly the largest size.
  bytes->resize(kMeshMaxFileSize + 1);
  const size_t got = std::fread(bytes->data(), 1, bytes->size(), file);
  const bool ok = !std::ferror(file);
  bytes->resize(got);
  return ok;
}

}  // namespace

TModel::TModel() = default;

TModel::~TModel() = default;

TModelPtr TModel::Get(const TString& fileName) {
  if (TModelPtr live = GetAsset<TModel>(fileName)) return live;
  TModelPtr model(new TModel());
  if (!model->Load(fileName)) return TModelPtr();
  // Only a loaded model is registered, so a failed name is tried afresh at the next Get.
  if (TAssetRegistry* registry = GetAssetRegistry()) registry->Set(fileName, model);
  return model;
}

bool TModel::Load(const TString& fileName) {
  TDxDisplayHandlerData* display = DxHandlerData();
  if (!display || !display->mDirect3D || !display->mDevice) return false;
  // The old mesh is given up here, so any later failure leaves the model without it.
  mData.reset();
  TPlatform* platform = GetPlatform();
  if (!platform || fileName.Find(".mesh") < 0) return false;
  TString resolved;
  FILE* file = platform->GetData()->OpenDataFile(fileName, resolved);
  if (!file) return false;
  mData.reset(new TModelData());
  std::vector<uint8_t> bytes;
  const bool read = ReadWholeFile(file, &bytes);
  std::fclose(file);
  TMeshImage mesh;
  TString error;
  if (!read) error = "read error";
  if (!read || !ReadMeshImage(bytes.data(), bytes.size(), &mesh, &error)) {
    LogPrintf("TModel::Load: %s: %s", fileName.CStr(), error.CStr());
    return false;
  }
  TModelData& d = *mData;
  d.mVertexCount = static_cast<int32_t>(mesh.VertexCount());
  d.mIndices = std::move(mesh.mIndices);
  // Counted from the member, because the move above has taken the indices out of mesh.
  d.mIndexCount = static_cast<int32_t>(d.mIndices.size());
  // Without a buffer there is nothing to fill: the load fails rather than writing through none.
  if (SwFailed(DXCHECK(display->mDevice->CreateVertexBuffer(kVertexFormatModel, mesh.VertexCount(), &d.mVertexBuffer))) ||
      !d.mVertexBuffer) {
    LogPrintf("TModel::Load: %s: no vertex buffer for %d vertices", fileName.CStr(), d.mVertexCount);
    d.mVertexBuffer.reset();
    return false;
  }
  void* locked = nullptr;
  uint32_t lockedSize = 0;
  if (SwFailed(DXCHECK(d.mVertexBuffer->Lock(&locked, &lockedSize)))) return false;
  const size_t bytesNeeded = mesh.mVertices.size() * sizeof(float);
  // The copy runs only if the buffer can hold all of it; a short one is still unlocked before the
  // load fails.
  if (lockedSize >= bytesNeeded) std::memcpy(locked, mesh.mVertices.data(), bytesNeeded);
  DXCHECK(d.mVertexBuffer->Unlock());
  if (lockedSize < bytesNeeded) return false;
  // Set last, so a name marks a complete load; Restore skips models without one.
  d.mFileName = fileName;
  return true;
}

void TModel::Release() {
  // Indices, counts and name survive, but GetVertices returns null until the buffer is rebuilt.
  if (mData) mData->mVertexBuffer.reset();
}

void TModel::Restore() {
  if (!mData || mData->mFileName.Length() == 0) return;
  // A copy is needed because Load destroys the mData that holds the name.
  const TString name = mData->mFileName;
  if (Load(name)) return;
  LogPrintf("TModel::Restore: %s could not be loaded again", name.CStr());
  // Keep the name so that the next restore tries again.
  if (!mData) mData.reset(new TModelData());
  mData->mFileName = name;
}

const void* TModel::GetVertices() const {
  return mData && mData->mVertexBuffer ? mData->mVertexBuffer->Data() : nullptr;
}

int32_t TModel::GetVertexCount() const { return mData ? mData->mVertexCount : 0; }

const uint16_t* TModel::GetIndices() const { return mData && !mData->mIndices.empty() ? mData->mIndices.data() : nullptr; }

int32_t TModel::GetIndexCount() const { return mData ? mData->mIndexCount : 0; }

TString TModel::GetFileName() const { return mData ? mData->mFileName : TString(); }
