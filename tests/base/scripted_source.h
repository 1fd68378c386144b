// A message source that tests fill by hand, standing in for the real window. Shared by every
// test that drives the platform's event source.
#pragma once

#include <deque>

#include "platform/os/osmessage.h"

class TScriptedSource : public TOsMessageSource {
 public:
  bool PeekMessage(TOsMessage& out) override {
    if (mQueue.empty()) return false;
    out = mQueue.front();
    mQueue.pop_front();
    // With mTrackMouse, mouse messages move the pointer as the real window would.
    if (mTrackMouse && out.mMessage >= kWmMouseMove && out.mMessage <= kWmXButtonUp) {
      mMouseX = LParamX(out.mLParam);
      mMouseY = LParamY(out.mLParam);
    }
    return true;
  }
  bool HasQuit() const {
    for (const TOsMessage& m : mQueue)
      if (m.mMessage == kWmQuit) return true;
    return false;
  }
  bool PeekQuitMessage(TOsMessage& out) override {
    for (auto it = mQueue.begin(); it != mQueue.end(); ++it)
      if (it->mMessage == kWmQuit) {
        out = *it;
        mQueue.erase(it);
        return true;
      }
    return false;
  }
  void PostMessage(const TOsMessage& msg) override { mQueue.push_back(msg); }
  void Post(uint32_t message, uint64_t wparam = 0, int64_t lparam = 0, uint32_t keyState = 0) {
    mQueue.push_back(TOsMessage{message, wparam, lparam, keyState});
  }
  void Wait(uint32_t) override { ++mWaits; }
  void SetCapture(bool on) override { mCaptured = on; }
  void TrackMouseHover() override { ++mHoverRequests; }
  void TrackMouseLeave() override { ++mLeaveRequests; }
  void GetMouse(int& x, int& y) const override {
    x = mMouseX;
    y = mMouseY;
  }

  std::deque<TOsMessage> mQueue;
  int mWaits = 0, mHoverRequests = 0, mLeaveRequests = 0;
  bool mCaptured = false;
  int mMouseX = 0, mMouseY = 0;
  bool mTrackMouse = false;
};
