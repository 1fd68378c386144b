// TVertexSet: a batch of pre-transformed vertices handed to the display (the vertices stay the caller's).
#pragma once

#include <cstdint>
#include <memory>

class TVertexSet {
 public:
  // Pre-transformed position, diffuse and specular colour, one texture coordinate pair.
  static constexpr uint32_t kFormat = 452;

  struct TRecord {
    uint32_t mFormat = kFormat;
    void* mVertices = nullptr;  // owned by the caller
    int32_t mCount = 0;
  };

  // format: a vertex format of the display (32 bytes a vertex); 2D batches keep the default.
  TVertexSet(void* vertices, int32_t count, uint32_t format = kFormat) : mRecord(std::make_unique<TRecord>()) {
    mRecord->mFormat = format;
    mRecord->mVertices = vertices;
    mRecord->mCount = count;
  }
  void SetCount(int32_t count) { mRecord->mCount = count; }
  uint32_t GetFormat() const { return mRecord->mFormat; }
  void* GetVertices() const { return mRecord->mVertices; }
  int32_t GetCount() const { return mRecord->mCount; }

 private:
  std::unique_ptr<TRecord> mRecord;
};
