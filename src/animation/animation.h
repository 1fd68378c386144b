// TAnimation: the animation handle game objects embed by value: loads a file through the shared
// animated textures, runs its script in a script state of its own, draws its frame and children.
#pragma once

#include <cstdint>
#include <list>

#include "animatedtexture.h"
#include "lua/lua.h"
#include "tasks.h"
#include "tstring.h"

class TAnimScript;
class TLayerInfo;
struct TAnimChild;
class TLuaTable;

class TAnimationData {
 public:
  TAnimationData() = default;
  ~TAnimationData();
  TAnimationData(const TAnimationData&) = delete;
  TAnimationData& operator=(const TAnimationData&) = delete;

  // Retires the running script (off the task list, timer stopped); the script retired before
  // goes. A script is never deleted while it runs: a stop may come from inside it.
  void StopScript();
  // Created empty on first use.
  TLayerInfo* LayerInfo();
  // No running script here and in every descendant.
  bool IsDone() const;
  TAnimChild* FindChild(int32_t id) const;
  void DeleteChildren();

  int32_t mCurrentFrame = 0;  // 0-based; -1 shows none
  TAnimatedTexturePtr mTexture;
  TClock* mClock = nullptr;  // null: engine time
  TAnimScript* mRunningScript = nullptr;
  TString mScriptFolder;  // ends in "/" when set
  TAnimScript* mRetiredScript = nullptr;
  float mAlpha = 1.0f;
  std::list<TAnimChild*> mChildList;  // spawn order; owned
  TLayerInfo* mLayerInfo = nullptr;   // owned
  int32_t mNextChildId = 1;           // child numbers are small and never reused by one parent
};

class TAnimation {
 public:
  TAnimation();
  virtual ~TAnimation();
  // Scripts are bound to this object: it stays where it was made.
  TAnimation(const TAnimation&) = delete;
  TAnimation& operator=(const TAnimation&) = delete;

  bool Load(const TString& name, const TString& image = TString(), const TString& mask = TString());
  void Play(const TString& sequence = TString("DoAnim"), bool keep = false);
  // text: script text, or a script file name ending in ".lua".
  bool RunScript(const TString& text, const TString& sequence);
  void SetClock(TClock* clock);
  // flip: bit 0 mirrors horizontally, bit 1 vertically.
  void Draw(float x, float y, float alpha = 1.0f, float scale = 1.0f, float rotation = 0.0f, int32_t flip = 0);
  bool IsPlaying() const;
  void Stop();
  int32_t SetCurrentFrame(int32_t n);
  int32_t GetCurrentFrame() const;
  int32_t GetFrameCount() const;
  TAnimatedTexturePtr GetTexture() const;
  void InitScript();
  void SetLayered();
  TAnimationData* GetData() const { return mData; }
  int32_t GetScrobX() const { return mScrobX; }
  int32_t GetScrobY() const { return mScrobY; }

  // ---- Script functions, bound into this animation's own script state ----
  void ScriptSetCurrentFrame(int n);
  void ScriptSpin(float a, float b, float c);
  int ScriptWaitLuaNextFrame(lua_State* state);
  int ScriptSpawnChild(TString name, TString sequence, int x, int y, TString image, TString mask);
  void ScriptDone();
  void ScriptHalt();
  bool ScriptChildIsPlaying(int child);
  bool ScriptLoad(TString name, TString image, TString mask);
  TString ScriptGetScript();
  void ScriptStopChildren();
  void ScriptSetAlpha(float a);
  int ScriptRandom(int a, int b);
  int ScriptLayered(lua_State* state);

  // ---- Layer and scrob functions, registered by layered ----
  void ScriptReference(const char* name);
  void ScriptSetLayer(int layer, const char* name);
  void ScriptLFrame(int layer, int frame);
  void ScriptClearLayer(int layer);
  void ScriptLAlpha(int layer, double alpha);
  void ScriptAddBitmap(int id, TString name, TString mask);
  void ScriptAllocateScrobs(int n);
  void ScriptSetScrob(int id, int depth, int bitmap, float width, float height);
  void ScriptMoveScrob(int id, TLuaTable* transform);
  void ScriptSetScrobAlpha(int id, float alpha);
  void ScriptRemoveScrob(int id);
  void ScriptRemoveAll();

 private:
  void RegisterScriptFunctions(lua_State* state);
  void RegisterLayerFunctions(lua_State* state);
  void HaltTimers();
  // Runs text in the running script, marked busy meanwhile.
  void RunText(const TString& text);

  int32_t mScrobX = 0;  // first scrob's position after the last Draw
  int32_t mScrobY = 0;
  TAnimationData* mData;
};

// A child spawned by a script, drawn at its offset from the parent.
struct TAnimChild {
  float mOffsetX = 0.0f;
  float mOffsetY = 0.0f;
  TAnimation mChildAnimation;
  int32_t mChildId = 0;  // the number scripts know it by
};
