// Textures: cache keys and sharing, options, the pixels that reach surfaces, palettes, masks,
// drawing, the square-only profile and the display reset.
#include <png.h>

#include "image_files.h"
#include "imagereaders.h"
#include "rect.h"
#include "texture_fixture.h"

using TextureTest = TextureFixture;

namespace {
// Exercises textures from file to pixel: a test writes a small image, loads it by name and
// compares what the texture or the screen holds. Rgba turns ARGB words into the R, G, B, A byte
// order of a PNG, so 0x80FF0000 becomes FF 00 00 80 and the same constant can be expected back
// from TexturePixel. Drawing goes between Begin2d and End2d inside a BeginDraw and EndDraw pair,
// and the screen is read after End2d but before EndDraw.
std::vector<uint8_t> Rgba(std::initializer_list<uint32_t> argb) {
  std::vector<uint8_t> out;
  for (uint32_t p : argb) {
    out.push_back(static_cast<uint8_t>(p >> 16));
    out.push_back(static_cast<uint8_t>(p >> 8));
    out.push_back(static_cast<uint8_t>(p));
    out.push_back(static_cast<uint8_t>(p >> 24));
  }
  return out;
}
}  // namespace

TEST_F(TextureTest, KeysAndSharing) {
  ASSERT_TRUE(WritePng(File("a.png"), 2, 2, PNG_COLOR_TYPE_RGBA, Rgba({0xFFFF0000, 0x8000FF00, 0x000000FF, 0xFFFFFFFF})));
  TString name = File("a.png").c_str();
  // Asking for alpha is part of the cache key, so the same file gives two separate textures here.
  TTexturePtr alpha = TTexture::Get(name, TTexture::kGetAlpha);
  TTexturePtr plain = TTexture::Get(name, 0);
  TTexturePtr noAlpha = TTexture::Get(name, TTexture::kGetNoAlpha);
  ASSERT_TRUE(alpha && plain);
  EXPECT_NE(alpha, plain);
  EXPECT_EQ(plain, noAlpha);  // "no alpha" is not part of the key
  EXPECT_EQ(TTexture::MakeTextureKey(name, true, false, false), name + TString(":a:tex"));
  EXPECT_EQ(TTexture::MakeMaskedTextureKey("c", "m", true, true), TString("c:m:m:s:tex"));
  EXPECT_TRUE(plain->IsKindOf(TTexture::ClassId()));
  EXPECT_TRUE(plain->IsKindOf(TAsset::ClassId()));

  EXPECT_FALSE(TTexture::Get(File("missing.png").c_str()));
  // The second request shows that the failed load left nothing in the cache that would be returned
  // as a texture.
  EXPECT_FALSE(TTexture::Get(File("missing.png").c_str()));

  // Created textures have no file name to tell them apart, so two of equal size must still get
  // different keys.
  TTexturePtr c1 = TTexture::Create(16, 16, false), c2 = TTexture::Create(16, 16, false);
  ASSERT_TRUE(c1 && c2);
  EXPECT_NE(c1->MakeUniqueKey(), c2->MakeUniqueKey());
  TString key = c1->MakeUniqueKey();
  EXPECT_EQ(GetAsset<TTexture>(key), c1);
  // c1 held the last reference. The cache does not keep a texture alive, so its key finds nothing
  // afterwards.
  c1.reset();
  EXPECT_FALSE(GetAsset<TTexture>(key));
}

TEST_F(TextureTest, OptionsGrammar) {
  struct Case {
    const char* options;
    uint8_t flags;
  } cases[] = {
      {"simple,alpha", TTextureData::kSimple | TTextureData::kAlpha},
      {"simplealpha", TTextureData::kSimple | TTextureData::kAlpha},
      {"slow,simple,rt", TTextureData::kSlow | TTextureData::kSimple | TTextureData::kRenderTarget},
      {"palettized", TTextureData::kPalettized},
  };
  // The whole flag byte is compared, so a stray extra bit fails too. The case "simplealpha" shows
  // that the words are recognised without a comma between them.
  for (const Case& c : cases) EXPECT_EQ(ParseTextureOptions(c.options).mFlags, c.flags) << c.options;
  // The chunk size is 4 bytes of version and count plus 4 for each entry, here 12.
  ASSERT_TRUE(WriteRiffPalette(File("p.pal"), 4 + 4 * 2, {1, 2, 3, 4, 5, 6}));
  TTextureOptions o = ParseTextureOptions(("palette=" + File("p.pal") + ",alpha").c_str());
  EXPECT_NE(o.mPaletteName.Find("p.pal"), -1);
  // The alpha word comes after the palette path, so the path must end at the comma and not swallow
  // the rest.
  EXPECT_TRUE(o.mFlags & TTextureData::kAlpha);
  EXPECT_TRUE(ParseTextureOptions("palette").mPaletteName.IsEmpty());  // nothing after the word
}

TEST_F(TextureTest, PixelsReachTheSurface) {
  ASSERT_TRUE(WritePng(File("rgba.png"), 2, 1, PNG_COLOR_TYPE_RGBA, Rgba({0x80FF0000, 0xFF00FF00})));
  TTexturePtr t = TTexture::Get(File("rgba.png").c_str());
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->GetData()->IsAlpha());  // decided by the image
  EXPECT_EQ(t->GetWidth(), 2);
  EXPECT_EQ(TexturePixel(*t, 0, 0), 0x80FF0000u);
  EXPECT_EQ(TexturePixel(*t, 1, 0), 0xFF00FF00u);

  ASSERT_TRUE(WritePng(File("rgb.png"), 1, 1, PNG_COLOR_TYPE_RGB, {10, 20, 30}));
  TTexturePtr rgb = TTexture::Get(File("rgb.png").c_str());
  ASSERT_TRUE(rgb);
  EXPECT_FALSE(rgb->GetData()->IsAlpha());
  // 10, 20, 30 are 0A, 14, 1E in hex.
  EXPECT_EQ(TexturePixel(*rgb, 0, 0), 0xFF0A141Eu);  // opaque even without an alpha mask

  ASSERT_TRUE(WritePng(File("grey.png"), 1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, {77, 99}));
  TTexturePtr grey = TTexture::Get(File("grey.png").c_str());
  ASSERT_TRUE(grey);
  // Grey 77 (4D) is spread over red, green and blue, and 99 (63) becomes the alpha.
  EXPECT_EQ(TexturePixel(*grey, 0, 0), 0x634D4D4Du);

  // A transparent colour in an RGB image becomes alpha and is reported as such.
  ASSERT_TRUE(WritePng(File("key.png"), 2, 1, PNG_COLOR_TYPE_RGB, {1, 2, 3, 9, 9, 9}, {}, {}, {1, 2, 3}));
  TTexturePtr key = TTexture::Get(File("key.png").c_str());
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->GetData()->IsAlpha());
  // The first pixel equals the transparent colour 1, 2, 3 and vanishes; the second differs and
  // stays opaque.
  EXPECT_EQ(TexturePixel(*key, 0, 0) >> 24, 0u);
  EXPECT_EQ(TexturePixel(*key, 1, 0) >> 24, 255u);

  // A name without extension finds the JPEG after the PNG attempt.
  ASSERT_TRUE(WriteJpeg(File("photo.jpg"), 8, 8, 200, 100, 50));
  TTexturePtr jpeg = TTexture::Get(File("photo").c_str());
  ASSERT_TRUE(jpeg);
  uint32_t p = TexturePixel(*jpeg, 3, 3);
  // JPEG does not keep exact values, so each channel may be off by up to 6.
  EXPECT_NEAR(static_cast<int>((p >> 16) & 255), 200, 6);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 255), 100, 6);
  EXPECT_NEAR(static_cast<int>(p & 255), 50, 6);
}

TEST_F(TextureTest, ReadersSideRuleAndPaletteTables) {
  ASSERT_TRUE(WritePng(File("wide.png"), 300, 100, PNG_COLOR_TYPE_RGB, std::vector<uint8_t>(300 * 100 * 3, 7)));
  TImageBuffer image;
  ASSERT_TRUE(LoadPngImage(File("wide.png").c_str(), image, TString(), false, false));
  // The buffer is a square with a power-of-two side that holds the longer edge: 300 needs 512. The
  // picture sits at the top left, so in the first row byte 299 * 4 is still image and 300 * 4 is
  // zero padding.
  EXPECT_EQ(image.mSide, 512);
  EXPECT_EQ(image.mPixels.size(), 512u * 512u * 4u);
  EXPECT_EQ(image.mPixels[299 * 4], 7);
  EXPECT_EQ(image.mPixels[300 * 4], 0);
  EXPECT_EQ(ImageBufferSide(1, 1), 1);

  std::vector<uint8_t> rgb = {10, 0, 0, 0, 20, 0, 0, 0, 30, 40, 40, 40};
  ASSERT_TRUE(WritePng(File("pal.png"), 2, 2, PNG_COLOR_TYPE_PALETTE, {0, 1, 2, 3}, rgb, {0, 128}));
  // The same buffer still holds the 512-pixel picture, so this load also has to replace its
  // earlier contents.
  ASSERT_TRUE(LoadPngImage(File("pal.png").c_str(), image, TString(), true, true));
  ASSERT_EQ(image.mPalette.size(), 256u);
  EXPECT_TRUE(image.mIndices);
  EXPECT_TRUE(image.mHasAlpha);
  // The transparency list {0, 128} covers entries 0 and 1, so their alphas are 00 and 80. Entry 2
  // is opaque by default, and entry 5, past the four colours of the file, is filled with opaque
  // black.
  EXPECT_EQ(image.mPalette[0], 0x000A0000u);
  EXPECT_EQ(image.mPalette[1], 0x80001400u);
  EXPECT_EQ(image.mPalette[2], 0xFF00001Eu);
  EXPECT_EQ(image.mPalette[5], 0xFF000000u);
  EXPECT_EQ(image.mPixels[1], 1);
  // Indices take one byte each and rows are mSide apart, so this is pixel (1, 1), the last index
  // written.
  EXPECT_EQ(image.mPixels[image.mSide + 1], 3);

  // A standard palette file of 256 entries (chunk size 1,028) recolours all 256 entries.
  std::vector<uint8_t> colours;
  for (int i = 0; i < 256; ++i) colours.insert(colours.end(), {static_cast<uint8_t>(i), 1, 2});
  ASSERT_TRUE(WriteRiffPalette(File("full.pal"), 4 + 4 * 256, colours));
  std::vector<uint8_t> read;
  ASSERT_TRUE(ReadRiffPalette(File("full.pal").c_str(), read));
  EXPECT_EQ(read.size(), 256u * 3u);
  // A file that claims more entries than it holds gives only those present.
  ASSERT_TRUE(WriteRiffPalette(File("short.pal"), 4 + 4 * 200, {5, 6, 7}));
  ASSERT_TRUE(ReadRiffPalette(File("short.pal").c_str(), read));
  // The vector held 768 bytes from the previous read, so a size of 3 also shows that old entries
  // are dropped.
  EXPECT_EQ(read.size(), 3u);
}

TEST_F(TextureTest, BadFilesFailCleanly) {
  std::vector<std::pair<std::string, std::string>> files = {
      {"empty.png", ""},
      {"notpng.png", "hello, this is text"},
      {"trunc.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20)},
      {"trunc.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)},
  };
  for (const auto& [name, content] : files) {
    FILE* f = std::fopen(File(name).c_str(), "wb");
    // Written by length, since the contents include zero bytes. The cut PNG has 8 bytes of
    // signature, 8 of chunk length and type, and 4 of width, and stops before the height.
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    EXPECT_FALSE(TTexture::Get(File(name).c_str())) << name;
  }
  // A header that promises an enormous picture is refused before anything is allocated.
  ASSERT_TRUE(WritePng(File("ok.png"), 4, 4, PNG_COLOR_TYPE_GRAY, std::vector<uint8_t>(16, 1)));
  FILE* f = std::fopen(File("ok.png").c_str(), "r+b");
  // Width and height start at byte 16, after the 8-byte signature and the 4-byte length and type
  // of the first chunk; both are stored high byte first. The mode "r+b" keeps the rest of the
  // file.
  std::fseek(f, 16, SEEK_SET);
  const uint8_t huge[8] = {0, 1, 0, 0, 0, 1, 0, 0};  // 65536 x 65536
  std::fwrite(huge, 1, 8, f);
  std::fclose(f);
  EXPECT_FALSE(TTexture::Get(File("ok.png").c_str()));
}

TEST_F(TextureTest, MaskRedBecomesAlphaOnlyWhenSidesMatch) {
  ASSERT_TRUE(WritePng(File("col.png"), 2, 2, PNG_COLOR_TYPE_RGB, std::vector<uint8_t>(12, 200)));
  ASSERT_TRUE(WritePng(File("mask.png"), 2, 2, PNG_COLOR_TYPE_RGB, {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0}));
  ASSERT_TRUE(WritePng(File("bigmask.png"), 4, 4, PNG_COLOR_TYPE_RGB, std::vector<uint8_t>(48, 9)));
  TTexturePtr masked = TTexture::GetWithMask(File("col.png").c_str(), File("mask.png").c_str());
  ASSERT_TRUE(masked);
  // Pixel (1, 1) is the fourth of the mask, whose red is 40.
  EXPECT_EQ(TexturePixel(*masked, 1, 1) >> 24, 40u);
  TTexturePtr unmasked = TTexture::GetWithMask(File("col.png").c_str(), File("bigmask.png").c_str());
  // A mask with another side is left out rather than failing the load: the 4 x 4 mask does not fit
  // the 2 x 2 image, which comes back opaque.
  ASSERT_TRUE(unmasked);
  EXPECT_EQ(TexturePixel(*unmasked, 1, 1) >> 24, 255u);
}

TEST_F(TextureTest, DrawPutsExactPixelsAndNothingOutside2d) {
  ASSERT_TRUE(WritePng(File("red.png"), 4, 4, PNG_COLOR_TYPE_RGB, [] {
    std::vector<uint8_t> v;
    for (int i = 0; i < 16; ++i) v.insert(v.end(), {255, 0, 0});
    return v;
  }()));
  TTexturePtr t = TTexture::Get(File("red.png").c_str());
  ASSERT_TRUE(t);
  t->Draw(10, 10);  // outside 2D: only logged
  ASSERT_TRUE(mPlatform->BeginDraw(false));
  // Blackens the whole screen first, so the zero checks below do not depend on what the surface
  // held before.
  mPlatform->FillRect(TRect(0, 0, 800, 600), TDisplayColor{0, 0, 0, 1}, TTexturePtr());
  ASSERT_TRUE(mPlatform->Begin2d());
  t->Draw(10, 20);
  t->DrawSprite(100.0f, 100.0f, 1.0f, 1.0f, 0.0f, 0);  // centred on (100, 100)
  mPlatform->End2d();
  TSwSurfacePtr screen = Screen();
  ASSERT_TRUE(screen);
  // The 4 x 4 image drawn at (10, 20) covers x 10 to 13 and y 20 to 23, so 9 and 14 must stay
  // black. The sprite, centred on (100, 100), covers 98 to 101 both ways.
  EXPECT_EQ(PixelAt(screen, 10, 20) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(PixelAt(screen, 13, 23) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(PixelAt(screen, 14, 23) & 0xFFFFFF, 0u);
  EXPECT_EQ(PixelAt(screen, 9, 20) & 0xFFFFFF, 0u);
  EXPECT_EQ(PixelAt(screen, 98, 98) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(PixelAt(screen, 101, 101) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(PixelAt(screen, 102, 102) & 0xFFFFFF, 0u);
  mPlatform->EndDraw(false);
}

// Runs the fixture on the profile whose textures must be square.
class SquareTextureTest : public TextureFixture {
  TSwProfile Profile() const override { return TSwProfile::kTest; }
};

TEST_F(SquareTextureTest, SquareProfileAndDisplayReset) {
  TTexturePtr blank = TTexture::Create(100, 30, false);
  ASSERT_TRUE(blank);
  // The longer side, 100, is raised to the power of two 128 and used both ways, so the 30 becomes
  // 128 as well.
  EXPECT_EQ(blank->GetWidth(), 128);
  EXPECT_EQ(blank->GetHeight(), 128);

  ASSERT_TRUE(WritePng(File("r.png"), 2, 2, PNG_COLOR_TYPE_RGBA, Rgba({0xFF112233, 0xFF445566, 0x80778899, 0xFFAABBCC})));
  TTexturePtr t = TTexture::Get(File("r.png").c_str());
  ASSERT_TRUE(t);
  // Releasing drops the surface but not the texture object, so t stays usable and the restore has
  // to fill the same object again.
  mPlatform->GetData()->ReleaseAssets();
  EXPECT_FALSE(static_cast<TDxTextureData*>(t->GetData())->GetSurface());
  mPlatform->RestoreAssets();
  ASSERT_TRUE(static_cast<TDxTextureData*>(t->GetData())->GetSurface());
  // Pixel (0, 1) is the third value written; its alpha of 80 shows that transparency survives the
  // reload too.
  EXPECT_EQ(TexturePixel(*t, 0, 1), 0x80778899u);
}

TEST_F(TextureTest, PalettizedTexturesCopyThroughTheirPalette) {
  std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0};
  ASSERT_TRUE(WritePng(File("idx.png"), 2, 1, PNG_COLOR_TYPE_PALETTE, {0, 1}, rgb));
  // Options can follow the file name after a question mark.
  TTexturePtr t = TTexture::Get((File("idx.png") + "?palettized").c_str());
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->GetData()->IsPalettized());
  auto* data = static_cast<TDxTextureData*>(t->GetData());
  ASSERT_TRUE(data->GetCurrentPalette());
  EXPECT_EQ((*data->GetCurrentPalette())[1] & 0xFFFFFF, 0x00FF00u);

  // Draws a whole frame each time, so a changed palette shows in the next call. The checks inside
  // use EXPECT because ASSERT cannot be used in a function that returns a value.
  auto copyAndRead = [&](int x) {
    EXPECT_TRUE(mPlatform->BeginDraw(false));
    EXPECT_TRUE(mPlatform->Begin2d());
    t->DrawFast(50, 60);
    mPlatform->End2d();
    uint32_t p = PixelAt(Screen(), 50 + x, 60) & 0xFFFFFF;
    mPlatform->EndDraw(false);
    return p;
  };
  EXPECT_EQ(copyAndRead(0), 0xFF0000u);
  EXPECT_EQ(copyAndRead(1), 0x00FF00u);

  // Another palette recolours the copy; a palette that does not open keeps the current one.
  ASSERT_TRUE(WriteRiffPalette(File("blue.pal"), 4 + 4 * 2, {0, 0, 255, 255, 255, 0}));
  // The image is not loaded again: its indices 0 and 1 stay, and now stand for blue and yellow.
  t->LoadPalette(File("blue.pal").c_str());
  EXPECT_EQ(copyAndRead(0), 0x0000FFu);
  EXPECT_EQ(copyAndRead(1), 0xFFFF00u);
  t->LoadPalette(File("nothere.pal").c_str());
  EXPECT_EQ(copyAndRead(0), 0x0000FFu);
  // The name "default" brings back the colours that came with the image, so index 0 is red again.
  t->LoadPalette("default");
  EXPECT_EQ(copyAndRead(0), 0xFF0000u);

  // The "palette" option recolours an image while it loads.
  TTexturePtr recoloured = TTexture::Get((File("idx.png") + "?palette=" + File("blue.pal")).c_str());
  ASSERT_TRUE(recoloured);
  EXPECT_EQ(TexturePixel(*recoloured, 0, 0) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(TextureTest, TexturesComeBackAfterAnInjectedDeviceLoss) {
  ASSERT_TRUE(WritePng(File("keep.png"), 2, 2, PNG_COLOR_TYPE_RGBA, Rgba({0xFF102030, 0xFF405060, 0xFF708090, 0x80A0B0C0})));
  TTexturePtr t = TTexture::Get(File("keep.png").c_str());
  TTexturePtr blank = TTexture::Create(8, 8, true);
  ASSERT_TRUE(t && blank);
  TSwFaults::Get().LoseSurfaces();
  mPlatform->GetDisplayHandler()->ScheduleRestore();
  TEvent e;
  // The restore is carried forward by fetching events. The limit of 20 makes a display that never
  // recovers fail the next assertion instead of hanging the test.
  for (int i = 0; i < 20 && !mPlatform->GetDisplayHandler()->IsDeviceReady(); ++i) mPlatform->GetEvent(e);
  ASSERT_TRUE(mPlatform->GetDisplayHandler()->IsDeviceReady());
  EXPECT_EQ(TexturePixel(*t, 1, 1), 0x80A0B0C0u);
  // A created texture has no file to reload its pixels from, so just its size and the presence of
  // a surface are checked.
  EXPECT_EQ(blank->GetWidth(), 8);
  EXPECT_TRUE(static_cast<TDxTextureData*>(blank->GetData())->GetSurface());
}
