// The platform object: engine entry, start-up and shutdown, the event source and engine services.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include <boost/shared_ptr.hpp>

#include "event.h"
#include "tasks.h"
#include "tstring.h"

class TPlatform;
class TWindowManager;
class TAssetRegistry;
class TStringTable;
class TSoundManager;
class TDisplayHandler;
class TTexture;
class TVecRasterizer;
class TFontCache;
class TOsMessageSource;
struct TRect;
class TVertexSet;
struct TDisplayColor;
class TOsInstanceLock;

using TGameMainFunction = void (*)(TPlatform* platform, const TString& commandLine);

// Private state of the platform, fields in the order the platform's rules use them.
class TPlatformData {
 public:
  TPlatformData(const TString& commandLine, int showFlag);
  ~TPlatformData();
  TPlatformData(const TPlatformData&) = delete;
  TPlatformData& operator=(const TPlatformData&) = delete;

  // Returns the hosted flag; scale is 1.0, or the host window's client width / 800.
  bool GetHostScale(float& scale) const;
  void StartClickGuard();
  void TrackMouseHover();
  void ForceForeground();
  bool RestoreDisplay();
  // Frame-rate meter: called after every present.
  void RecordFrameTime();
  // Polls the single-instance channel; raises the window when a second copy asked.
  void PollInstanceChannel();
  // Opens a data file for binary reading: the assets folder first, then the current folder ("\\"
  // reads as "/", case-insensitive when the exact name is missing); names that are absolute or
  // climb with ".." are refused. Null and an empty resolved path when nothing opens.
  FILE* OpenDataFile(const TString& name, TString& resolvedPath);
  // Before a display reset: expired registry entries are erased, live assets drop device data.
  void ReleaseAssets();

  // Replaces the window system with another message source (tests); takes ownership.
  void SetMessageSource(std::unique_ptr<TOsMessageSource> source);
  TOsMessageSource* GetMessageSource() const { return mMessageSource.get(); }

  TString mCommandLine;
  int mShowFlag = 0;
  bool mHasMainWindow = false;
  uint64_t mExternalWindowParent = 0;  // hosting window from "-wnd=", 0 when not hosted
  bool mScreenSaver = false;
  bool mHosted = false;
  float mHostScale = 1.0f;
  boost::shared_ptr<TTexture> mCursorTexture;  // the software cursor picture
  int mCursorHotX = 0, mCursorHotY = 0;
  bool mSoftwareCursorOn = true;
  bool mDisplayResetPending = false;
  bool mActive = true;
  bool mIn2d = false;
  bool mIn3d = false;
  bool mActivationChangePending = false;
  bool mCloseRequest = false;
  bool mFocused = true;
  bool mFocusChangePending = false;
  bool mForcedRedrawPending = false;
  TString mAssetsFolder;    // program folder + "assets/"
  TString mProgramFolder;   // with its trailing slash
  TString mProgramPath;
  TString mUserDataFolder;  // no trailing slash
  TString mCommonDataFolder;
  TString mSystemFolder;
  TString mVersionText;
  TString mStartFolder;
  std::map<TString, TString> mFoundFiles;  // found-file cache: hits only
  uint32_t mStartTime = 0;
  uint32_t mTimeOffset = 0;
  uint32_t mFrameTimes[15] = {};
  int mFrameIndex = 0;
  uint32_t mLastFpsReport = 0;
  std::thread mCursorThread;
  std::shared_ptr<std::atomic<bool>> mCursorQuit;  // the cursor thread's stop flag
  bool mClickGuardArmed = false;
  uint32_t mClickGuardTime = 0;
  bool mFullRedrawRequested = false;
  bool mRestorePending = false;
  bool mHoverTrackingArmed = false;
  bool mMouseLeftPending = false;
  bool mLeaveTrackingArmed = false;
  TFontCache* mFontCache = nullptr;
  TVecRasterizer* mTextRasterizer = nullptr;
  // Read by the cursor thread: stored before it uses them, cleared only after it ended.
  std::atomic<TWindowManager*> mWindowManager{nullptr};
  TAssetRegistry* mAssetRegistry = nullptr;
  TSoundManager* mSoundManager = nullptr;
  TStringTable* mStringTable = nullptr;
  std::atomic<TDisplayHandler*> mDisplayHandler{nullptr};
  TTaskList mRestoreTasks;
  TTaskList mPlatformTasks;

  // Screen-saver move test: the last mouse position, -1 until the first move.
  int mSaverLastX = -1, mSaverLastY = -1;
  // Last mouse position in canvas coordinates (when no display handler maps it).
  int mMouseX = 0, mMouseY = 0;
  bool mForegroundLogged = false;

 private:
  std::unique_ptr<TOsMessageSource> mMessageSource;
  std::unique_ptr<TOsInstanceLock> mInstanceLock;
  friend TPlatformData* CreatePlatformData(const TString&, int, bool, int*);
};

class TPlatform {
 public:
  explicit TPlatform(TPlatformData* data);
  ~TPlatform();
  TPlatform(const TPlatform&) = delete;
  TPlatform& operator=(const TPlatform&) = delete;

  // Engine time: ms since start, less the time a hosting program held the game paused.
  static uint32_t GetTime();

  bool CreateMainWindow();
  void InitSound();
  void SetDisplayHandler(TDisplayHandler* handler);
  bool SetDisplay(int width, int height, bool fullscreen);

  // Fills one event; never blocks more than about 1 ms unless a host holds the game paused.
  void GetEvent(TEvent& event);

  TWindowManager* GetWindowManager() const { return mData->mWindowManager.load(); }
  TStringTable* GetStringTable() const { return mData->mStringTable; }
  TSoundManager* GetSoundManager() const { return mData->mSoundManager; }
  TDisplayHandler* GetDisplayHandler() const { return mData->mDisplayHandler.load(); }
  TString GetVersionString() const { return mData->mVersionText; }
  bool IsScreenSaver() const { return mData->mScreenSaver; }
  bool IsHosted() const { return mData->mHosted; }
  TString GetDataFolder(bool common) const { return common ? mData->mCommonDataFolder : mData->mUserDataFolder; }
  TString GetAssetsFolder() const { return mData->mAssetsFolder; }
  TString GetProgramFolder() const { return mData->mProgramFolder; }
  TPlatformData* GetData() const { return mData; }

  void SetWindowTitle(const TString& title);
  void Quit(int code);
  void Sleep(uint32_t ms);
  int Rand();
  void AddTask(TTask* task) { mData->mPlatformTasks.Add(task); }
  bool RemoveTask(TTask* task) { return mData->mPlatformTasks.Remove(task); }
  void AddRestoreTask(TTask* task) { mData->mRestoreTasks.Add(task); }
  bool RemoveRestoreTask(TTask* task) { return mData->mRestoreTasks.Remove(task); }
  TTaskList& GetPlatformTasks() { return mData->mPlatformTasks; }

  // Display forwarders (to the display handler; without one they do nothing and answer false).
  bool SetFullscreen(bool on);
  bool IsFullscreen();
  // On success runs the restore task list once when a restore is pending.
  bool BeginDraw(bool restorePrevious);
  // Then the frame-rate meter.
  void EndDraw(bool present);
  void PushViewport(int x1, int y1, int x2, int y2);
  void PopViewport();
  void GetViewport(TRect& rect);
  void FillRect(const TRect& rect, const TDisplayColor& color, const boost::shared_ptr<TTexture>& target);
  void SetTexture(const boost::shared_ptr<TTexture>& texture);
  bool BeginRenderTarget(const boost::shared_ptr<TTexture>& texture);
  bool EndRenderTarget();
  bool IsFlipDone();
  void SetDeviceLost();
  // Tracks the 2D/3D state: refuses a second Begin2d, an End2d outside 2D, drawing outside both.
  bool Begin2d();
  void End2d();
  void DrawVertices(int primitiveType, const TVertexSet& vertices);
  bool IsIn2d() const { return mData->mIn2d; }
  bool ConsumeRedrawRequest();

  // After a display restore: every asset restores, the restore list runs at the next frame and
  // everything is redrawn; while the device is still lost only a log line.
  void RestoreAssets();
  // Resolved path of a data file (cached when found), empty when it does not exist.
  TString FindFile(const TString& name);
  void CreateGuid(uint8_t out[16]);
  // Opens http:// and https:// links with the desktop's handler (or the "-host=" program when
  // hosted), never through a shell. False when refused or not started.
  bool OpenUrl(const TString& url);
  // Installs the screen saver into the stand-in system folder and its settings file.
  bool InstallScreenSaver();
  // Plain 8-bit text to and from the clipboard (UTF-8 on the system side).
  bool StringToClipboard(const TString& text);
  TString GetClipboardString();

  // The window procedure of the main window (window messages, sent or dispatched).
  int64_t WindowProc(uint32_t message, uint64_t wparam, int64_t lparam);

 private:
  void StartCursorThread();
  void StopCursorThread();
  bool ConvertMessage(uint32_t message, uint64_t wparam, int64_t lparam, TEvent& event);
  bool ClickGuardSwallows(bool buttonUp);
  void HandleActivation(bool active, bool forced);
  void HandleFocus(bool focused);
  void HandlePaint();
  void HandleClose();
  void HandleDisplayChange(int bitsPerPixel, int width, int height);

  TPlatformData* mData;
};

TPlatform* GetPlatform();
TAssetRegistry* GetAssetRegistry();

// Builds the platform data: seeds the random generator, the folders, the single-instance rule.
// Returns null and sets *exitCode when the program must end (a second copy: 0).
TPlatformData* CreatePlatformData(const TString& commandLine, int showFlag, bool allowSeveral, int* exitCode);

// The whole life of the program. Returns the exit code.
int EngineMain(const TString& commandLine, int showFlag, TGameMainFunction gameMain, bool allowSeveral);
// Joins argv[1..] into the command line.
TString BuildCommandLine(int argc, char** argv);
