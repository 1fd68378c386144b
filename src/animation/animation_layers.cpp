// The layer and scrob script functions that layered registers in the calling script state.
#include "animation.h"
#include "debug.h"
#include "layerinfo.h"
#include "luaref.h"
#include "scriptbind.h"

// The file is loaded from the script folder, but the entry is held under a key made from the bare
// name, so a lookup by the name as the script wrote it matches.
void TAnimation::ScriptReference(const char* name) {
  TString file(name);
  TAnimatedTexturePtr texture = GetAnimatedTexture(mData->mScriptFolder + file, TString(), TString());
  // Holding an empty entry would make the holder load the name by itself.
  if (texture) mData->LayerInfo()->Hold(MakeAnimationKey(file, TString(), TString()), texture);
}

// Only the texture slot changes: a frame or alpha given to this layer earlier stays in force. If
// loading yields nothing the slot is empty, and TLayerInfo::Draw skips it.
void TAnimation::ScriptSetLayer(int layer, const char* name) {
  TLayerInfo* info = mData->LayerInfo();
  if (!info->GrowLayers(layer)) return;
  info->mLayers[static_cast<size_t>(layer)] =
      GetAnimatedTexture(mData->mScriptFolder + TString(name), TString(), TString());
}

// Scripts count frames from 1 and the array from 0, so lframe(0, 3) stores 2 for layer 0.
void TAnimation::ScriptLFrame(int layer, int frame) {
  TLayerInfo* info = mData->LayerInfo();
  if (!info->GrowLayers(layer)) return;
  size_t i = static_cast<size_t>(layer);
  // The check only logs. The frame is stored even for an empty layer, and a later setLayer then
  // shows that frame.
  if (!info->mLayers[i]) LogPrintf("ASSERT(%s) FAILED!! %s, %d", "mData->LayerInfo()->mLayers[layer]", __FILE__, __LINE__);
  info->mLayerFrames[i] = frame - 1;
}

// Puts the layer back to the values GrowLayers gives a new one. The slot itself stays, so the
// numbers of the other layers do not shift.
void TAnimation::ScriptClearLayer(int layer) {
  TLayerInfo* info = mData->LayerInfo();
  if (!info->GrowLayers(layer)) return;
  size_t i = static_cast<size_t>(layer);
  info->mLayers[i].reset();
  info->mLayerFrames[i] = 0;
  info->mLayerAlphas[i] = 1.0f;
}

void TAnimation::ScriptLAlpha(int layer, double alpha) {
  TLayerInfo* info = mData->LayerInfo();
  if (!info->GrowLayers(layer)) return;
  info->mLayerAlphas[static_cast<size_t>(layer)] = static_cast<float>(alpha);
}

// Scrobs refer to bitmaps by id and look them up at draw time. Adding under an id already in use
// therefore changes the picture of scrobs already placed.
void TAnimation::ScriptAddBitmap(int id, TString name, TString mask) {
  TLayerInfo* info = mData->LayerInfo();
  const TString& folder = mData->mScriptFolder;
  info->mBitmaps[id] = mask.IsEmpty() ? TTexture::Get(folder + name, 0)
                                      : TTexture::GetWithMask(folder + name, folder + mask, 0);
}

void TAnimation::ScriptAllocateScrobs(int n) { mData->LayerInfo()->AllocateScrobs(n); }

void TAnimation::ScriptSetScrob(int id, int depth, int bitmap, float width, float height) {
  mData->LayerInfo()->SetScrob(id, depth, bitmap, width, height);
}

// The table holds a, b, c, d, tx, ty at indices 1 to 6, the fallbacks being the identity.
// DrawScrob computes x' = a*x + c*y + tx and y' = b*x + d*y + ty, so {2, 0, 0, 2, 10, 5} doubles
// the size and offsets the centre by (10, 5).
void TAnimation::ScriptMoveScrob(int id, TLuaTable* t) {
  TScrob* scrob = mData->LayerInfo()->FindScrob(id);
  if (!scrob || !t) return;
  scrob->mA = static_cast<float>(t->GetNumberAt(1, 1.0));
  scrob->mB = static_cast<float>(t->GetNumberAt(2, 0.0));
  scrob->mC = static_cast<float>(t->GetNumberAt(3, 0.0));
  scrob->mD = static_cast<float>(t->GetNumberAt(4, 1.0));
  scrob->mTx = static_cast<float>(t->GetNumberAt(5, 0.0));
  scrob->mTy = static_cast<float>(t->GetNumberAt(6, 0.0));
}

// SetScrob puts the alpha back to 1, so a script has to call this after it. The value is stored as
// given and clamped in DrawScrob.
void TAnimation::ScriptSetScrobAlpha(int id, float alpha) {
  if (TScrob* scrob = mData->LayerInfo()->FindScrob(id)) scrob->mScrobAlpha = alpha;
}

void TAnimation::ScriptRemoveScrob(int id) { mData->LayerInfo()->RemoveScrob(id); }

void TAnimation::ScriptRemoveAll() { mData->LayerInfo()->RemoveAll(); }

void TAnimation::RegisterLayerFunctions(lua_State* L) {
  BindMember(L, "reference", this, &TAnimation::ScriptReference);
  BindMember(L, "setLayer", this, &TAnimation::ScriptSetLayer);
  BindMember(L, "lframe", this, &TAnimation::ScriptLFrame);
  BindMember(L, "clearLayer", this, &TAnimation::ScriptClearLayer);
  BindMember(L, "lalpha", this, &TAnimation::ScriptLAlpha);
  BindMember(L, "AddBitmap", this, &TAnimation::ScriptAddBitmap);
  BindMember(L, "AllocateScrobs", this, &TAnimation::ScriptAllocateScrobs);
  BindMember(L, "SetScrob", this, &TAnimation::ScriptSetScrob);
  BindMember(L, "MoveScrob", this, &TAnimation::ScriptMoveScrob);
  BindMember(L, "SetScrobAlpha", this, &TAnimation::ScriptSetScrobAlpha);
  BindMember(L, "RemoveScrob", this, &TAnimation::ScriptRemoveScrob);
  BindMember(L, "RemoveAll", this, &TAnimation::ScriptRemoveAll);
}
