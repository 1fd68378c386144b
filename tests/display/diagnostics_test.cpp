// Readable result texts and the log dumps.
#include "handler_fixture.h"

namespace {

// Compares the text helpers' output with literal strings, so a changed space or full stop in a
// message fails here. The first test feeds raw result codes to GetDxErrorText and expects one
// fixed text for codes it does not know. The second fills a surface description by hand and dumps
// it, then dumps a pixel format and a colour key; neither test sets up a display handler.
TEST(Diagnostics, ResultTexts) {
  EXPECT_STREQ(GetDxErrorText(0x887601C2),
               "Access to the surface is refused because the surface memory is gone. Call the DirectDrawSurface7.Restore "
               "method on this surface to restore the memory associated with it. ");
  EXPECT_STREQ(GetDxErrorText(0x00000000), "The request completed successfully. ");
  EXPECT_STREQ(GetDxErrorText(0x887602FB), "Scene rendering could not be completed. ");
  EXPECT_STREQ(GetDxErrorText(0x88760245),
               "An attempt was made to set the cooperative level when it was already set to exclusive. ");
  EXPECT_STREQ(GetDxErrorText(0x88780096), "The buffer memory has been lost and must be restored. ");
  EXPECT_STREQ(GetDxErrorText(0x12345678), "Unknown Error Code");
  EXPECT_STREQ(GetDxErrorText(0x88760242), "Unknown Error Code");  // a gap inside the family
}

TEST(Diagnostics, SurfaceAndFormatDumps) {
  TSwSurfaceDesc d;
  d.mFlags = kDescWidth | kDescHeight | kDescPixelFormat | kDescCaps;
  d.mWidth = 800, d.mHeight = 600;
  d.mFormat = SwMakeFormat(kFmtA8R8G8B8);
  d.mCaps = kCaps3dDevice | kCapsBackBuffer;
  TString dump = DumpSurfaceDesc(d);
  // Searching with rfind from position 0 can only match at the very start, so this checks a prefix
  // and leaves the caps lines that follow it free.
  EXPECT_EQ(std::string(dump.CStr()).rfind("DDSURFACE: (800x600) Format: DDPF_RGB: Bits: 32 (R:00ff0000) (G:0000ff00) "
                                           "(B:000000ff) (A:ff000000)\n",
                                           0),
            0u)
      << dump.CStr();
  EXPECT_NE(std::string(dump.CStr()).find("\tDSCAPS_3DDEVICE: "), std::string::npos);
  // Height, format and caps still hold their values here, yet they must vanish from the dump:
  // mFlags decides what is printed, not the fields.
  d.mFlags = kDescWidth;
  EXPECT_EQ(std::string(DumpSurfaceDesc(d).CStr()), "The dwWidth member is valid. dwWidth: 800\n");
  EXPECT_STREQ(DumpPixelFormat(SwMakeFormat(kFmtP8)).CStr(),
               "DDPF_RGB: Bits: 8 \n\tDDPF_PALETTEINDEXED8: The surface is 8-bit color indexed.\n");
  TSwColorKey key{0xFFFFFF, 0xFFFFFF};
  EXPECT_STREQ(DumpColorKey(key).CStr(), "Color from ffffff to ffffff\n");
}

}  // namespace
