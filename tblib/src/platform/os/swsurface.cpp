// Surfaces of the software device: memory, locking, blits with conversion, flips and loss.
#include "platform/os/swsurface.h"

#include <algorithm>
#include <cstring>

#include "platform/os/swfaults.h"

namespace {

// Keeps pixel surfaces in heap memory and copies, fills and swaps them on the CPU. Make validates
// a description and has Allocate provide zeroed pixels; the drawing calls then test for loss, ask
// TSwFaults for an injected result, and finally touch memory. Loss is a comparison of epochs: a
// surface remembers the epoch it was made or restored in and counts as lost once TSwFaults reports
// another. Blits, flips, restores and clipper resizes hold the pixel mutex of a primary surface
// while they work, and code that changes pixels finishes with Touch.
std::atomic<uint64_t> gVideoMemoryInUse{0};

// Clips r in place and returns whether anything is left. On false, r may be inverted, so callers
// must not use it. Touching edges count as empty: 0..10 against 10..20 gives left 10, right 10.
bool Intersect(TSwRect& r, const TSwRect& bounds) {
  r.left = std::max(r.left, bounds.left);
  r.top = std::max(r.top, bounds.top);
  r.right = std::min(r.right, bounds.right);
  r.bottom = std::min(r.bottom, bounds.bottom);
  return r.left < r.right && r.top < r.bottom;
}

// Locks the pixel mutex of a primary surface (the only one shared between threads).
class TPrimaryLock {
 public:
  // A null or non-primary surface leaves mSurface null, which turns both constructor and
  // destructor into no-ops, so callers can take the lock unconditionally.
  explicit TPrimaryLock(TSwSurface* s) : mSurface(s && (s->Caps() & kCapsPrimarySurface) ? s : nullptr) {
    if (mSurface) mSurface->PixelMutex().lock();
  }
  ~TPrimaryLock() {
    if (mSurface) mSurface->PixelMutex().unlock();
  }
  TPrimaryLock(const TPrimaryLock&) = delete;
  TPrimaryLock& operator=(const TPrimaryLock&) = delete;

 private:
  TSwSurface* mSurface;
};

}  // namespace

// The counter is 64 bits wide and the result saturates at 0xFFFFFFFF instead of wrapping to a
// small number.
uint32_t SwVideoMemoryInUse() {
  return static_cast<uint32_t>(std::min<uint64_t>(gVideoMemoryInUse.load(), 0xFFFFFFFFu));
}

TSwPalette::TSwPalette(const uint32_t* entries) {
  if (entries)
    std::memcpy(mEntries, entries, sizeof mEntries);
  else
    std::memset(mEntries, 0, sizeof mEntries);
}

TSwResult TSwPalette::GetEntries(uint32_t start, uint32_t count, uint32_t* out) const {
  // Comparing count with 256 - start avoids the overflow that start + count could have: start 200
  // with count 0xFFFFFFF0 would wrap to a small sum. Start 256 with count 0 passes and copies
  // nothing.
  if (!out || start > 256 || count > 256 - start) return kSwErrInvalidParams;
  std::memcpy(out, mEntries + start, count * 4);
  return kSwOk;
}

TSwResult TSwPalette::SetEntries(uint32_t start, uint32_t count, const uint32_t* in) {
  if (!in || start > 256 || count > 256 - start) return kSwErrInvalidParams;
  std::memcpy(mEntries + start, in, count * 4);
  return kSwOk;
}

void TSwClipper::SetWindowRect(const TSwRect& rect) {
  // The rectangle is copied as a whole under the mutex, so a reader on another thread never sees
  // edges from two different updates.
  std::lock_guard<std::mutex> lock(mMutex);
  mRect = rect;
}

TSwRect TSwClipper::GetWindowRect() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mRect;
}

TSwSurfacePtr TSwSurface::Make(const TSwSurfaceDesc& desc) {
  if (desc.mWidth <= 0 || desc.mHeight <= 0 || desc.mWidth > 16384 || desc.mHeight > 16384)
    return nullptr;
  if (!desc.mFormat.mBitCount) return nullptr;
  TSwSurfacePtr s(new TSwSurface());
  s->mDesc = desc;
  s->mDesc.mFlags |= kDescCaps | kDescWidth | kDescHeight | kDescPitch | kDescPixelFormat;
  // Stamping the current epoch makes a new surface start out as not lost, even if losses happened
  // before it was made.
  s->mEpoch = TSwFaults::Get().LossEpoch();
  if (!s->Allocate()) return nullptr;
  return s;
}

// Replaces the pixel memory with a zeroed block for the size in mDesc, so earlier contents are
// gone and pointers handed out by Lock become stale. Also used for resizing, which is why it
// adjusts the usage counter by old and new size.
bool TSwSurface::Allocate() {
  const int32_t bpp = static_cast<int32_t>(SwBytesPerPixel(mDesc.mFormat));
  // Rows are padded to a multiple of 16 bytes: 6 pixels of 3 bytes need 18, and (18 + 15) & ~15
  // gives a pitch of 32. Code walking rows must step by mPitch, not by width times pixel size.
  mPitch = (mDesc.mWidth * bpp + 15) & ~15;
  const size_t size = static_cast<size_t>(mPitch) * static_cast<size_t>(mDesc.mHeight);
  mMemory.reset(new (std::nothrow) uint8_t[size + 32]);
  if (!mMemory) return false;
  // Rounds the start up to a 32-byte boundary, skipping at most 31 bytes; the 32 extra bytes
  // allocated above cover that. mMemory owns the block, mBits only points into it.
  mBits = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mMemory.get()) + 31) & ~uintptr_t(31));
  std::memset(mBits, 0, size);
  if (mDesc.mCaps & kCapsVideoMemory) {
    // mSize still holds the previous size here, so it must be subtracted before the assignment
    // below overwrites it.
    gVideoMemoryInUse.fetch_sub(mSize);
    gVideoMemoryInUse.fetch_add(size);
  }
  mSize = size;
  mDesc.mPitch = mPitch;
  return true;
}

TSwSurface::~TSwSurface() {
  if (mDesc.mCaps & kCapsVideoMemory) gVideoMemoryInUse.fetch_sub(mSize);
}

// System memory surfaces are never lost. A back buffer attached to a living front buffer reports
// the state of that front, so the chain is lost and restored as one; without a front, the
// surface's own epoch decides.
TSwResult TSwSurface::CheckLost() const {
  if (mDesc.mCaps & kCapsSystemMemory) return kSwOk;
  if (auto front = mFlipFront.lock()) return front->CheckLost();
  return mEpoch == TSwFaults::Get().LossEpoch() ? kSwOk : kSwErrSurfaceLost;
}

TSwResult TSwSurface::IsLost() const { return CheckLost(); }

TSwResult TSwSurface::Restore() {
  // Relies on kSwOk being zero: any other result, kSwFalse included, leaves the function early.
  // The same pattern is used throughout the file.
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kRestore)) return r;
  TPrimaryLock lock(this);
  // A surface that is not lost keeps its pixels. A lost one comes back zeroed together with the
  // back buffers that name it as their front, so the caller has to redraw the contents.
  if (CheckLost() != kSwOk) {
    mEpoch = TSwFaults::Get().LossEpoch();
    std::memset(mBits, 0, mSize);
    for (auto& a : mAttached)
      if (a->mFlipFront.lock().get() == this) std::memset(a->mBits, 0, a->mSize);
    Touch();
  }
  return kSwOk;
}

// Hands out a raw pointer and the pitch. The rectangle is in the surface's own pixels, without the
// window origin that Blt subtracts, and it is rejected rather than clipped when it reaches
// outside; an empty one is accepted.
TSwResult TSwSurface::Lock(const TSwRect* rect, uint8_t** bits, int32_t* pitch) {
  if (!bits || !pitch) return kSwErrInvalidParams;
  if (TSwResult r = CheckLost()) return r;
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kLock)) return r;
  size_t offset = 0;
  if (rect) {
    TSwRect r = *rect;
    if (r.left < 0 || r.top < 0 || r.right > Width() || r.bottom > Height() || r.left > r.right ||
        r.top > r.bottom)
      return kSwErrInvalidRect;
    offset = static_cast<size_t>(r.top) * mPitch + static_cast<size_t>(r.left) * SwBytesPerPixel(Format());
  }
  mLocked = true;
  *bits = mBits + offset;
  *pitch = mPitch;
  return kSwOk;
}

TSwResult TSwSurface::Unlock() {
  // There is no loss test here, so a surface that became lost while locked can still be unlocked.
  if (!mLocked) return kSwErrNotLocked;
  mLocked = false;
  Touch();
  return kSwOk;
}

// Makes a windowed primary follow its clipper's window. An empty window rectangle is ignored,
// keeping the last origin and size.
void TSwSurface::SyncToClipper() {
  if (!mClipper || !(mDesc.mCaps & kCapsPrimarySurface)) return;
  TSwRect r = mClipper->GetWindowRect();
  if (r.Width() <= 0 || r.Height() <= 0) return;
  TPrimaryLock lock(this);
  mOriginX = r.left;
  mOriginY = r.top;
  // A window that only moved changes just the origin and keeps its pixels; a change of size
  // reallocates and so clears them.
  if (r.Width() != Width() || r.Height() != Height()) {
    mDesc.mWidth = r.Width();
    mDesc.mHeight = r.Height();
    Allocate();
    Touch();
  }
}

TSwResult TSwSurface::Blt(const TSwRect* dstRect, TSwSurface* src, const TSwRect* srcRect,
                          uint32_t flags, uint32_t fillValue) {
  if (TSwResult r = CheckLost()) return r;
  if (src)
    if (TSwResult r = src->CheckLost()) return r;
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kBlt)) return r;
  TPrimaryLock lockDst(this);
  // When source and destination are the same surface, passing null keeps the same mutex from being
  // locked a second time.
  TPrimaryLock lockSrc(src != this ? src : nullptr);

  // Destination in this surface's own pixels (a windowed primary is addressed in desktop pixels).
  const TSwRect bounds{0, 0, Width(), Height()};
  TSwRect d = dstRect ? *dstRect : TSwRect{mOriginX, mOriginY, mOriginX + Width(), mOriginY + Height()};
  // From here on d is relative to this surface: with the window origin at (100, 50), desktop x 130
  // becomes column 30. The origin is read under the lock because SyncToClipper changes it under
  // the same lock.
  d.left -= mOriginX, d.right -= mOriginX, d.top -= mOriginY, d.bottom -= mOriginY;
  if (d.left >= d.right || d.top >= d.bottom) return kSwOk;
  const uint32_t dbpp = SwBytesPerPixel(Format());

  // The fill value is written as a raw pixel in the destination's format, with no colour
  // conversion. The source pointer is not used on this path and may be null.
  if (flags & kBltColorFill) {
    TSwRect c = d;
    if (!Intersect(c, bounds)) return kSwOk;
    TSwConverter conv(Format());
    for (int32_t y = c.top; y < c.bottom; ++y) {
      uint8_t* p = mBits + static_cast<size_t>(y) * mPitch + static_cast<size_t>(c.left) * dbpp;
      if (dbpp == 4) {
        std::fill_n(reinterpret_cast<uint32_t*>(p), c.Width(), fillValue);
      } else if (dbpp == 2) {
        std::fill_n(reinterpret_cast<uint16_t*>(p), c.Width(), static_cast<uint16_t>(fillValue));
      } else {
        for (int32_t x = 0; x < c.Width(); ++x, p += dbpp) conv.Store(p, fillValue);
      }
    }
    Touch();
    return kSwOk;
  }
  if (!src) return kSwErrInvalidParams;

  TSwRect s = srcRect ? *srcRect
                      : TSwRect{src->mOriginX, src->mOriginY, src->mOriginX + src->Width(),
                                src->mOriginY + src->Height()};
  s.left -= src->mOriginX, s.right -= src->mOriginX, s.top -= src->mOriginY, s.bottom -= src->mOriginY;
  if (s.left >= s.right || s.top >= s.bottom) return kSwOk;
  const int64_t dw = d.Width(), dh = d.Height(), sw = s.Width(), sh = s.Height();

  // Clipping goes into a copy, because the source mapping below needs the unclipped d. With d.left
  // at -2, the first visible column 0 must read source offset 2, not 0.
  TSwRect c = d;
  if (!Intersect(c, bounds)) return kSwOk;
  const uint32_t sbpp = SwBytesPerPixel(src->Format());
  const bool sameFormat = Format() == src->Format();
  const bool keyed = (flags & kBltKeySrc) != 0;
  const TSwColorKey key = src->mDesc.mCkSrcBlt;
  TSwConverter sconv(src->Format()), dconv(Format());
  const uint32_t* pal = src->PaletteEntries();
  const bool stretch = dw != sw || dh != sh;
  const bool overlap = src == this;
  std::vector<uint8_t> copy;
  const uint8_t* sbits = src->mBits;
  // Blitting a surface onto itself reads from a snapshot, otherwise rows already written could be
  // read again as source.
  if (overlap) {
    copy.assign(src->mBits, src->mBits + src->mSize);
    sbits = copy.data();
  }

  for (int32_t y = c.top; y < c.bottom; ++y) {
    // Nearest sample by integer division, rounding down: stretching 2 rows to 4 reads source rows
    // 0, 0, 1, 1. The 64-bit product cannot overflow for these 32-bit extents.
    int64_t sy = stretch ? s.top + (static_cast<int64_t>(y - d.top) * sh) / dh : s.top + (y - d.top);
    // Parts of the source rectangle outside the source surface are skipped, leaving the
    // destination pixels there as they were.
    if (sy < 0 || sy >= src->Height()) continue;
    const uint8_t* srow = sbits + static_cast<size_t>(sy) * src->mPitch;
    uint8_t* drow = mBits + static_cast<size_t>(y) * mPitch;
    // Without scaling, conversion or keying, the row is copied as bytes after trimming both ends
    // to the source. A source start of -3 moves x0 right by 3 and starts reading at 0; an end 6
    // past the source width takes 6 off x1.
    if (!stretch && sameFormat && !keyed) {
      int32_t x0 = c.left, x1 = c.right;
      int64_t sx0 = s.left + (x0 - d.left);
      if (sx0 < 0) x0 += static_cast<int32_t>(-sx0), sx0 = 0;
      int64_t sx1 = sx0 + (x1 - x0);
      if (sx1 > src->Width()) x1 -= static_cast<int32_t>(sx1 - src->Width());
      if (x1 > x0)
        std::memmove(drow + static_cast<size_t>(x0) * dbpp, srow + static_cast<size_t>(sx0) * sbpp,
                     static_cast<size_t>(x1 - x0) * dbpp);
      continue;
    }
    for (int32_t x = c.left; x < c.right; ++x) {
      int64_t sx = stretch ? s.left + (static_cast<int64_t>(x - d.left) * sw) / dw : s.left + (x - d.left);
      if (sx < 0 || sx >= src->Width()) continue;
      uint32_t v = sconv.Load(srow + static_cast<size_t>(sx) * sbpp);
      // The key is an inclusive range compared with the raw source value, so it must be tested
      // before conversion and be given in the source format.
      if (keyed && v >= key.mLow && v <= key.mHigh) continue;
      if (!sameFormat) v = dconv.FromArgb(sconv.ToArgb(v, pal));
      dconv.Store(drow + static_cast<size_t>(x) * dbpp, v);
    }
  }
  Touch();
  return kSwOk;
}

// Unscaled blit to a position, passed on to Blt with a destination of the source's size. Both the
// kBltFast and the kBlt fault checks apply, and the source colour key is the only flag carried
// over.
TSwResult TSwSurface::BltFast(int32_t x, int32_t y, TSwSurface* src, const TSwRect* srcRect,
                              uint32_t flags) {
  if (!src) return kSwErrInvalidParams;
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kBltFast)) return r;
  TSwRect s = srcRect ? *srcRect
                      : TSwRect{src->mOriginX, src->mOriginY, src->mOriginX + src->Width(),
                                src->mOriginY + src->Height()};
  TSwRect d{x, y, x + s.Width(), y + s.Height()};
  return Blt(&d, src, &s, (flags & kBltFastSrcColorKey) ? uint32_t(kBltKeySrc) : 0u);
}

// Swaps the memory of front and back buffer while the surface objects stay in place, so references
// to either remain valid but pixel pointers obtained earlier now belong to the other one.
TSwResult TSwSurface::Flip() {
  if (!(mDesc.mCaps & kCapsFrontBuffer)) return kSwErrNotFlippable;
  if (TSwResult r = CheckLost()) return r;
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kFlip)) return r;
  TSwSurfacePtr back = GetAttachedSurface(kCapsBackBuffer);
  if (!back) return kSwErrNotFlippable;
  TPrimaryLock lock(this);
  std::swap(mMemory, back->mMemory);
  std::swap(mBits, back->mBits);
  Touch();
  back->Touch();
  return kSwOk;
}

TSwResult TSwSurface::GetFlipStatus() {
  if (TSwResult r = CheckLost()) return r;
  return TSwFaults::Get().Check(TSwCall::kGetFlipStatus);
}

// A null key resets the stored key and clears its flag in the description. Both kinds can be set
// in one call.
TSwResult TSwSurface::SetColorKey(uint32_t kind, const TSwColorKey* key) {
  if (TSwResult r = TSwFaults::Get().Check(TSwCall::kSetColorKey)) return r;
  if (kind & kColorKeySrcBlt) {
    mDesc.mCkSrcBlt = key ? *key : TSwColorKey{};
    if (key)
      mDesc.mFlags |= kDescCkSrcBlt;
    else
      mDesc.mFlags &= ~kDescCkSrcBlt;
  }
  if (kind & kColorKeyDestBlt) {
    mDesc.mCkDestBlt = key ? *key : TSwColorKey{};
    if (key)
      mDesc.mFlags |= kDescCkDestBlt;
    else
      mDesc.mFlags &= ~kDescCkDestBlt;
  }
  return kSwOk;
}

TSwResult TSwSurface::GetColorKey(uint32_t kind, TSwColorKey* key) const {
  if (!key) return kSwErrInvalidParams;
  *key = (kind & kColorKeySrcBlt) ? mDesc.mCkSrcBlt : mDesc.mCkDestBlt;
  return kSwOk;
}

TSwResult TSwSurface::GetSurfaceDesc(TSwSurfaceDesc* desc) const {
  if (!desc) return kSwErrInvalidParams;
  *desc = mDesc;
  desc->mSurface = mBits;
  return kSwOk;
}

TSwResult TSwSurface::AddAttachedSurface(const TSwSurfacePtr& surface) {
  if (!surface || surface.get() == this) return kSwErrInvalidParams;
  if (std::find(mAttached.begin(), mAttached.end(), surface) != mAttached.end()) return kSwErrInvalidParams;
  if ((surface->Caps() & kCapsZBuffer) && (surface->Width() != Width() || surface->Height() != Height()))
    return kSwErrInvalidParams;
  mAttached.push_back(surface);
  // The back buffer refers to its front weakly, since the front already owns it through mAttached;
  // a strong reference would form a cycle and neither would be freed.
  if ((surface->Caps() & kCapsBackBuffer) && (mDesc.mCaps & kCapsFrontBuffer))
    surface->mFlipFront = weak_from_this();
  return kSwOk;
}

TSwResult TSwSurface::DeleteAttachedSurface(const TSwSurfacePtr& surface) {
  auto it = std::find(mAttached.begin(), mAttached.end(), surface);
  if (it == mAttached.end()) return kSwErrInvalidParams;
  mAttached.erase(it);
  return kSwOk;
}

// Returns the first attachment, in order of attaching, that has all the requested bits; null if
// there is none.
TSwSurfacePtr TSwSurface::GetAttachedSurface(uint32_t caps) const {
  for (const auto& a : mAttached)
    if ((a->Caps() & caps) == caps) return a;
  return nullptr;
}

// The returned pointer does not own the level; it stays valid only while something, such as this
// attachment list, holds the surface.
TSwSurface* TSwSurface::NextMip() const {
  for (const auto& a : mAttached)
    if (a->Caps() & kCapsMipMap) return a.get();
  return nullptr;
}

TSwResult TSwSurface::SetPalette(const TSwPalettePtr& palette) {
  mPalette = palette;
  return kSwOk;
}

TSwPalettePtr TSwSurface::GetPalette() const { return mPalette; }

// Applies the window rectangle at once. Passing null detaches the clipper but leaves the present
// origin and size.
TSwResult TSwSurface::SetClipper(const TSwClipperPtr& clipper) {
  mClipper = clipper;
  SyncToClipper();
  return kSwOk;
}
