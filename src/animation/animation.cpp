// TAnimation and TAnimationData: loading, playing, script states and their retirement, drawing.
#include "animation.h"

#include "animscript.h"
#include "debug.h"
#include "layerinfo.h"
#include "platform.h"

// ---- TAnimationData ----

TAnimationData::~TAnimationData() {
  // StopScript may move the running script to mRetiredScript, so the retired one is disposed of
  // only afterwards.
  StopScript();
  DisposeAnimScript(mRetiredScript);
  mRetiredScript = nullptr;
  DeleteChildren();
  delete mLayerInfo;
  mLayerInfo = nullptr;
}

// Parks the stopped script in mRetiredScript instead of disposing of it at once; it stays there
// until the next StopScript or the destructor. There is one such slot, so an earlier occupant is
// disposed of first.
void TAnimationData::StopScript() {
  FlushDisposedAnimScripts();
  if (mRetiredScript) {
    DisposeAnimScript(mRetiredScript);
    mRetiredScript = nullptr;
  }
  if (mRunningScript) {
    TPlatform* platform = GetPlatform();
    // A script no longer on the list was deleted with it: forget it.
    if (platform && platform->RemoveTask(mRunningScript)) {
      mRetiredScript = mRunningScript;
      mRetiredScript->Stop();
    }
  }
  mRunningScript = nullptr;
  // Resets the animation's own alpha, so a fade left by the old script does not carry over to the
  // next.
  mAlpha = 1.0f;
}

TLayerInfo* TAnimationData::LayerInfo() {
  // Made on first use; Draw takes a null mLayerInfo to mean that there are no layers.
  if (!mLayerInfo) mLayerInfo = new TLayerInfo();
  return mLayerInfo;
}

// A child counts with all its own children, so one running script anywhere below keeps the whole
// tree from being done.
bool TAnimationData::IsDone() const {
  if (mRunningScript) return false;
  for (const TAnimChild* child : mChildList)
    if (!child->mChildAnimation.GetData()->IsDone()) return false;
  return true;
}

TAnimChild* TAnimationData::FindChild(int32_t id) const {
  for (TAnimChild* child : mChildList)
    if (child->mChildId == id) return child;
  return nullptr;
}

void TAnimationData::DeleteChildren() {
  std::list<TAnimChild*> children;
  // The list is emptied before any child is deleted, so code reached from a child's destructor
  // finds no dangling entries in it.
  children.swap(mChildList);
  for (TAnimChild* child : children) delete child;
}

// ---- TAnimation ----

TAnimation::TAnimation() : mData(new TAnimationData()) {}

TAnimation::~TAnimation() { delete mData; }

bool TAnimation::Load(const TString& name, const TString& image, const TString& mask) {
  mData->mTexture = GetAnimatedTexture(name, image, mask);
  return mData->mTexture != nullptr;
}

void TAnimation::Play(const TString& sequence, bool keep) {
  if (mData->mTexture) {
    TString script = mData->mTexture->GetScript();
    // Stopping clears mRunningScript, so RunScript starts a new one with fresh Lua state. With
    // keep set, the text runs in the existing state.
    if (!keep) mData->StopScript();
    RunScript(script, sequence);
  } else if (mData->mRunningScript) {
    // Without a texture there is no script text to load, so only the sequence is evaluated, in the
    // script already running.
    RunText(TString("return ") + sequence);
  }
}

void TAnimation::RunText(const TString& text) {
  TAnimScript* script = mData->mRunningScript;
  if (!script) return;
  // Uses the local pointer throughout, so the guard and the call concern the same script even if
  // mRunningScript changes meanwhile.
  TAnimScript::TBusy busy(*script);
  script->DoLuaString(text);
}

bool TAnimation::RunScript(const TString& text, const TString& sequence) {
  if (!mData->mRunningScript) InitScript();
  TString chunk = text;
  int n = chunk.Length();
  // Text ending in ".lua" is a file name, anything else is source. "anims/walk.lua" sets the
  // script folder to "anims/"; a bare name leaves the folder as it was.
  if (n >= 4 && chunk.Mid(n - 4) == TString(".lua")) {
    if (chunk.FindChar('/') >= 0 || chunk.FindChar('\\') >= 0) {
      chunk.Replace("\\", "/", TString::kReplaceAll);
      mData->mScriptFolder = chunk.Mid(0, chunk.FindChar('/', TString::kBackwards) + 1);
    }
    TAnimScript* script = mData->mRunningScript;
    TAnimScript::TBusy busy(*script);
    script->DoLuaFile(chunk);
    // The file has been run, so only the sequence line is left to execute.
    chunk = TString();
  }
  // The line break keeps the return apart from the script's last line, even if that is a comment.
  if (!sequence.IsEmpty()) chunk += TString("\nreturn ") + sequence;
  RunText(chunk);
  return true;
}

void TAnimation::InitScript() {
  mData->StopScript();
  TAnimScript* script = new TAnimScript();
  // The clock is set before the script becomes a platform task, so it is in place by the first
  // run.
  script->SetClock(mData->mClock);
  mData->mRunningScript = script;
  if (TPlatform* platform = GetPlatform()) platform->AddTask(script);
  RunAnimationPrelude(script->GetState());
  RegisterScriptFunctions(script->GetState());
}

void TAnimation::SetClock(TClock* clock) {
  mData->mClock = clock;
  // Only a running script needs telling; InitScript hands the stored clock to later ones.
  if (mData->mRunningScript) mData->mRunningScript->SetClock(clock);
}

void TAnimation::Draw(float x, float y, float alpha, float scale, float rotation, int32_t flip) {
  FlushDisposedAnimScripts();
  TAnimationData& d = *mData;
  if (d.mTexture) {
    // The texture is shared and another animation may have changed its frame, so this one's is set
    // before each draw.
    d.mTexture->SetFrame(d.mCurrentFrame);
    d.mTexture->DrawSprite(x, y, alpha * d.mAlpha, scale, rotation, flip);
  }
  float a = alpha * d.mAlpha;
  for (auto it = d.mChildList.begin(); it != d.mChildList.end();) {
    TAnimChild* child = *it;
    if (child->mChildAnimation.GetData()->IsDone()) {
      // The entry leaves the list before the child is deleted, and erase supplies the next valid
      // position.
      it = d.mChildList.erase(it);
      delete child;
      continue;
    }
    child->mChildAnimation.Draw(x + child->mOffsetX, y + child->mOffsetY, a * d.mAlpha, scale, rotation, flip);
    ++it;
  }
  if (d.mLayerInfo) {
    d.mLayerInfo->Draw(x, y, a, scale, rotation, flip);
    const TScrob* first = d.mLayerInfo->FirstPlaced();
    // With nothing placed, the coordinates of the last placed scrob are kept.
    if (first) {
      mScrobX = static_cast<int32_t>(x + first->mTx);
      mScrobY = static_cast<int32_t>(y + first->mTy);
    }
  }
}

bool TAnimation::IsPlaying() const {
  // Stricter than a mere check for a script: it must be suspended in a yield, that is, waiting to
  // continue.
  if (mData->mRunningScript && mData->mRunningScript->IsYielded()) return true;
  for (const TAnimChild* child : mData->mChildList)
    if (child->mChildAnimation.IsPlaying()) return true;
  return false;
}

void TAnimation::Stop() {
  mData->StopScript();
  mData->DeleteChildren();
}

int32_t TAnimation::SetCurrentFrame(int32_t n) {
  // Refused values change nothing: below -1 returns 0, and past the end returns the count, so 12
  // with 10 frames gives 10. Without a texture the count is 0 and only -1 is accepted.
  if (n < -1) return 0;
  int32_t count = GetFrameCount();
  if (n >= count) return count;
  mData->mCurrentFrame = n;
  if (mData->mTexture) mData->mTexture->SetFrame(n);
  return n;
}

int32_t TAnimation::GetCurrentFrame() const { return mData->mCurrentFrame; }

int32_t TAnimation::GetFrameCount() const { return mData->mTexture ? mData->mTexture->GetFrameCount() : 0; }

TAnimatedTexturePtr TAnimation::GetTexture() const { return mData->mTexture; }

void TAnimation::SetLayered() {
  // The layer functions are registered in the script's Lua state, so a script must exist first.
  if (!mData->mRunningScript) InitScript();
  mData->LayerInfo();
  RegisterLayerFunctions(mData->mRunningScript->GetState());
}

void TAnimation::HaltTimers() {
  // Unlike Stop, this keeps the scripts and children in place and only stops the scripts, down the
  // whole tree.
  if (mData->mRunningScript) mData->mRunningScript->Stop();
  for (TAnimChild* child : mData->mChildList) child->mChildAnimation.HaltTimers();
}
