// The display handler installed in a real platform: set-up through TPlatform, the forwarders and
// their 2D-state rules, the mouse in canvas pixels, teardown.
#include "../base/platform_fixture.h"
#include "displayhandler.h"
#include "platform/engine_glue.h"
#include "platform/os/swfaults.h"
#include "rect.h"

namespace {

class PlatformDisplayTest : public PlatformFixture {
 protected:
  void SetUp() override {
    TSwFaults::Get().Reset();
    PlatformFixture::SetUp();
    DisplayInstallHandler(*mPlatform);
  }
};

TEST_F(PlatformDisplayTest, SetDisplayAndAFrameThroughThePlatform) {
  ASSERT_NE(mPlatform->GetDisplayHandler(), nullptr);
  EXPECT_TRUE(mPlatform->SetDisplay(800, 600, false));
  EXPECT_FALSE(mPlatform->IsFullscreen());
  EXPECT_TRUE(mData->mDisplayResetPending);
  ASSERT_TRUE(mPlatform->BeginDraw(false));
  EXPECT_TRUE(mPlatform->Begin2d());
  EXPECT_FALSE(mPlatform->Begin2d());  // already in 2D
  mPlatform->PushViewport(10, 10, 20, 20);
  TRect r;
  mPlatform->GetViewport(r);
  EXPECT_EQ(r.mX1, 10);
  EXPECT_EQ(r.mX2, 20);
  mPlatform->PopViewport();
  mPlatform->FillRect(TRect(0, 0, 800, 600), TDisplayColor{0, 0, 1, 1}, nullptr);
  mPlatform->End2d();
  mPlatform->End2d();  // not in 2D: only logged
  mPlatform->EndDraw(true);
  EXPECT_TRUE(mPlatform->IsFlipDone());
  mSource->mMouseX = 123;
  mSource->mMouseY = 45;
  int x = 0, y = 0;
  TDisplayPoint p = mPlatform->GetDisplayHandler()->GetMousePosition();
  x = p.x, y = p.y;
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 45);
}

TEST_F(PlatformDisplayTest, DeviceLostThroughThePlatformComesBackInTheEventLoop) {
  ASSERT_TRUE(mPlatform->SetDisplay(800, 600, false));
  mPlatform->SetDeviceLost();
  EXPECT_FALSE(mPlatform->GetDisplayHandler()->IsDeviceReady());
  EXPECT_FALSE(mPlatform->BeginDraw(false));
  TEvent e;
  mPlatform->GetEvent(e);  // the lost device is restored here
  EXPECT_TRUE(mPlatform->GetDisplayHandler()->IsDeviceReady());
  ASSERT_TRUE(mPlatform->BeginDraw(false));
  mPlatform->EndDraw(true);
}

}  // namespace
