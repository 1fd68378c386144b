// TPlatformData and TPlatform: construction, start-up facts, small services and shutdown order.
#include "platform.h"

#include <cstdlib>
#include <cstring>

#include "debug.h"
#include "hostcommands.h"
#include "platform/display_glue.h"
#include "platform/engine_glue.h"
#include "platform/os/osfiles.h"
#include "platform/os/osinstance.h"
#include "platform/os/osmessage.h"
#include "platform/os/ostime.h"
#include "platform/os/sdlwindow.h"
#include "platform/sound_glue.h"

#ifndef TB_VERSION
#define TB_VERSION "1.0.0"
#endif
#ifndef TB_PRODUCT_NAME
#define TB_PRODUCT_NAME "Zandriktrot 2"
#endif

namespace {
constexpr int kCursorThreadPriority = 15;  // what the thread asks for; unprivileged it runs normal
constexpr uint32_t kCursorFast = 16;       // ms between cursor updates while a cursor is drawn
constexpr uint32_t kCursorSlow = 250;      // ms between checks while none is drawn

// The cell is allocated on first use and not freed, so GetPlatform can still read it while static
// objects are being constructed or destroyed.
TPlatform** PlatformInstanceCell() {
  static TPlatform** cell = new TPlatform*(nullptr);
  return cell;
}

std::atomic<uint32_t> gEngineStartTime{0};
std::atomic<uint32_t> gEngineTimeOffset{0};

// Drops repeated slashes too, but keeps a lone one: "/a/b//" gives "/a/b", while "/" stays "/".
TString StripTrailingSlash(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return TString(p.c_str());
}

// "1.2.3" -> "1.2.3.0": the four numbers of a file version.
TString VersionText(const char* version) {
  int v[4] = {0, 0, 0, 0};
  std::sscanf(version, "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]);
  return TString::Format("%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
}
}  // namespace

TPlatform* GetPlatform() { return *PlatformInstanceCell(); }

// Null before a platform is constructed and again once its destructor has cleared the instance.
TAssetRegistry* GetAssetRegistry() {
  TPlatform* platform = GetPlatform();
  return platform ? platform->GetData()->mAssetRegistry : nullptr;
}

// Engine time in milliseconds since start-up, without the time the host had it paused. With the
// clock at 5000, a start of 2000, no offset and 500 paused, the result is 2500. The arithmetic is
// unsigned, so a clock that wraps past zero still gives the right difference.
uint32_t TPlatform::GetTime() {
  return OsTimeGetTime() - gEngineStartTime.load() + gEngineTimeOffset.load() - GetHostPausedTime();
}

// ---- TPlatformData ----

TPlatformData::TPlatformData(const TString& commandLine, int showFlag)
    : mCommandLine(commandLine), mShowFlag(showFlag) {}

TPlatformData::~TPlatformData() {
  // Already gone after a platform's shutdown; still here when start-up ended early.
  WindowSystemDestroy(*this);
  // After a normal shutdown ~TPlatform has already made this call and the next one, so both must
  // accept data whose table and registry are gone.
  DataServicesDestroyStringTable(*this);
  DataServicesDestroyAssetRegistry(*this);
  mRestoreTasks.Clear();
  mPlatformTasks.Clear();
  mFoundFiles.clear();
  mCursorTexture.reset();
}

// Passing null drops the current source, and mHasMainWindow follows it, so the source should be
// changed only through here.
void TPlatformData::SetMessageSource(std::unique_ptr<TOsMessageSource> source) {
  mMessageSource = std::move(source);
  mHasMainWindow = mMessageSource != nullptr;
}

// The scale is written even when the result is false; the result only tells whether the program is
// hosted.
bool TPlatformData::GetHostScale(float& scale) const {
  scale = mHostScale;
  return mHosted;
}

// Uses engine time, so the guard's start must be compared with GetTime and not with the raw system
// clock.
void TPlatformData::StartClickGuard() {
  mClickGuardArmed = true;
  mClickGuardTime = TPlatform::GetTime();
}

void TPlatformData::TrackMouseHover() {
  if (mMessageSource) mMessageSource->TrackMouseHover();
}

bool TPlatformData::RestoreDisplay() { return DisplayRestore(*this); }

void TPlatformData::ForceForeground() {
  if (!mMessageSource) return;
  if (!mMessageSource->IsForeground()) {
    // Logged once per change: this runs on every idle pass.
    if (!mForegroundLogged) LogPrintf("Forcing foreground. Previous foreground window: %x", 0u);
    mForegroundLogged = true;
    mMessageSource->Raise();
  } else {
    // Back in front, the flag is cleared so that the next loss of the foreground is logged again.
    mForegroundLogged = false;
  }
}

// Returns null with exit code 0 when another copy is already running. Otherwise the result goes to
// a TPlatform, whose destructor deletes it.
TPlatformData* CreatePlatformData(const TString& commandLine, int showFlag, bool allowSeveral, int* exitCode) {
  *exitCode = 0;
  // Seeds the generator that TPlatform::Rand draws from; the remainder keeps the seed below
  // 104729.
  std::srand(static_cast<unsigned>((OsTimeGetTime() * 8627u) % 104729u));
  auto* data = new TPlatformData(commandLine, showFlag);
  WindowSystemCreate(*data);
  DataServicesCreate(*data);

  std::string programPath = OsCanonicalPath(OsProgramPath());
  data->mProgramPath = programPath.c_str();
  // Keeps the final slash, which the later "assets/" concatenations rely on: "/opt/game/tb" gives
  // "/opt/game/". Without any slash rfind returns npos, adding one wraps to 0, and the folder is
  // empty.
  std::string folder = programPath.substr(0, programPath.rfind('/') + 1);
  data->mProgramFolder = folder.c_str();
  // Has to be read before the current folder is switched to the program's own, or the folder the
  // user started from is lost.
  data->mStartFolder = OsCurrentFolder().c_str();
  OsSetCurrentFolder(folder);

  // Single-instance name: the program's path lower-cased, without separators.
  std::string name;
  // For example "/opt/Game/TB" becomes "optgametb".
  for (char c : programPath) {
    if (c == '/' || c == '\\' || c == ':') continue;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (!allowSeveral) {
    bool running = false;
    // The lock is stored in the data so that it is held as long as the data lives. With
    // allowSeveral it stays null, which PollInstanceChannel allows for.
    data->mInstanceLock = TOsInstanceLock::Acquire(name, running);
    if (running) {
      // The running copy picks this up in PollInstanceChannel and raises its window.
      TOsInstanceLock::SignalRunningCopy(name);
      delete data;
      *exitCode = 0;
      return nullptr;
    }
  }

  data->mAssetsFolder = (folder + "assets/").c_str();
  // Zero point of TPlatform::GetTime; the global copy lets that static method work without the
  // data object.
  data->mStartTime = OsTimeGetTime();
  gEngineStartTime = data->mStartTime;
  data->mTimeOffset = 0;
  gEngineTimeOffset = 0;
  return data;
}

// ---- TPlatform ----

TPlatform::TPlatform(TPlatformData* data) : mData(data) {
  *PlatformInstanceCell() = this;
  // Fallback: the program folder remains the user folder if the one below cannot be made.
  mData->mUserDataFolder = StripTrailingSlash(mData->mProgramFolder.CStr());
  mData->mCommonDataFolder = mData->mUserDataFolder;
  mData->mVersionText = VersionText(TB_VERSION);
  const char* product = TB_PRODUCT_NAME;

  std::string base = OsUserDataHome() + "/Tambrook/" + product;
  // Hosted runs get a subfolder, which keeps their data apart from that of standalone runs.
  if (mData->mHosted) base += "/activex";
  if (OsMakeFolders(base)) mData->mUserDataFolder = StripTrailingSlash(base);
  // There is no writable all-users folder: the common folder is the user folder.
  mData->mCommonDataFolder = mData->mUserDataFolder;
  mData->mSystemFolder = (std::string(mData->mUserDataFolder.CStr()) + "/system").c_str();

  // Comes after the folder choice because the log is given the user folder.
  if (!mData->mHosted) LogInit(mData->mUserDataFolder);

  WindowSystemInstallScript(*this);
  if (DataServicesLoadStringTable(*mData, mData->mProgramFolder + "assets/strings.xml"))
    WindowSystemUseStringTable(*this, true);

  LogPrintf("%s, version %s.", product, mData->mVersionText.CStr());
  StartCursorThread();
  LogPrintf("Started thread and set thread priority (%d)", kCursorThreadPriority);
  LogPrintf("User data dir: %s", mData->mUserDataFolder.CStr());
  LogPrintf("Common data dir: %s", mData->mCommonDataFolder.CStr());
}

TPlatform::~TPlatform() {
  mData->mCursorTexture.reset();
  // The thread reads the display handler and window manager through mData, so it must have ended
  // before either is torn down below.
  StopCursorThread();
  WindowSystemDestroy(*mData);
  mData->mPlatformTasks.Clear();
  SoundDestroy(this);
  DisplayDestroyTextRasterizer(*mData);
  DisplayDestroy(*mData);
  // The window goes only after sound and display have been destroyed.
  mData->SetMessageSource(nullptr);
  *PlatformInstanceCell() = nullptr;
  // From here GetPlatform and GetAssetRegistry return null, so nothing run by these last steps may
  // count on them.
  DataServicesDestroyStringTable(*mData);
  DataServicesDestroyAssetRegistry(*mData);
  delete mData;
}

void TPlatform::StartCursorThread() {
  // The flag is shared with the thread, which holds its own reference. The data is captured as a
  // plain pointer and must outlive the thread, hence the join in StopCursorThread.
  auto quit = std::make_shared<std::atomic<bool>>(false);
  mData->mCursorQuit = quit;
  TPlatformData* data = mData;
  mData->mCursorThread = std::thread([data, quit] {
    while (!quit->load()) {
      uint32_t wait = kCursorFast;
      // Until both the handler and the window manager exist, or while a movie plays, the step is
      // skipped and the check repeats at the fast rate.
      if (data->mDisplayHandler.load() && data->mWindowManager.load() && !WindowSystemMoviePlaying(*data)) {
        // A result of -1 selects the slow rate. In steps of 8 ms the fast wait takes 2 sleeps and
        // the slow one 32, about 256 ms.
        if (DisplayCursorThreadStep(*data) == -1) wait = kCursorSlow;
      }
      // Sleep in short steps so shutdown never waits a whole slow period.
      for (uint32_t slept = 0; slept < wait && !quit->load(); slept += 8) OsSleep(8);
    }
  });
}

// Does nothing when the thread was never started or has already been joined.
void TPlatform::StopCursorThread() {
  if (mData->mCursorQuit) mData->mCursorQuit->store(true);
  if (mData->mCursorThread.joinable()) mData->mCursorThread.join();
}

// An existing message source is kept and only its window procedure is set again. A hosted run
// whose parent window is gone ends the process here instead of returning false.
bool TPlatform::CreateMainWindow() {
  if (mData->mHosted && !HostWindowIsWindow(mData->mExternalWindowParent)) {
    LogPrintf("Error: mExternalWindowParent is lost, exiting!");
    std::exit(-1);
  }
  if (!mData->GetMessageSource()) {
    std::unique_ptr<TOsMessageSource> window = OsCreateMainWindow("Tambrook", 100, 100);
    if (!window) {
      LogPrintf("Could not create the main window");
      return false;
    }
    mData->SetMessageSource(std::move(window));
    if (mData->mHosted) HostWindowEmbed(*mData);
  }
  // The callback captures this platform, so the source must not deliver messages after the
  // platform is gone; the destructor drops it.
  mData->GetMessageSource()->SetWindowProc([this](const TOsMessage& msg) {
    return WindowProc(msg.mMessage, msg.mWParam, msg.mLParam);
  });
  return true;
}

void TPlatform::InitSound() { SoundCreate(this); }

bool TPlatform::SetDisplay(int width, int height, bool fullscreen) {
  WindowSystemCreateRootScreen(*this, width, height);
  mData->mHostScale = 1.0f;
  if (mData->mHosted) {
    // The factor is 1/800, so a host window 800 wide gives scale 1.0 and one 1200 wide gives 1.5.
    // Hosting also takes precedence over screen saver mode and forces windowed display.
    mData->mHostScale = static_cast<float>(HostWindowClientWidth(mData->mExternalWindowParent)) * 0.00125f;
    fullscreen = false;
  } else if (mData->mScreenSaver) {
    fullscreen = true;
  }
  bool ok = DisplaySetDisplay(*this, width, height, fullscreen, mData->mHosted);
  // Created once and reused by later mode changes, even if setting the display failed.
  if (!mData->mTextRasterizer) DisplayCreateTextRasterizer(*this);
  return ok;
}

void TPlatform::SetWindowTitle(const TString& title) {
  if (TOsMessageSource* source = mData->GetMessageSource()) source->SetTitle(title.CStr());
}

void TPlatform::Quit(int code) {
  if (TOsMessageSource* source = mData->GetMessageSource()) source->PostQuit(code);
}

void TPlatform::Sleep(uint32_t ms) { OsSleep(ms); }

int TPlatform::Rand() { return std::rand(); }

// Reading clears the request, so it is reported to one caller only.
bool TPlatform::ConsumeRedrawRequest() {
  bool requested = mData->mFullRedrawRequested;
  mData->mFullRedrawRequested = false;
  return requested;
}

void TPlatformData::RecordFrameTime() {
  uint32_t now = OsTimeGetTime();
  uint32_t fifteenAgo = mFrameTimes[mFrameIndex];  // this slot was written 15 frames ago
  mFrameTimes[mFrameIndex] = now;
  mFrameIndex = (mFrameIndex + 1) % 15;
  // Goes on only when the index has wrapped to 0, once per 15 frames. A zero in the slot means it
  // was not filled a round ago, so there is no span to measure yet.
  if (mFrameIndex != 0 || fifteenAgo == 0) return;
  uint32_t span = now - fifteenAgo;  // unsigned: a wrapped timer still gives the right span
  if (span == 0) return;             // 15 frames within one tick: no meaningful rate
  // Limits the output to about one line a second, however high the rate.
  if (now - mLastFpsReport > 1000) {
    mLastFpsReport = now;
    // 15 frames in 250 ms give 15000 / 250 = 60 fps.
    OutputDebugText(TString::Format("fps: %f\n", 15000.0 / static_cast<double>(span)).CStr());
  }
}

void TPlatformData::PollInstanceChannel() {
  if (mInstanceLock && mInstanceLock->PollRaiseRequest() && mMessageSource) mMessageSource->Raise();
}
