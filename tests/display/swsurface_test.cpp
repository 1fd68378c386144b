// Tests of the software device's surfaces: fills, converting and keyed blits, palettes, flips,
// loss and restore, video memory, creation faults.
#include <gtest/gtest.h>

#include "swtest_util.h"

namespace {

// Several tests here inject errors, lose surfaces or change the environment in the shared fault
// object. Resetting it first keeps the tests independent of the order they run in.
class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { TSwFaults::Get().Reset(); }
};

TEST_F(SurfaceTest, ColorFillIsClippedToTheSurface) {
  TSwSurfacePtr s = MakeSurface(kFmtR5G6B5, 4, 3);
  // Left, top, right, bottom, with right and bottom excluded: only row 1 is hit, and columns -5 to
  // 99 are cut to 0 to 3.
  TSwRect r{-5, 1, 100, 2};
  EXPECT_EQ(s->Blt(&r, nullptr, nullptr, kBltColorFill, 0xF800), kSwOk);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(Pixel(s, x, 0), 0u);
    EXPECT_EQ(Pixel(s, x, 1), 0xF800u);
    EXPECT_EQ(Pixel(s, x, 2), 0u);
  }
}

TEST_F(SurfaceTest, BlitsConvertBetweenFormats) {
  struct Case {
    TSwFormatKind src;
    uint32_t srcValue;
    TSwFormatKind dst;
    uint32_t want;
  };
  // Narrowing keeps the top bits: 0x80FF8040 becomes 31 << 11 | 32 << 5 | 8 = 0xFC08. Widening
  // repeats bits so that full stays full: nibble 8 becomes 0x88 and 31 becomes 0xFF. A source
  // without alpha gives 0xFF in an alpha target, while the unused byte of an X8 target is 0.
  const Case cases[] = {
      {kFmtA8R8G8B8, 0x80FF8040, kFmtR5G6B5, 0xFC08},
      {kFmtR5G6B5, 0xF81F, kFmtX8R8G8B8, 0x00FF00FF},
      {kFmtA4R4G4B4, 0x8F0F, kFmtA8R8G8B8, 0x88FF00FF},
      {kFmtX1R5G5B5, 0x7C00, kFmtA8R8G8B8, 0xFFFF0000},
      {kFmtR8G8B8, 0x123456, kFmtA8R8G8B8, 0xFF123456},
      {kFmtA8R8G8B8, 0x80FF8040, kFmtA4R4G4B4, 0x8F84},
  };
  for (const Case& c : cases) {
    TSwSurfacePtr src = MakeSurface(c.src, 2, 2), dst = MakeSurface(c.dst, 2, 2);
    FillSurface(src, c.srcValue);
    EXPECT_EQ(dst->BltFast(0, 0, src.get(), nullptr, kBltFastWait), kSwOk);
    EXPECT_EQ(Pixel(dst, 1, 1), c.want) << c.src << "->" << c.dst;
  }
}

TEST_F(SurfaceTest, PaletteEntriesRoundTripAndDrivePalettizedBlits) {
  uint32_t entries[256];
  // Alpha falls as the index rises, so a lookup that drops alpha or takes the wrong entry is
  // noticed. Entry 3 is 0xFC030609.
  for (uint32_t i = 0; i < 256; ++i) entries[i] = 0x01000000u * (255 - i) + i * 0x010203u;
  TSwPalettePtr pal = std::make_shared<TSwPalette>(entries);
  uint32_t back[256];
  ASSERT_EQ(pal->GetEntries(0, 256, back), kSwOk);
  EXPECT_EQ(0, std::memcmp(entries, back, sizeof entries));
  // Entries 200 to 299 run past the 256 in the palette, so the whole request is refused.
  EXPECT_NE(pal->GetEntries(200, 100, back), kSwOk);
  TSwSurfacePtr p8 = MakeSurface(kFmtP8, 2, 1, kCapsOffscreenPlain | kCapsSystemMemory);
  p8->SetPalette(pal);
  SetPixel(p8, 0, 0, 3);
  SetPixel(p8, 1, 0, 250);
  TSwSurfacePtr dst = MakeSurface(kFmtA8R8G8B8, 2, 1);
  dst->BltFast(0, 0, p8.get(), nullptr, 0);
  EXPECT_EQ(Pixel(dst, 0, 0), entries[3]);
  EXPECT_EQ(Pixel(dst, 1, 0), entries[250]);
}

TEST_F(SurfaceTest, SourceColorKeySkipsKeyedPixels) {
  TSwSurfacePtr src = MakeSurface(kFmtX8R8G8B8, 2, 1), dst = MakeSurface(kFmtX8R8G8B8, 2, 1);
  SetPixel(src, 0, 0, 0x00FFFFFF);
  SetPixel(src, 1, 0, 0x00102030);
  FillSurface(dst, 0x00ABCDEF);
  // Low and high ends of the key are equal, so a single colour is keyed. The key belongs to the
  // source surface, but it takes part in the blit below through kBltKeySrc.
  TSwColorKey key{0xFFFFFF, 0xFFFFFF};
  src->SetColorKey(kColorKeySrcBlt, &key);
  TSwRect d{0, 0, 2, 1};
  EXPECT_EQ(dst->Blt(&d, src.get(), nullptr, kBltWait | kBltKeySrc), kSwOk);
  EXPECT_EQ(Pixel(dst, 0, 0), 0x00ABCDEFu);
  EXPECT_EQ(Pixel(dst, 1, 0), 0x00102030u);
}

TEST_F(SurfaceTest, StretchBlitSamplesNearestSourcePixels) {
  TSwSurfacePtr src = MakeSurface(kFmtX8R8G8B8, 2, 1), dst = MakeSurface(kFmtX8R8G8B8, 4, 2);
  SetPixel(src, 0, 0, 1);
  SetPixel(src, 1, 0, 2);
  // Null rectangles mean the whole surface on both sides. Two source columns spread over four, so
  // columns 0 and 1 read source 0, columns 2 and 3 read source 1, and both rows read the one
  // source row.
  dst->Blt(nullptr, src.get(), nullptr, kBltWait);
  EXPECT_EQ(Pixel(dst, 0, 1), 1u);
  EXPECT_EQ(Pixel(dst, 1, 0), 1u);
  EXPECT_EQ(Pixel(dst, 2, 1), 2u);
  EXPECT_EQ(Pixel(dst, 3, 0), 2u);
}

TEST_F(SurfaceTest, FlipChainLossAndRestore) {
  TSwDirectDrawPtr dd;
  ASSERT_EQ(SwDirectDrawCreate(nullptr, &dd), kSwOk);
  // The description below gives no width or height. The primary surface takes them from this mode,
  // hence the width of 800.
  dd->SetDisplayMode(800, 600, 32);
  TSwSurfaceDesc d;
  d.mFlags = kDescCaps | kDescBackBufferCount;
  d.mCaps = kCapsPrimarySurface | kCapsFlip | kCapsComplex | kCaps3dDevice;
  d.mBackBufferCount = 1;
  TSwSurfacePtr front;
  ASSERT_EQ(dd->CreateSurface(d, &front), kSwOk);
  TSwSurfacePtr back = front->GetAttachedSurface(kCapsBackBuffer);
  ASSERT_TRUE(back);
  EXPECT_EQ(front->Width(), 800);
  SetPixel(back, 3, 3, 0x00112233);
  // After the flip the front surface object shows what was drawn into the back one; the pointers
  // held here stay the same.
  EXPECT_EQ(front->Flip(), kSwOk);
  EXPECT_EQ(Pixel(front, 3, 3), 0x00112233u);

  // With no count given, the fault hits one call and is then used up, so the second query
  // succeeds.
  TSwFaults::Get().Inject(TSwCall::kGetFlipStatus, kSwErrWasStillDrawing);
  EXPECT_EQ(front->GetFlipStatus(), kSwErrWasStillDrawing);
  EXPECT_EQ(front->GetFlipStatus(), kSwOk);

  TSwFaults::Get().LoseSurfaces();
  EXPECT_EQ(front->IsLost(), kSwErrSurfaceLost);
  EXPECT_EQ(back->IsLost(), kSwErrSurfaceLost);
  EXPECT_EQ(front->Flip(), kSwErrSurfaceLost);
  EXPECT_EQ(back->Blt(nullptr, nullptr, nullptr, kBltColorFill, 1), kSwErrSurfaceLost);
  // The first restore fails and leaves the fault spent; the second brings back both surfaces
  // through the pointers already held.
  TSwFaults::Get().Inject(TSwCall::kRestoreAllSurfaces, kSwErrWrongMode);
  EXPECT_EQ(dd->RestoreAllSurfaces(), kSwErrWrongMode);
  EXPECT_EQ(dd->RestoreAllSurfaces(), kSwOk);
  EXPECT_EQ(front->IsLost(), kSwOk);
  EXPECT_EQ(back->IsLost(), kSwOk);
}

TEST_F(SurfaceTest, VideoMemoryRunsOut) {
  TSwEnvironment env;
  env.mVideoMemoryFree = 1u << 20;
  TSwFaults::Get().SetEnvironment(env);
  TSwDirectDrawPtr dd;
  SwDirectDrawCreate(nullptr, &dd);
  TSwSurfaceDesc d;
  d.mFlags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat;
  d.mCaps = kCapsTexture | kCapsVideoMemory;
  // 1024 * 1024 * 4 bytes is 4 MB against the 1 MB set as free. The same texture fits in system
  // memory, and the free amount at the end is unchanged by either request.
  d.mWidth = d.mHeight = 1024;
  d.mFormat = SwMakeFormat(kFmtA8R8G8B8);
  TSwSurfacePtr s;
  EXPECT_EQ(dd->CreateSurface(d, &s), kSwErrOutOfVideoMemory);
  d.mCaps = kCapsTexture | kCapsSystemMemory;
  EXPECT_EQ(dd->CreateSurface(d, &s), kSwOk);
  uint32_t total = 0, freeMem = 0;
  dd->GetAvailableVidMem(kCapsVideoMemory, &total, &freeMem);
  EXPECT_EQ(freeMem, 1u << 20);
}

TEST_F(SurfaceTest, InjectedFaultsCountSkipsAndExpire) {
  TSwFaults& f = TSwFaults::Get();
  // Two failures after one call let through: the four fills return ok, lost, lost, ok. The call
  // count includes the failed ones.
  f.Inject(TSwCall::kBlt, kSwErrSurfaceLost, 2, 1);
  TSwSurfacePtr s = MakeSurface(kFmtX8R8G8B8, 1, 1);
  EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, kBltColorFill, 0), kSwOk);
  EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, kBltColorFill, 0), kSwErrSurfaceLost);
  EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, kBltColorFill, 0), kSwErrSurfaceLost);
  EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, kBltColorFill, 0), kSwOk);
  EXPECT_EQ(f.CallCount(TSwCall::kBlt), 4);
}

}  // namespace
