// TDxTextureData: file options, loading pictures and masks, palettes and the display-reset path.
#include <algorithm>
#include <cstring>

#include "debug.h"
#include "platform.h"
#include "platform/dxdisplayhandler.h"
#include "platform/dxtexturedata.h"

// Turns a texture name into a filled surface and repeats that after a display reset. Load splits
// off the options, finds the file and hands over to LoadResolved, which decodes picture and mask,
// creates the surface and fills it. The names Load stores on success are what Restore replays, so
// ReleaseSurface leaves them alone. Palettes stay in mPalettes and mCurrentPalette points at the
// one in use. The handler lookups here give null when a different handler or none is installed,
// and callers have to check.
TDxDisplayHandler* DxHandler() {
  TPlatform* platform = GetPlatform();
  return platform ? dynamic_cast<TDxDisplayHandler*>(platform->GetDisplayHandler()) : nullptr;
}

TDxDisplayHandlerData* DxHandlerData() {
  TDxDisplayHandler* handler = DxHandler();
  return handler ? handler->GetData() : nullptr;
}

namespace {
bool Contains(const TString& text, const char* what) { return text.Find(what) >= 0; }

TString ResolveDataFile(const TString& name) {
  TPlatform* platform = GetPlatform();
  return platform ? platform->FindFile(name) : TString();
}

// Opens the data file; the resolved path, or empty when it does not exist.
TString OpenResolved(const TString& name) {
  TPlatform* platform = GetPlatform();
  if (!platform) return TString();
  TString resolved;
  // Opening the file proves that it exists and yields its full path; the handle itself is not
  // needed.
  FILE* f = platform->GetData()->OpenDataFile(name, resolved);
  if (!f) return TString();
  std::fclose(f);
  return resolved;
}

bool ReadImage(const TString& path, TImageBuffer& image, const TString& palette, bool palettized) {
  // The reader is chosen by the extension found in the path, so options must be cut off
  // beforehand. The palette settings go to the PNG reader alone.
  if (Contains(path, ".png")) return LoadPngImage(path, image, palette, palettized, palettized);
  if (Contains(path, ".jpg")) return LoadJpegImage(path, image);
  return false;
}
}  // namespace

TTextureOptions ParseTextureOptions(const TString& options) {
  TTextureOptions o;
  if (Contains(options, "slow")) o.mFlags |= TTextureData::kSlow;
  if (Contains(options, "simple")) o.mFlags |= TTextureData::kSimple;
  if (Contains(options, "rt")) o.mFlags |= TTextureData::kRenderTarget;
  if (Contains(options, "alpha")) o.mFlags |= TTextureData::kAlpha;
  if (Contains(options, "palettized")) o.mFlags |= TTextureData::kPalettized;
  // For "palette=red.pal,slow" the word is at 0, the text from 8 on is "red.pal,slow", and cutting
  // at the comma leaves "red.pal". The word "palettized" does not contain "palette", so it does
  // not get here by itself.
  int at = options.Find("palette");
  if (at >= 0) {
    // "palette" and one separator, then the name up to the first comma (never past the text).
    TString rest = at + 8 <= options.Length() ? options.Mid(at + 8) : TString();
    int comma = rest.FindChar(',');
    if (comma >= 0) rest = rest.Mid(0, comma);
    o.mPaletteName = rest.IsEmpty() ? TString() : ResolveDataFile(rest);
  }
  return o;
}

TDxTextureData::~TDxTextureData() {
  if (mSurface) {
    // An attached z-buffer is detached before this object gives up its surface.
    if (TSwSurfacePtr z = mSurface->GetAttachedSurface(kCapsZBuffer)) mSurface->DeleteAttachedSurface(z);
  }
  mSurface.reset();
}

// File names, size and flags stay, because Restore rebuilds the surface from them.
void TDxTextureData::ReleaseSurface() { mSurface.reset(); }

// A texture without a file name gets a new surface of its old size, but its former pixels are not
// brought back here; whoever drew them has to do so again. The other two cases load their files
// anew.
bool TDxTextureData::Restore() {
  bool ok;
  if (mFileName.IsEmpty()) {
    ok = CreateSurface(mWidth, mHeight);
    if (!ok)
      LogPrintf("TDxTextureData::Restore: Failed to restore %dx%d texture (%d,%d)", mWidth, mHeight, mSurfaceWidth,
                mSurfaceHeight);
  } else if (mMaskFileName.IsEmpty()) {
    ok = Load(mFileName, TString());
    if (!ok) LogPrintf("TDxTextureData::Restore: Failed to restore from file %s.", mFileName.CStr());
  } else {
    ok = Load(mFileName, mMaskFileName);
    if (!ok)
      LogPrintf("TDxTextureData::Restore: Failed to restore from file %s and %s.", mFileName.CStr(),
                mMaskFileName.CStr());
  }
  if (!ok) {
    // The failure is not final: the handler is asked for another restore.
    if (TDxDisplayHandler* handler = DxHandler()) handler->ScheduleRestore();
  }
  return ok;
}

// A name without extension is tried as PNG and then as JPEG: "ball?slow" becomes "ball.png?slow",
// then "ball.jpg?slow". The nested call stores the name that worked, so a later Restore finds it
// directly. A name that already has an extension fails at once, which ends the recursion.
bool TDxTextureData::Load(const TString& name, const TString& mask) {
  int q = name.FindChar('?');
  TString file = q >= 0 ? name.Mid(0, q) : name;
  TString options = q >= 0 ? name.Mid(q) : TString();
  TString resolved = OpenResolved(file);
  if (resolved.IsEmpty()) {
    if (Contains(file, ".png") || Contains(file, ".jpg")) {
      LogPrintf("TDxTextureData::Load: cannot open %s", file.CStr());
      return false;
    }
    if (Load(file + TString(".png") + options, mask)) return true;
    return Load(file + TString(".jpg") + options, mask);
  }
  // Names are stored after success, so a failed load does not replace those of an earlier one.
  if (!LoadResolved(resolved + options, mask)) return false;
  if (!mask.IsEmpty()) mMaskFileName = mask;
  mFileName = name;
  return true;
}

// name: the resolved colour path with its options.
bool TDxTextureData::LoadResolved(const TString& name, const TString& mask) {
  int q = name.FindChar('?');
  TString path = q >= 0 ? name.Mid(0, q) : name;
  TTextureOptions options = ParseTextureOptions(q >= 0 ? name.Mid(q + 1) : TString());
  // Options add to flags that are already set, and the palettized test reads the combined result,
  // so a flag set before loading counts as well.
  mFlags |= options.mFlags;
  bool palettized = (mFlags & kPalettized) != 0;

  TImageBuffer image;
  if (!ReadImage(path, image, options.mPaletteName, palettized)) {
    LogPrintf("TDxTextureData::Load: could not read %s", path.CStr());
    return false;
  }
  // Here the decoded picture decides: the alpha flag is cleared for one without alpha even if the
  // options asked for it. This has to be settled before the surface is created.
  if (mFlags & kAlphaFromImage) {
    if (image.mHasAlpha) mFlags |= kAlpha;
    else mFlags &= static_cast<uint8_t>(~kAlpha);
  }

  if (!mask.IsEmpty()) {
    TString maskPath = OpenResolved(mask);
    if (maskPath.IsEmpty()) {
      if (Contains(mask, ".png") || Contains(mask, ".jpg")) return false;
      // A mask without extension is tried as JPEG first. The nested call repeats the whole job,
      // colour picture included, so its success is the final result.
      if (LoadResolved(name, mask + TString(".jpg"))) return true;
      return LoadResolved(name, mask + TString(".png"));
    }
    TImageBuffer maskImage;
    if (!ReadImage(maskPath, maskImage, TString(), false) || maskImage.mIndices) return false;
    // The mask's red channel becomes the alpha, when both buffers have the same side.
    if (maskImage.mSide == image.mSide && !image.mIndices) {
      // Pixels are stored as blue, green, red, alpha, so i + 2 is red and i + 3 alpha. A white
      // mask pixel gives 255, fully opaque.
      for (size_t i = 0; i + 3 < image.mPixels.size(); i += 4) image.mPixels[i + 3] = maskImage.mPixels[i + 2];
    }
  }

  TDxDisplayHandler* handler = DxHandler();
  bool square = handler && handler->NeedsSquareTextures();
  int32_t side = image.mSide;
  int32_t surfaceHeight = side;
  // Unless squares are required, the height is the next power of two that holds the picture: 100
  // rows on a side of 256 get a surface of 256x128. The simple flag chooses this even on a device
  // that needs squares.
  if ((mFlags & kSimple) || !square) {
    surfaceHeight = 1;
    while (surfaceHeight < image.mHeight) surfaceHeight *= 2;
  }
  if (!CreateSurface(side, surfaceHeight)) return false;
  // Half of the unused space in both directions: a 200x100 picture on 256x128 gives 28 and 14.
  // mWidth and mHeight then hold the picture's size, not the surface's.
  mPaddingX = (side - image.mWidth) / 2;
  mPaddingY = (surfaceHeight - image.mHeight) / 2;
  mWidth = image.mWidth;
  mHeight = image.mHeight;

  if (palettized && image.mIndices) {
    if (image.mPalette.empty()) {
      LogPrintf("ERROR: Trying to load palettized texture file without any palette data!");
    } else if (TDxDisplayHandlerData* data = DxHandlerData(); data && data->mDirectDraw) {
      TSwPalettePtr palette;
      // The palette must be on the surface before the table below is copied from it.
      if (!SwFailed(data->mDirectDraw->CreatePalette(kPalette8Bit | kPaletteAllow256, image.mPalette.data(), &palette)))
        mSurface->SetPalette(palette);
    }
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    if (SwFailed(mSurface->Lock(nullptr, &bits, &pitch))) {
      LogPrintf("TDxTextureData::Load: could not lock the palettized surface of %s", path.CStr());
      return false;  // the pixels never reached the surface
    }
    {
      // Row by row, so a surface pitch wider than the buffer row is honoured.
      int32_t rows = std::min(image.mHeight, mSurface->Height());
      // The buffer holds one byte per pixel in rows of side bytes; taking the smaller width keeps
      // the copy inside both rows.
      int32_t bytes = std::min(side, pitch);
      for (int32_t y = 0; y < rows; ++y)
        std::memcpy(bits + static_cast<size_t>(y) * static_cast<size_t>(pitch),
                    image.mPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(side), static_cast<size_t>(bytes));
      auto table = std::make_unique<TPaletteTable>(256, 0);
      if (const uint32_t* entries = mSurface->PaletteEntries()) std::memcpy(table->data(), entries, 256 * 4);
      // Moving the unique_ptr into the map does not move the table, so this pointer stays valid. A
      // reload also selects the picture's own palette again, whatever LoadPalette had chosen.
      mCurrentPalette = table.get();
      mPalettes[TString("default")] = std::move(table);
      mSurface->Unlock();
    }
  } else {
    // Also reached when palettized was requested but the reader delivered plain pixels without
    // indices.
    if (!WritePixels(image.mPixels.data(), side, image.mWidth, image.mHeight, true)) return false;
  }
  return true;
}

// Switches the palette that DrawFast converts through; the surface and its indices stay as they
// are. The file is read on first use of a name and the stored table serves afterwards.
void TDxTextureData::LoadPalette(const TString& name) {
  if (!IsPalettized()) return;
  if (mPalettes.find(name) == mPalettes.end()) {
    TString path = ResolveDataFile(name);
    std::vector<uint8_t> rgb;
    FILE* probe = path.IsEmpty() ? nullptr : std::fopen(path.CStr(), "rb");
    if (!probe) {
      LogPrintf("Unable to open palette file %s", name.CStr());
      // When the file is missing, the palette in use stays selected.
      return;
    }
    std::fclose(probe);
    auto table = std::make_unique<TPaletteTable>(256, 0);
    // Starting from the surface's palette gives values to entries that a shorter file does not
    // cover, and supplies the alpha kept below.
    if (mSurface && mSurface->PaletteEntries()) std::memcpy(table->data(), mSurface->PaletteEntries(), 256 * 4);
    if (ReadRiffPalette(path, rgb)) {
      for (size_t i = 0; i * 3 + 2 < rgb.size() && i < 256; ++i) {
        // The file has colours but no alpha, so the entry's own is kept: 10, 20, 30 over an alpha
        // of 0xFF gives 0xFF0A141E.
        uint32_t alpha = (*table)[i] & 0xFF000000u;
        (*table)[i] = alpha | static_cast<uint32_t>(rgb[i * 3]) << 16 | static_cast<uint32_t>(rgb[i * 3 + 1]) << 8 |
                      rgb[i * 3 + 2];
      }
    }
    mPalettes[name] = std::move(table);
  }
  auto it = mPalettes.find(name);
  if (it == mPalettes.end()) {
    LogPrintf("Unable to activate palette: %s", name.CStr());
    return;
  }
  mCurrentPalette = it->second.get();
}
