// TModel: a triangle-mesh asset read from a ".mesh" file into a vertex buffer (format 0x112) and
// an index array, shared by file name through the asset registry.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/shared_ptr.hpp>

#include "asset.h"
#include "tstring.h"

class TModel;
class TModelData;
typedef boost::shared_ptr<TModel> TModelPtr;

class TModel : public TAsset {
  TB_ASSET_CLASS(TModel, TAsset)

 public:
  ~TModel() override;

  // The live model registered under the name, or a new one loaded and registered; empty when the
  // load fails (nothing is registered then).
  static TModelPtr Get(const TString& fileName);
  // false without a display, for a name without ".mesh", a missing or malformed file, or a
  // device failure; the reason is logged.
  bool Load(const TString& fileName);
  // Drops the vertex buffer before a display reset.
  void Release() override;
  // Loads the file again after the reset.
  void Restore() override;

  // The vertex buffer's vertices (format 0x112: position, normal, u, v; 32 bytes each); null
  // without a buffer. Valid until the next Release or Load.
  const void* GetVertices() const;
  int32_t GetVertexCount() const;
  const uint16_t* GetIndices() const;
  int32_t GetIndexCount() const;
  TString GetFileName() const;

 protected:
  TModel();

 private:
  std::unique_ptr<TModelData> mData;
};
