// Ogg Vorbis through vorbisfile: whole decoding of in-memory sounds and the readers streams play from.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "debug.h"
#include "platform/sounddata.h"

namespace {
constexpr int kReadChunk = 4096;          // bytes asked of vorbisfile per call
constexpr int kMaxHoles = 64;             // gaps skipped in one read before it counts as the end
constexpr double kMaxMemorySeconds = 600.0;  // longest sound decoded whole
constexpr double kMemoryPadSeconds = 0.1;

// One vorbisfile read of up to bytes: > 0 bytes, 0 at the end, < 0 for damage (gaps are skipped).
long DecodeSome(OggVorbis_File* file, uint8_t* out, uint32_t bytes, int* holes) {
  for (;;) {
    int bitstream = 0;
    long got = ov_read(file, reinterpret_cast<char*>(out), static_cast<int>(std::min<uint32_t>(bytes, kReadChunk)),
                       0, 2, 1, &bitstream);
    if (got == OV_HOLE && ++*holes <= kMaxHoles) continue;
    return got;
  }
}
}  // namespace

// ---- TOggSource ----

bool TOggSource::Open(FILE* file, const TString& path, bool inMemory) {
  OggVorbis_File vf;
  if (ov_open_callbacks(file, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
    std::fclose(file);
    LogPrintf("OGG file could not be opened");
    return false;
  }
  // From here on ov_clear closes the file.
  vorbis_info* info = ov_info(&vf, -1);
  mPath = path;
  mInMemory = inMemory;
  mRate = info ? static_cast<int>(info->rate) : 0;
  mChannels = info ? info->channels : 0;
  mDuration = ov_time_total(&vf, -1);
  if (mRate <= 0 || mChannels <= 0 || !(mDuration > 0.0)) {
    LogPrintf("OGG file has no playable length: %s", path.CStr());
    ov_clear(&vf);
    return false;
  }
  if (!inMemory) {
    ov_clear(&vf);
    return true;
  }
  if (mDuration > kMaxMemorySeconds) {
    LogPrintf("OGG file too long to keep in memory: %s", path.CStr());
    ov_clear(&vf);
    return false;
  }

  // Whole frames only, so a looping effect never rewinds inside a sample.
  uint32_t frameBytes = static_cast<uint32_t>(mChannels) * 2;
  double size = std::trunc((mDuration + kMemoryPadSeconds) * mRate * frameBytes);
  mPcmBytes = static_cast<uint32_t>(size) / frameBytes * frameBytes;
  mPcm.assign(mPcmBytes, 0);
  uint32_t filled = 0;
  int holes = 0;
  while (filled < mPcmBytes) {
    long got = DecodeSome(&vf, mPcm.data() + filled, mPcmBytes - filled, &holes);
    if (got == 0) break;
    if (got < 0) {
      LogPrintf("OGG file is damaged (%ld): %s", got, path.CStr());
      ov_clear(&vf);
      mPcm.clear();
      mPcmBytes = 0;
      return false;
    }
    filled += static_cast<uint32_t>(got);
  }
  ov_clear(&vf);
  return true;
}

// ---- TOggReader ----

TOggReader::TOggReader(std::shared_ptr<TSoundData> data) : mData(std::move(data)) {}

TOggReader::~TOggReader() { Release(); }

bool TOggReader::Open() {
  if (!mData || mData->mSource.mInMemory || mFile) return true;
  FILE* file = std::fopen(mData->mSource.mPath.CStr(), "rb");
  if (!file) {
    LogPrintf("OGG file not found: %s", mData->mFileName.CStr());
    return false;
  }
  mFile = new OggVorbis_File;
  if (ov_open_callbacks(file, mFile, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
    std::fclose(file);
    delete mFile;
    mFile = nullptr;
    LogPrintf("OGG file could not be opened");
    return false;
  }
  return true;
}

void TOggReader::Release() {
  if (!mFile) return;
  ov_clear(mFile);
  delete mFile;
  mFile = nullptr;
}

void TOggReader::Rewind() {
  if (mFile) {
    ov_pcm_seek(mFile, 0);
  } else {
    mPosition = 0;
  }
}

bool TOggReader::ReadOnce(uint32_t bytes, uint8_t* buffer, uint32_t* read) {
  *read = 0;
  if (!mData) return true;
  const TOggSource& source = mData->mSource;
  if (source.mInMemory) {
    uint32_t left = source.mPcmBytes - std::min(mPosition, source.mPcmBytes);
    uint32_t n = std::min(bytes, left);
    bool end = static_cast<uint64_t>(mPosition) + bytes > source.mPcmBytes;
    if (n > 0) std::memcpy(buffer, source.mPcm.data() + mPosition, n);
    mPosition += n;
    *read = n;
    return !end;
  }
  if (!mFile) return true;
  uint32_t total = 0;
  int holes = 0;
  while (total < bytes) {
    long got = DecodeSome(mFile, buffer + total, bytes - total, &holes);
    if (got <= 0) break;  // the end, or damage treated as the end
    total += static_cast<uint32_t>(got);
  }
  *read = total;
  return total == bytes;
}

bool TOggReader::Read(uint32_t bytes, uint8_t* buffer, uint32_t* read, bool loop) {
  std::memset(buffer, 0, bytes);
  uint32_t total = 0;
  bool rewound = false;
  // Iterative, and a rewind that yields nothing ends the sound instead of looping for ever.
  for (;;) {
    uint32_t got = 0;
    bool more = ReadOnce(bytes - total, buffer + total, &got);
    total += got;
    if (more || !loop || (rewound && got == 0)) {
      if (read) *read = total;
      return more;
    }
    Rewind();
    rewound = true;
  }
}
