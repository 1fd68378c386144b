// Anti-aliased scan converter of vector paths into coloured line spans, with a span cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Pre-transformed vertex (format 452): position, rhw, diffuse and specular ARGB, one uv pair.
struct TTextVertex {
  float mX, mY, mZ, mRhw;
  uint32_t mDiffuse, mSpecular;
  float mU, mV;
};
static_assert(sizeof(TTextVertex) == 32, "format 452 vertices are 32 bytes");

// Where the rasteriser's lines go, and the render target its calibration measures.
class TTextDevice {
public:
  virtual ~TTextDevice() = default;
  virtual void UnbindTexture() {}
  // Draws count vertices as a line list (two vertices a line).
  virtual void DrawLines(const TTextVertex* vertices, int count) = 0;
  // Makes the 1024 x 512 calibration target, fills (0, 0, 800, 4) opaque black and starts
  // 2D drawing into it; false when no target can be made.
  virtual bool BeginCalibrationTarget() { return false; }
  virtual void EndCalibrationTarget() {}
  // Gives read access to the target's 32-bit ARGB pixels (pitch in pixels).
  virtual bool LockCalibrationTarget(const uint32_t** pixels, int* pitch) { return false; }
  virtual void UnlockCalibrationTarget() {}
};

// Colour of four floats 0 to 1.
struct TTextColor {
  float mR = 0, mG = 0, mB = 0, mA = 0;
  bool operator==(const TTextColor&) const = default;
};

// Each float channel x 255, truncated, as 0xAARRGGBB.
uint32_t PackColor(const TTextColor& c);

// Path commands; coordinates are signed 16-bit little-endian values in 1/128 units.
enum TPathCommand : uint8_t {
  kPathNewGroup = 1,   // new fill group: colour base = colours so far, slots cleared
  kPathLeftFill = 2,   // 1 byte: left fill slot (0 none, else colour base + n)
  kPathRightFill = 3,  // 1 byte: right fill slot
  kPathMoveTo = 4,     // x, y
  kPathLineTo = 5,     // x, y
  kPathCurveTo = 6,    // cx, cy, x, y: quadratic, drawn as 3 segments
  kPathColor = 7,      // r, g, b: defines the next colour slot
  kPathEnd = 8,        // end of the path
};

// Appends a coordinate pair of a path (values in 1/128 units, clamped to 16 bits).
void WritePathPoint(std::vector<uint8_t>& path, float x, float y);

class TVecRasterizer {
public:
  static constexpr int kSpanLength = 800;  // coverage cells per layer row
  static constexpr int kCacheBuckets = 2039;
  // The cache is dropped whole past these sizes, so changing scales cannot exhaust memory.
  static constexpr size_t kMaxCacheRecords = 1u << 20;
  static constexpr size_t kMaxCacheEntries = 16384;

  explicit TVecRasterizer(TTextDevice* device);
  // Owns its device.
  explicit TVecRasterizer(std::unique_ptr<TTextDevice> device);
  ~TVecRasterizer();
  TVecRasterizer(const TVecRasterizer&) = delete;
  TVecRasterizer& operator=(const TVecRasterizer&) = delete;

  void SetSlotColor(int slot, const TTextColor& color, float alphaFactor);
  void SetPen(float x, float y);
  void SetScale(float scaleX, float scaleY) { mScaleX = scaleX; mScaleY = scaleY; }
  // Stroke widths in pixels: 0 outline, 1 bold; 0 switches a stroke off.
  void SetStrokeWidth(int stroke, float width) { mStrokeWidth[stroke & 1] = width; }
  void SetItalic(bool on) { mItalic = on; }
  void SetRotation(float cosine, float sine) { mRotCos = cosine; mRotSin = sine; }

  // Draws a path at the pen plus (x, y) quarter pixels. Paths that live only for one call
  // (cache = false) are never cached, since their address says nothing about their shape.
  void DrawPath(const uint8_t* path, int x, int y, bool cache = true);
  void Finish() { FlushLines(); }
  void FlushLines();
  void CalibrateText();

  int GetBatchSize() const { return mBatchSize; }
  void GetLineOffsets(float* startX, float* endX, float* y) const;
  void SetLineOffsets(float startX, float endX, float y);
  size_t GetCacheEntryCount() const { return mEntryCount; }
  void ClearSpanCache();
  // The even-odd forms use vector instructions (SSSE3, POPCNT, a carry-less multiply) and BMI2
  // where the processor has them; off selects the portable forms (which must give the same
  // picture).
  void SetProcessorExtensions(bool on);

private:
  struct Edge;
  struct SpanRecord {
    int16_t mX1, mX2, mY;
    uint8_t mCoverage, mLayer;
  };
  struct CacheKey {
    const uint8_t* mOutline;
    int32_t mPhaseX, mPhaseY;
    float mScaleX, mScaleY, mStroke0, mStroke1;
    int32_t mItalic;
    float mRotCos, mRotSin;
    bool operator==(const CacheKey&) const = default;
  };
  struct CacheEntry {
    CacheKey mKey;
    size_t mFirstRecord;
    int mNext;
  };

  void ReplaySpans(size_t first, int baseX, int baseY);
  void ScanConvert(const uint8_t* path, int phaseX, int phaseY);
  bool ScanConvertEvenOdd(int layer);
  bool ConvertPlainFill(const uint8_t* path);
  bool ConvertPlainFillBody(const uint8_t* path);
  bool ConvertPlainFillBmi2(const uint8_t* path);
  void EvenOddRows(int rowBase, int rowEnd, int wordLo, int words, int layer);
  void EvenOddRowsPortable(int rowBase, int rowEnd, int wordLo, int words, int layer);
  void EvenOddRowsVector(int rowBase, int rowEnd, int wordLo, int words, int layer);
  void EmitRowRuns(int firstCell, int cells, int row, int layer, int changeCount);
  void ReadPath(const uint8_t* path);
  // Path units to quarter pixels: italic shear, scale, rotation and the pen phase.
  void Transform(float x, float y, float* tx, float* ty) const {
    *tx = mXx * x + mXy * y + mPhaseX;
    *ty = mYx * x + mYy * y + mPhaseY;
  }
  // A path point: path units, transformed to quarter pixels, and the scanline index of its y.
  struct TPoint {
    float mX, mY, mTx, mTy;
    int mRow;
  };
  void AddSegment(const TPoint& a, const TPoint& b);
  void AddEdge(float x0, float y0, float x1, float y1, int slot, int group, bool stroke);
  void PushEdge(float x0, float y0, float x1, float y1, int top, int bottomEnd, int slot, int group, int dir);
  void AccumulateSpan(int layer, int x1, int x2);
  void AccumulateClamped(int layer, int s, int e);
  void EmitRow(int row);
  void EmitLine(int cell1, int cell2, int row, uint32_t color, int layer, int coverage);
  void EmitSpanLine(int cell1, int cell2, int row, uint32_t color, int layer, int coverage);
  void PushLine(float x1, float x2, float y, uint32_t color);
  bool RunCalibration();
  static size_t HashKey(const CacheKey& key);

  std::unique_ptr<TTextDevice> mOwnedDevice;
  TTextDevice* mDevice;
  bool mUseVectorRows;
  bool mUseBmi2;

  // Colours: 256 slots in four layers, a 32-entry coverage ramp and a 4-entry edge ramp per layer.
  uint8_t mSlotLayer[256];
  uint32_t mRamp[4][32];
  uint32_t mEdgeRamp[4][4];

  int mPenX = 0, mPenY = 0;
  float mScaleX = 1, mScaleY = 1;
  float mStrokeWidth[2] = {0, 0};
  bool mItalic = false;
  float mRotCos = 1, mRotSin = 0;
  float mOffsetStartX = 0.25f, mOffsetEndX = 0.25f, mOffsetY = 0.25f;
  int mBatchSize = 256;

  // Scan conversion state, reused between calls.
  std::vector<Edge> mEdges;
  std::vector<int32_t> mBuckets;  // first edge of each quarter-pixel scanline, -1 for none
  int mScanCount = 0;
  int mScanOrigin = 0;
  int mFirstScan = 0, mLastScan = -1;
  std::vector<Edge> mActive;  // edges crossing the current scanline, by x
  std::vector<uint64_t> mBits;  // even-odd crossing bits, one row per scanline
  std::vector<TPoint> mPoints;          // plain fills: transformed path points, by contour (scratch)
  std::vector<uint32_t> mContourEnds;   // end of each contour in mPoints
  std::vector<int32_t> mGroupState;  // per group: fill slot or stroke winding
  int mGroupCount = 0;
  int32_t mCells[4][kSpanLength + 2];
  // One pixel row of the even-odd form: cell coverage, and a bit per cell where it changes
  // (and one past the row's last cell).
  alignas(16) uint8_t mRowCells[kSpanLength + 16];
  uint64_t mRowChanges[kSpanLength / 64 + 1];
  bool mLayerTouched[4];
  bool mAnyTouched = false;
  // Cells the glyph being converted can reach, and whether its spans may leave the row.
  int mCellLo = 0, mCellHi = -1;
  bool mClampSpans = false;
  float mMinX = 0, mMaxX = 0;
  float mXx = 1, mXy = 0, mYx = 0, mYy = 1, mPhaseX = 0, mPhaseY = 0;
  // Fill state of the path being read.
  int mColorCount = 0, mColorBase = 0, mGroup = 2, mLeftSlot = 0, mRightSlot = 0;
  // Every edge is a fill edge of group 2 with this slot (-1: not so), so the even-odd rule
  // pairs the sorted crossings directly.
  int mSingleSlot = -1;

  // Where the glyph being drawn sits: pen plus the whole pixels of its offset.
  int mBaseX = 0, mBaseY = 0;
  bool mRecording = false;

  static constexpr int kMaxBatch = 256;
  TTextVertex mBatch[kMaxBatch];
  int mBatchCount = 0;
  std::vector<int> mBucketHeads;  // span cache hash buckets
  std::vector<CacheEntry> mEntries;
  std::vector<SpanRecord> mRecords;
  size_t mEntryCount = 0;
};

// The platform's rasteriser: draws through the platform's display forwarders. Created at the
// first display set-up and calibrated at once.
TVecRasterizer* CreatePlatformTextRasterizer();

// Fills the rectangle (x1, y1)-(x2, y2), in path units, at (x, y) quarter pixels from the pen.
void FillRectPath(TVecRasterizer& rasterizer, float x1, float y1, float x2, float y2, int x, int y);
