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

  TVertexSet(void* vertices, int32_t count) : mRecord(std::make_unique<TRecord>()) {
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
