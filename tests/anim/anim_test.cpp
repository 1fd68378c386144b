// Animations made by mkanm, played headless on a game clock: sequences, children, anchors, fades,
// frames drawn in place, shared textures, and the mended faults of the script functions.
#include <fstream>
#include <sstream>

#include "anim_fixture.h"
#include "anmformat.h"
#include "layerinfo.h"
#include "log_capture.h"

namespace {

// Plays packed animations headless and checks frames, alpha, children and drawn pixels. These Lua
// sequences are packed by MakeAnimation into an .anm file, loaded into a TAnimation and started by
// name; Advance then moves the fake time and runs the due tasks. Pixels are read between
// BeginFrame and EndFrame, after Draw. Scripts count frames from 1 while the C++ side counts from
// 0, so frames{3} shows up as index 2. Script changes made after packing need another pack and a
// new Load.
const char kScript[] = R"(
function LoopAnim()
  delay(100)
  loop(2, {1, 2})
end
function Fade()
  delay(10)
  fadeout(2)
  frames{1, 1}
  fadein(4)
  frames{1, 1}
end
function Still()
  showFrame()
end
function Hidden()
  frames{0}
end
function Child()
  delay(50)
  frames{3, 3}
  done()
end
function Twice()
  done()
  done()
  showFrame()
end
function DoneLayered()
  done()
  layered()
  AllocateScrobs(2)
  SetScrob(1, 0, 1, 4, 4)
end
function Rand()
  r1 = random(5, 5)
  r2 = random(9, 3)
  r3 = random(-2000000000, 2000000000)
end
function Layers1()
  layered()
  lframe(-1, 1)
  lalpha(-3, 0.5)
  lframe(4, 2)
  lalpha(6, 0.5)
  SetScrob(1, 0, 1, 2, 2)
  AllocateScrobs(1)
  SetScrob(1, 5, 1, 2, 2)
  MoveScrob(1, {1, 0, 0, 1, 10, 20})
  SetScrobAlpha(99, 0.5)
  RemoveScrob(42)
end
function Layers2()
  AllocateScrobs(100)
  SetScrob(2, 5, 1, 2, 2)
  SetScrob(3, 5, 1, 2, 2)
  SetScrob(1, 7, 1, 2, 2)
end
)";

class AnimTest : public AnimFixture {
 protected:
  // Stands apart from engine time, so a test can pause it. Only tests that pass it to SetClock
  // depend on it, and they call Resume to make it run.
  TClock mGameClock;
};

TEST_F(AnimTest, NamedSequencesPlayOnTheGameClock) {
  std::string name = MakeAnimation("walk", kScript);
  TAnimation anim;
  ASSERT_TRUE(anim.Load(name.c_str()));
  EXPECT_EQ(anim.GetFrameCount(), 3);
  anim.SetClock(&mGameClock);
  mGameClock.Resume();
  anim.Play("LoopAnim");
  EXPECT_TRUE(anim.IsPlaying());
  // The first frame is already up when Play returns, with no time passed.
  EXPECT_EQ(anim.GetCurrentFrame(), 0);
  // With delay(100) the change is due at exactly 100 ms, so 99 must not be enough.
  Advance(99);
  EXPECT_EQ(anim.GetCurrentFrame(), 0);
  Advance(1);
  EXPECT_EQ(anim.GetCurrentFrame(), 1);
  // A paused game clock freezes the animation.
  mGameClock.Pause();
  Advance(1000);
  EXPECT_EQ(anim.GetCurrentFrame(), 1);
  mGameClock.Resume();
  // loop(2, {1, 2}) shows indices 0, 1, 0, 1 for 100 ms each. The paused 1000 ms do not count, so
  // this is 200 ms on the game clock and the end comes at 400.
  Advance(100);
  EXPECT_EQ(anim.GetCurrentFrame(), 0);
  Advance(100);
  EXPECT_EQ(anim.GetCurrentFrame(), 1);
  EXPECT_TRUE(anim.IsPlaying());
  Advance(100);
  EXPECT_FALSE(anim.IsPlaying());
  EXPECT_EQ(anim.GetCurrentFrame(), 1);  // the last frame stays

  // An unknown sequence starts nothing; frame 0 in a list shows none.
  anim.Play("NoSuchSequence");
  EXPECT_FALSE(anim.IsPlaying());
  anim.Play("Hidden");
  EXPECT_EQ(anim.GetCurrentFrame(), -1);
  EXPECT_TRUE(anim.IsPlaying());
}

// The default script waits 60 ms a frame: index 1 appears at 60, index 2 at 120, and the sequence
// ends at 180 with the last frame still showing.
TEST_F(AnimTest, FileWithoutScriptPlaysEveryFrameSixtyMsApart) {
  std::string name = MakeAnimation("plain", "");
  TAnimation anim;
  ASSERT_TRUE(anim.Load(name.c_str()));
  anim.Play();
  std::vector<int> seen{anim.GetCurrentFrame()};
  for (int i = 0; i < 4; ++i) {
    AdvanceBy(59);
    EXPECT_EQ(anim.GetCurrentFrame(), seen.back());
    Advance(1);
    seen.push_back(anim.GetCurrentFrame());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 2, 2}));
  EXPECT_FALSE(anim.IsPlaying());
}

TEST_F(AnimTest, ChildrenAnchorsAndAlpha) {
  std::string name = MakeAnimation("parent", kScript);
  // The parent's own sequence spawns a child of the same file and waits for it.
  std::ofstream(File("parent.lua"), std::ios::app) << "function Parent()\n  setAlpha(0.5)\n  kid = spawn{\"" << name
                                                   << "\", anim=\"Child\", x=5, y=7}\n  frames{1}\n"
                                                      "  while isPlaying(kid) do showFrame() end\n  done()\nend\n";
  // The sequence was added after MakeAnimation had packed the file, so it has to be packed again
  // before loading.
  std::string command = std::string(TB_MKANM) + " pack " + File("parent.txt") + " " + name;
  ASSERT_EQ(std::system(command.c_str()), 0);

  TAnimation anim;
  ASSERT_TRUE(anim.Load(name.c_str()));
  anim.SetClock(&mGameClock);
  mGameClock.Resume();
  anim.Play("Parent");
  ASSERT_EQ(anim.GetData()->mChildList.size(), 1u);
  TAnimChild* child = anim.GetData()->mChildList.front();
  // The child's frames{3, 3} has already begun, which shows that spawning starts the child at
  // once.
  EXPECT_EQ(child->mChildAnimation.GetCurrentFrame(), 2);
  EXPECT_TRUE(anim.IsPlaying());
  EXPECT_FLOAT_EQ(anim.GetData()->mAlpha, 0.5f);

  int32_t ax = 0, ay = 0;
  EXPECT_TRUE(anim.GetTexture()->FindAnchor(1, "hand1", &ax, &ay));
  EXPECT_EQ(ax, 4);
  EXPECT_EQ(ay, -2);
  EXPECT_FALSE(anim.GetTexture()->FindAnchor(0, "hand1", &ax, &ay));
  // There are three frames, so 3 is the first index past the end. It finds no anchor, and below it
  // gives an empty rectangle.
  EXPECT_FALSE(anim.GetTexture()->FindAnchor(3, "hand1", &ax, &ay));
  EXPECT_EQ(anim.GetTexture()->GetFrameBounds(3), TRect());
  // The union of all frames about their registration points: red spans -2 to 6 by -3 to 5, green
  // -5 to 5 by -5 to 1, blue 0 to 4 both ways.
  EXPECT_EQ(anim.GetTexture()->GetBounds(), TRect(-5, -5, 6, 5));

  // The parent at 0.5 draws itself at 0.5 and its child at 0.25.
  ASSERT_TRUE(BeginFrame());
  anim.Draw(100, 100);
  uint32_t parentRed = ScreenRgb(100, 100) >> 16;
  // The child is offset by 5, 7 and covers 105 to 108 by 107 to 110. This pixel lies outside the
  // parent's red square, so only the child over black is measured: 255 x 0.25 is about 64.
  uint32_t childBlue = ScreenRgb(106, 108) & 0xFF;
  EndFrame();
  EXPECT_NEAR(parentRed, 128, 2);
  EXPECT_NEAR(childBlue, 64, 2);

  // Two child frames of 50 ms take 100 ms; the other 20 give the parent's polling loop time to
  // notice.
  AdvanceBy(120);  // the child's two frames end with done; the parent sees it and ends too
  EXPECT_FALSE(anim.IsPlaying());
  EXPECT_EQ(anim.GetData()->mChildList.size(), 1u);  // removed at the next draw
  ASSERT_TRUE(BeginFrame());
  anim.Draw(100, 100);
  EndFrame();
  EXPECT_TRUE(anim.GetData()->mChildList.empty());
  EXPECT_FALSE(anim.GetTexture());  // done() let the file go
}

TEST_F(AnimTest, FadesAndKeepingTheScriptState) {
  std::string name = MakeAnimation("fade", kScript);
  TAnimation anim;
  ASSERT_TRUE(anim.Load(name.c_str()));
  anim.Play("Fade");
  // fadeout(2) falls in two steps to 0. fadein(4) rises by a quarter a step, but only two frames
  // follow, so the fade stops at 0.5.
  const float expected[] = {0.5f, 0.0f, 0.25f, 0.5f};
  for (float a : expected) {
    EXPECT_FLOAT_EQ(anim.GetData()->mAlpha, a);
    AdvanceBy(10);
  }
  EXPECT_FALSE(anim.IsPlaying());
  // Passing true keeps the running script state, so alpha stays 0.5. With false the state starts
  // afresh and alpha returns to 1.
  anim.Play("Still", true);
  EXPECT_FLOAT_EQ(anim.GetData()->mAlpha, 0.5f);
  EXPECT_DOUBLE_EQ(Global(anim, "alpha"), 0.5);  // the prelude's globals survive too
  anim.Play("Still", false);
  EXPECT_FLOAT_EQ(anim.GetData()->mAlpha, 1.0f);
  EXPECT_DOUBLE_EQ(Global(anim, "alpha"), 1.0);
}

TEST_F(AnimTest, FramesAreDrawnInPlaceAndEachHandleShowsItsOwn) {
  std::string name = MakeAnimation("draw", kScript);
  TAnimation a, b, c;
  ASSERT_TRUE(a.Load(name.c_str()));
  ASSERT_TRUE(b.Load(name.c_str()));
  ASSERT_TRUE(c.Load(name.c_str()));
  EXPECT_EQ(a.GetTexture(), b.GetTexture());  // one shared texture per file
  // The texture is shared but the frame number belongs to each handle, so a still shows frame 0
  // below.
  EXPECT_EQ(b.SetCurrentFrame(2), 2);
  EXPECT_EQ(c.SetCurrentFrame(1), 1);
  // Valid frames run from -1 to 2. For a rejected number the result is not the frame on show, so
  // GetCurrentFrame is checked as well.
  EXPECT_EQ(c.SetCurrentFrame(-2), 0);  // ignored
  EXPECT_EQ(c.SetCurrentFrame(3), 3);   // ignored
  EXPECT_EQ(c.GetCurrentFrame(), 1);

  ASSERT_TRUE(BeginFrame());
  a.Draw(100, 100);              // red 8 x 8, registration (2, 3)
  b.Draw(300, 100);              // blue 4 x 4, registration (0, 0)
  c.Draw(200, 200);              // green 10 x 6, registration (5, 5)
  a.Draw(500, 100, 1, 1, 0, 1);  // mirrored about the registration point
  // Probes pair the last pixel inside an edge with the first outside. Red at 100 with registration
  // 2 covers x 98 to 105; mirrored about 500 it covers 494 to 501. Green covers 195 to 204 by 195
  // to 200.
  struct Probe {
    int x, y;
    uint32_t rgb;
  } probes[] = {{98, 97, kRed},     {105, 104, kRed},   {97, 97, 0},      {106, 104, 0},   {98, 96, 0},
                {300, 100, kBlue},  {303, 103, kBlue},  {299, 100, 0},    {304, 100, 0},   {195, 195, kGreen},
                {204, 200, kGreen}, {205, 200, 0},      {204, 201, 0},    {194, 195, 0},   {501, 97, kRed},
                {494, 104, kRed},   {502, 100, 0},      {493, 100, 0}};
  for (const Probe& p : probes) EXPECT_EQ(ScreenRgb(p.x, p.y), p.rgb) << p.x << "," << p.y;
  EndFrame();

  // After a display reset the surface is made again and the frame copied anew.
  mPlatform->GetData()->ReleaseAssets();
  mPlatform->RestoreAssets();
  ASSERT_TRUE(BeginFrame());
  b.Draw(300, 100);
  EXPECT_EQ(ScreenRgb(301, 101), kBlue);
  EndFrame();

  // Frame -1 draws nothing.
  EXPECT_EQ(a.SetCurrentFrame(-1), -1);
  ASSERT_TRUE(BeginFrame());
  a.Draw(100, 100);
  EXPECT_EQ(ScreenRgb(100, 100), 0u);
  EndFrame();
}

TEST_F(AnimTest, TexturesAreSharedByFileAndOverrides) {
  std::string name = MakeAnimation("share", kScript);
  std::string other = File("share_b.png");
  TAnimatedTexturePtr first = GetAnimatedTexture(name.c_str(), "", "");
  TAnimatedTexturePtr again = GetAnimatedTexture(name.c_str(), "", "");
  // An override is part of what identifies a texture, so the same file with another image must not
  // return the first one.
  TAnimatedTexturePtr overridden = GetAnimatedTexture(name.c_str(), "share_b.png", "");
  ASSERT_TRUE(first);
  ASSERT_TRUE(overridden);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, overridden);
  EXPECT_STREQ(overridden->GetDef().mImageName.CStr(), "share_b.png");
  EXPECT_FALSE(GetAnimatedTexture(File("missing.anm").c_str(), "", ""));

  // A capitalised extension picks the matching reader.
  std::ofstream(File("upper.XML")) << "<sequence name=\"x\"><img name=\"share.png\"/><framelist>"
                                      "<frame x=\"0\" y=\"0\" w=\"8\" h=\"8\" regx=\"1\" regy=\"1\"/>"
                                      "<frame x=\"8\" y=\"0\" w=\"4\" h=\"4\"/></framelist></sequence>";
  TAnimatedTexturePtr xml = GetAnimatedTexture(File("upper.XML").c_str(), "", "");
  ASSERT_TRUE(xml);
  EXPECT_EQ(xml->GetFrameCount(), 2);
  // The second frame has no registration of its own and takes 1 from the first.
  EXPECT_EQ(xml->GetDef().mFrames[1].mRegX, 1);
}

TEST_F(AnimTest, PalettizedSheetsRecolourWhenThePaletteChanges) {
  std::vector<uint8_t> red = {255, 0, 0}, trans = {255};
  // All sixteen pixels use palette entry 0, so replacing that single colour recolours the whole
  // image.
  ASSERT_TRUE(WritePng(File("pal.png"), 4, 4, PNG_COLOR_TYPE_PALETTE, std::vector<uint8_t>(16, 0), red, trans));
  ASSERT_TRUE(WriteRiffPalette(File("blue.pal"), 4 + 4, {0, 0, 255}));
  std::ofstream(File("pal.xml")) << "<sequence><img name=\"pal.png?palettized\"/><framelist>"
                                    "<frame x=\"0\" y=\"0\" w=\"4\" h=\"4\" regx=\"0\" regy=\"0\"/>"
                                    "</framelist></sequence>";
  TAnimation anim;
  ASSERT_TRUE(anim.Load(File("pal.xml").c_str()));
  ASSERT_TRUE(anim.GetTexture()->GetDef().mSourceTexture->GetData()->IsPalettized());
  ASSERT_TRUE(BeginFrame());
  anim.Draw(50, 50);
  EXPECT_EQ(ScreenRgb(51, 51), kRed);
  anim.GetTexture()->LoadPalette(File("blue.pal").c_str());
  // Drawn at a new place in the same frame, so the red pixels from the first draw cannot affect
  // the check.
  anim.Draw(60, 50);
  EXPECT_EQ(ScreenRgb(61, 51), kBlue);
  EndFrame();
}

TEST_F(AnimTest, MkanmAndTheEngineReadTheSameFile) {
  std::string name = MakeAnimation("trip", kScript);
  std::ifstream in(name, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  mkanm::Animation tool;
  std::string error;
  ASSERT_TRUE(mkanm::ReadAnm(bytes, tool, error)) << error;
  TAnimatedTexturePtr texture = GetAnimatedTexture(name.c_str(), "", "");
  ASSERT_TRUE(texture);
  const TAnimationDef& def = texture->GetDef();
  EXPECT_EQ(tool.sequence, def.mSequenceName.CStr());
  EXPECT_EQ(tool.image, def.mImageName.CStr());
  EXPECT_EQ(tool.script, def.mScriptText.CStr());
  EXPECT_EQ(def.mImageXform[0], kNoTransform);
  ASSERT_EQ(static_cast<int32_t>(tool.frames.size()), def.mFrameCount);
  for (size_t i = 0; i < tool.frames.size(); ++i) {
    const mkanm::Frame& f = tool.frames[i];
    const TAnimFrame& g = def.mFrames[i];
    EXPECT_EQ(f.name, g.mFrameName.CStr());
    EXPECT_EQ(TRect(f.x, f.y, f.w, f.h), TRect(g.mSrcX, g.mSrcY, g.mWidth, g.mHeight));
    EXPECT_EQ(f.regX, g.mRegX);
    EXPECT_EQ(f.regY, g.mRegY);
    ASSERT_EQ(static_cast<int32_t>(f.anchors.size()), g.mAnchorCount);
    for (size_t k = 0; k < f.anchors.size(); ++k) EXPECT_EQ(f.anchors[k].name, g.mAnchors[k].mAnchorName.CStr());
  }
  std::string dump = std::string(TB_MKANM) + " dump " + name + " > " + File("dump.txt");
  EXPECT_EQ(std::system(dump.c_str()), 0);
  std::ifstream dumped(File("dump.txt"));
  std::stringstream text;
  text << dumped.rdbuf();
  // The anchor must also survive the tool's text dump, in the same form as in the pack input.
  EXPECT_NE(text.str().find("anchor hand1 4 -2"), std::string::npos);
}

TEST_F(AnimTest, WaitingWithoutATimeAndHaltingKeepPlayingButFreeze) {
  std::string name = MakeAnimation("halt", kScript);
  AppendScript("halt", "function Paused()\n  frames{2}\n  pause()\n  frames{3}\nend\n"
                       "function HaltKids()\n  kid = spawn{\"" + name + "\", anim=\"LoopAnim\"}\n  halt()\n  pause()\nend\n"
                       "function BadChild()\n  bad = spawn{\"" + File("nothing.anm") + "\"}\n  ok = isPlaying(bad)\nend\n");
  TAnimation anim;
  ASSERT_TRUE(anim.Load(name.c_str()));
  // frames{2} followed by pause() must hold index 1; had the script gone on, 200 ms would have
  // been time for frames{3}.
  anim.Play("Paused");
  AdvanceBy(200);
  EXPECT_EQ(anim.GetCurrentFrame(), 1);
  EXPECT_TRUE(anim.IsPlaying());

  anim.Play("HaltKids");
  ASSERT_EQ(anim.GetData()->mChildList.size(), 1u);
  // Refers to an entry of the child list, so it is used only until Stop empties that list.
  TAnimation& kid = anim.GetData()->mChildList.front()->mChildAnimation;
  // A running LoopAnim would show index 1 at 300 ms, so index 0 proves the halt. After 200 ms it
  // would show 0 either way.
  AdvanceBy(300);
  EXPECT_EQ(kid.GetCurrentFrame(), 0);  // its timer was halted with the parent's
  EXPECT_TRUE(kid.IsPlaying());
  EXPECT_TRUE(anim.IsPlaying());

  // A child whose file does not load is not playing and goes at the next draw.
  anim.Stop();
  EXPECT_TRUE(anim.GetData()->mChildList.empty());
  anim.Play("BadChild");
  ASSERT_EQ(anim.GetData()->mChildList.size(), 1u);
  ASSERT_TRUE(BeginFrame());
  anim.Draw(10, 10);
  EndFrame();
  EXPECT_TRUE(anim.GetData()->mChildList.empty());
}

TEST_F(AnimTest, ScriptFilesSetTheFolderForLayerNames) {
  MakeAnimation("folder", kScript);
  ASSERT_TRUE(WritePng(File("dot.png"), 2, 2, PNG_COLOR_TYPE_RGBA, Solid(2, 2, 0xFFFFFF)));
  std::ofstream(File("layered.lua")) << "function Go()\n  layered()\n  AddBitmap(7, \"dot.png\")\n"
                                        "  setLayer(1, \"folder.anm\")\n  lframe(1, 2)\n  reference(\"folder.anm\")\nend\n";
  TAnimation anim;
  std::string path = mFolder + "\\layered.lua";  // a backslash reads as a slash
  // No animation is loaded first. The script's own folder becomes the base for "dot.png" and
  // "folder.anm", which the script names without a path.
  EXPECT_TRUE(anim.RunScript(path.c_str(), "Go"));
  EXPECT_EQ(anim.GetData()->mScriptFolder, TString((mFolder + "/").c_str()));
  TLayerInfo* info = anim.GetData()->mLayerInfo;
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->mBitmaps[7]);
  // Setting layer 1 extends the list to two entries and leaves layer 0 empty.
  ASSERT_EQ(info->mLayers.size(), 2u);
  EXPECT_FALSE(info->mLayers[0]);
  EXPECT_TRUE(info->mLayers[1]);
  EXPECT_EQ(info->Size(), 1u);  // the referenced file is held
  // Layer 1 shows its frame 1 (green, registration 5, 5) over nothing.
  ASSERT_TRUE(BeginFrame());
  anim.Draw(100, 100);
  EXPECT_EQ(ScreenRgb(95, 95), kGreen);
  EXPECT_EQ(ScreenRgb(94, 95), 0u);
  EndFrame();
}

TEST_F(AnimTest, RunPlaysAnotherFileInsideTheScriptAndBadArgumentsAreReported) {
  std::string other = MakeAnimation("runb", std::string(kScript) + "function Other()\n  frames{3}\nend\n");
  std::string name = MakeAnimation("runa", std::string(kScript) + "function Go()\n  run{\"" + other +
                                               "\", anim=\"Other\"}\n  frames{2}\nend\n"
                                               "function Bad()\n  SetCurrentFrame(\"x\")\nend\n");
  TAnimation anim;
  ASSERT_TRUE(anim.Load(name.c_str()));
  // Holding the first texture keeps it alive, so the comparison below cannot be misled by a reused
  // address.
  TAnimatedTexturePtr own = anim.GetTexture();
  anim.Play("Go");
  EXPECT_NE(anim.GetTexture(), own);
  EXPECT_EQ(anim.GetCurrentFrame(), 2);
  AdvanceBy(16);
  EXPECT_EQ(anim.GetCurrentFrame(), 1);  // back in the first sequence
  EXPECT_TRUE(anim.IsPlaying());

  ASSERT_TRUE(anim.Load(name.c_str()));
  LogCapture log;
  // A Lua argument error must be logged and end the sequence, not escape from Play.
  anim.Play("Bad");
  EXPECT_TRUE(log.Contains("bad argument"));
  EXPECT_FALSE(anim.IsPlaying());
}

TEST_F(AnimTest, StoppingTwiceAndRandomBoundsAreSafe) {
  std::string name = MakeAnimation("faults", kScript);
  TAnimation anim;
  ASSERT_TRUE(anim.Load(name.c_str()));
  anim.Play("Twice");  // the second done must not delete the script that runs it
  EXPECT_FALSE(anim.IsPlaying());
  // done() released the file, so it has to be loaded again before the next sequence.
  ASSERT_TRUE(anim.Load(name.c_str()));
  anim.Play("DoneLayered");
  ASSERT_NE(anim.GetData()->mLayerInfo, nullptr);
  // The statements after done() still ran to the end of the function: the pool has the two scrobs
  // it asked for.
  EXPECT_EQ(anim.GetData()->mLayerInfo->PoolSize(), 2u);
  // Runs tasks after the script has ended, to show that nothing left behind by it still fires.
  Advance(100);

  // A file whose sequence spawns itself at once is cut off, not recursed into without end.
  AppendScript("faults", "function Self()\n  spawn{\"" + name + "\", anim=\"Self\"}\n  showFrame()\nend\n");
  TAnimation self;
  ASSERT_TRUE(self.Load(name.c_str()));
  LogCapture log;
  self.Play("Self");
  EXPECT_TRUE(log.Contains("children nested 32 deep"));
  self.Stop();

  ASSERT_TRUE(anim.Load(name.c_str()));
  anim.Play("Rand");
  // Equal bounds return that bound, and reversed bounds are put in order, so random(9, 3) lies
  // from 3 up to but not including 9. The last range spans 4000000000, more than a signed 32-bit
  // integer holds.
  EXPECT_DOUBLE_EQ(Global(anim, "r1"), 5);
  EXPECT_GE(Global(anim, "r2"), 3);
  EXPECT_LT(Global(anim, "r2"), 9);
  EXPECT_GE(Global(anim, "r3"), -2000000000.0);
  EXPECT_LT(Global(anim, "r3"), 2000000000.0);
}

TEST_F(AnimTest, LayerIndicesAndTheScrobPoolAreChecked) {
  std::string name = MakeAnimation("layers", kScript);
  TAnimation anim;
  ASSERT_TRUE(anim.Load(name.c_str()));
  LogCapture log;
  anim.Play("Layers1", true);
  // Layers1 sets a scrob before allocating any, which must be logged and leave the script running.
  EXPECT_TRUE(log.Contains("ASSERT(!mScrobs.empty()) FAILED!!"));
  EXPECT_TRUE(log.Contains("ASSERT(mData->LayerInfo()->mLayers[layer]) FAILED!!"));
  TLayerInfo* info = anim.GetData()->mLayerInfo;
  ASSERT_NE(info, nullptr);
  // Negative layer numbers add nothing. The highest one used is 6, in lalpha(6, 0.5), which makes
  // seven layers.
  EXPECT_EQ(info->mLayers.size(), 7u);
  EXPECT_EQ(info->mLayerFrames[4], 1);
  EXPECT_FLOAT_EQ(info->mLayerAlphas[6], 0.5f);
  TScrob* first = info->FindScrob(1);
  ASSERT_NE(first, nullptr);
  // Setting the alpha of an unknown id must not create a scrob.
  EXPECT_EQ(info->FindScrob(99), nullptr);

  anim.Play("Layers2", true);  // the pool grows: handed-out scrobs keep their records
  // The 100 new records join the one from Layers1. Its address, id and translation of 10 must
  // survive, since callers may hold pointers to records.
  EXPECT_EQ(info->PoolSize(), 101u);
  EXPECT_EQ(info->FindScrob(1), first);
  EXPECT_FLOAT_EQ(first->mTx, 10.0f);
  EXPECT_EQ(first->mDepth, 7);
  // Equal depths in pool order, whatever the order of placing; id 1 moved behind them.
  ASSERT_EQ(info->mDepthOrder.size(), 3u);
  EXPECT_LT(info->mDepthOrder[0]->mPoolIndex, info->mDepthOrder[1]->mPoolIndex);
  EXPECT_EQ(info->mDepthOrder[2], first);
}

TEST_F(AnimTest, ScrobsAreDrawnAsTransformedQuads) {
  std::string name = MakeAnimation("scrob", kScript);
  ASSERT_TRUE(WritePng(File("yellow.png"), 8, 8, PNG_COLOR_TYPE_RGBA, Solid(8, 8, 0xFFFF00)));
  std::ofstream(File("scrob.lua"), std::ios::app)
      << "function Scrobs()\n  layered()\n  AddBitmap(1, \"" << File("yellow.png") << "\")\n"
      << "  AllocateScrobs(2)\n  SetScrob(1, 2, 1, 8, 8)\n  MoveScrob(1, {})\n"
      << "  SetScrob(2, 1, 1, 4, 4)\n  MoveScrob(2, {1, 0, 0, 1, 50, -20})\n  SetScrob(3, 0, 1, 4, 4)\nend\n";
  std::string command = std::string(TB_MKANM) + " pack " + File("scrob.txt") + " " + name;
  ASSERT_EQ(std::system(command.c_str()), 0);
  TAnimation anim;
  ASSERT_TRUE(anim.Load(name.c_str()));
  // Hides the animation's own frame, leaving only scrobs on the black screen.
  ASSERT_EQ(anim.SetCurrentFrame(-1), -1);
  anim.Play("Scrobs", true);
  ASSERT_TRUE(BeginFrame());
  anim.Draw(400, 300);
  // An empty matrix leaves the 8 x 8 quad centred on the draw position, covering 396 to 403.
  EXPECT_EQ(ScreenRgb(400, 300), 0xFFFF00u);  // centred on the draw position
  EXPECT_EQ(ScreenRgb(396, 296), 0xFFFF00u);
  EXPECT_EQ(ScreenRgb(403, 303), 0xFFFF00u);
  EXPECT_EQ(ScreenRgb(404, 300), 0u);
  EXPECT_EQ(ScreenRgb(450, 280), 0xFFFF00u);
  // The second scrob is 4 wide and covers 448 to 451. At the bitmap's full width of 8 it would
  // reach 453, so this pixel shows that the scrob's own size counts.
  EXPECT_EQ(ScreenRgb(453, 280), 0u);
  EndFrame();
  // Scrob 2 at depth 1 comes before scrob 1 at depth 2, giving 400 + 50 and 300 - 20. The third,
  // at depth 0, would come first, but the pool has only two records.
  EXPECT_EQ(anim.GetScrobX(), 450);  // the first scrob in depth order
  EXPECT_EQ(anim.GetScrobY(), 280);
}

}  // namespace
