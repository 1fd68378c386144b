// The sound asset: loading by name, channels, stop and pause, chaining, and end-of-sound reports.
#include "sound.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "debug.h"
#include "platform.h"
#include "platform/sounddata.h"
#include "platform/soundstream.h"
#include "soundmanager.h"

namespace {

// The assets folder first, then the name itself.
FILE* OpenSoundFile(const TString& name, TString* resolved) {
  TPlatform* platform = GetPlatform();
  return platform ? platform->GetData()->OpenDataFile(name, *resolved) : nullptr;
}

TSoundManager* Manager() {
  TPlatform* platform = GetPlatform();
  return platform ? platform->GetSoundManager() : nullptr;
}

bool SameStream(const std::weak_ptr<TSoundStream>& ref, const TSoundStream* stream) {
  // Compares ownership and not addresses, so a match is still found when the reference has expired
  // and lock() would give nothing.
  return stream && !ref.owner_before(stream->mSelf) && !stream->mSelf.owner_before(ref);
}

}  // namespace

// ---- TSoundListener ----

TSoundListener::~TSoundListener() {
  // The destructor asks each registered sound to drop its pointer to this listener. The list is
  // swapped out first so that the loop does not depend on the member if a call reaches back into
  // it.
  std::vector<std::pair<TSoundPtr, int>> registrations;
  registrations.swap(mRegistrations);
  for (auto& [sound, channel] : registrations) {
    if (sound) sound->QueueNext(channel, nullptr, nullptr);
  }
}

// The entry holds a reference that keeps the sound alive while the listener waits for it.
// Unregistering first leaves one entry per sound and channel.
void TSoundListener::Register(const TSoundPtr& sound, int channel) {
  if (!sound) return;
  Unregister(sound.get(), channel);
  mRegistrations.emplace_back(sound, channel);
}

void TSoundListener::Unregister(const TSound* sound, int channel) {
  std::vector<std::pair<TSoundPtr, int>> dropped;  // released after the list is consistent
  for (auto it = mRegistrations.begin(); it != mRegistrations.end();) {
    if (it->first.get() == sound && it->second == channel) {
      dropped.push_back(std::move(*it));
      it = mRegistrations.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- TSoundData ----

void TSoundData::OnStreamDone(TSoundStream* stream) {
  stream->ClearFinishedData();
  auto it = std::find_if(mChannels.begin(), mChannels.end(),
                         [stream](const auto& entry) { return SameStream(entry.second.mStream, stream); });
  if (it == mChannels.end()) return;
  int id = it->first;
  // The record is moved out and erased before the listener runs, because OnSoundDone may play or
  // stop this sound and so change the map.
  TSoundChannel channel = std::move(it->second);
  mChannels.erase(it);
  if (!channel.mListener) return;
  TSoundPtr owner = mOwner ? mOwner->GetSharedSound() : TSoundPtr();  // alive through the call
  // Done before the report, so that registrations made inside OnSoundDone are not removed
  // afterwards.
  channel.mListener->Unregister(mOwner, id);
  TSoundManager* manager = Manager();
  if (owner && !(manager && manager->IsShuttingDown()))
    channel.mListener->OnSoundDone(owner.get(), id, channel.mNextSound, channel.mNextChannel);
}

// ---- TSound ----

TSound::TSound() : mData(std::make_shared<TSoundData>()) { mData->mOwner = this; }

TSound::~TSound() {
  // Listeners are detached first so that Stop does not call them during destruction. With mOwner
  // cleared as well, a stream that still holds the data and ends later finds nobody to report for.
  for (auto& [id, channel] : mData->mChannels) channel.mListener = nullptr;
  mData->mOwner = nullptr;
  Stop(-1);
  mData.reset();
}

TSoundPtr TSound::Get(const char* name, bool inMemory, int soundType) {
  if (!name) {
    LogPrintf("Requested NULL sound");
    return TSoundPtr();
  }
  TString file(name);
  int type = soundType;
  // Options may follow the file name: "a.ogg?group=3" loads "a.ogg" with type 3, whatever
  // soundType says.
  int mark = file.FindChar('?');
  if (mark >= 0) {
    TString options = file.Mid(mark + 1);
    int group = options.Find("group=");
    if (group >= 0) type = std::atoi(options.CStr() + group + 6);
    file = file.Mid(0, mark);
  }
  // Type and memory mode are part of the key, so one file asked for with two types gives two
  // sounds. The example above, not in memory, has the key "a.ogg;0;3".
  TString key = TString::Format("%s;%d;%d", file.CStr(), inMemory ? 1 : 0, type);
  TAssetRegistry* registry = GetAssetRegistry();
  if (registry) {
    if (TSoundPtr live = GetAsset<TSound>(key)) return live;
  }

  TSoundPtr sound(new TSound());
  if (registry) registry->Set(key, sound);
  sound->mData->mFileName = file;
  sound->mData->mSoundType = type;
  if (file.Find(".ogg", TString::kIgnoreCase) < 0) {
    LogPrintf("Sound file is not an .ogg file: %s", name);
    return TSoundPtr();
  }
  TString resolved;
  FILE* handle = OpenSoundFile(file, &resolved);
  if (!handle) {
    LogPrintf("OGG file not found: %s", file.CStr());
    return TSoundPtr();
  }
  if (!sound->mData->mSource.Open(handle, resolved, inMemory)) return TSoundPtr();
  return sound;
}

TSoundPtr TSound::GetSharedSound() { return boost::static_pointer_cast<TSound>(GetShared()); }

int TSound::Play(bool loop) {
  if (!mData || mData->mSource.mChannels == 0) {
    LogPrintf("Play of uninitialized sound");
    return -1;
  }
  TSoundManager* manager = Manager();
  if (!manager) {
    LogPrintf("No Sound Manager");
    return -1;
  }
  // Every channel reads through a decoder of its own.
  auto reader = std::make_unique<TOggReader>(mData);
  if (!reader->Open()) return -1;
  auto* stream = new TSoundStream(GetPlatform(), std::move(reader), loop, mData->mSoundType, mData);
  int id = mData->mNextChannelId;
  // Entered before Create, so that a failed stream has a channel to remove when it ends. The id is
  // used up only on success, further down.
  TSoundChannel& channel = mData->mChannels[id];
  channel = TSoundChannel();
  // The record refers to the stream weakly and does not keep a finished one alive.
  channel.mStream = stream->mSelf;
  const TOggSource& source = mData->mSource;
  if (!stream->Create(source.mRate, source.mChannels, 16, 2.0f)) {
    // Never refilled, so it would stay in the list for good; its end removes the channel.
    stream->Stop(false);
    return -1;
  }
  stream->Play(!loop && source.mDuration < 1.0);
  ++mData->mNextChannelId;
  return id;
}

bool TSound::Stop(int channel) {
  if (!mData) return false;
  TSoundPtr keep = GetSharedSound();  // a listener may hold the last reference
  // The ids are collected first and looked up again one by one, since stopping a channel can
  // remove others from the map.
  std::vector<int> ids;
  for (const auto& entry : mData->mChannels) {
    if (channel == -1 || entry.first == channel) ids.push_back(entry.first);
  }
  bool stopped = false;
  for (int id : ids) {
    auto it = mData->mChannels.find(id);
    if (it == mData->mChannels.end()) continue;
    TSoundChannel record = std::move(it->second);
    // With the record gone before the stream stops, OnStreamDone finds no entry for this channel
    // and the listener gets no report for it.
    mData->mChannels.erase(it);
    stopped = true;
    if (record.mListener) record.mListener->Unregister(this, id);
    if (std::shared_ptr<TSoundStream> stream = record.mStream.lock()) {
      // A sound queued after itself has two channels on one stream. The stream is stopped only if
      // no other channel of this sound uses it and it is playing this sound's data.
      bool shared = std::any_of(mData->mChannels.begin(), mData->mChannels.end(), [&](const auto& other) {
        return SameStream(other.second.mStream, stream.get());
      });
      if (!shared && stream->IsPlayingData(mData.get())) {
        stream->Stop(false);
        stream.reset();  // the stream ends here
      }
    }
    // Stopping follows the chain: with A, B and C queued in a row, stopping A stops B through this
    // record, and B stops C through its own.
    if (record.mNextSound && record.mNextSound.get() != this) {
      record.mNextSound->Stop(record.mNextChannel);
      if (record.mListener) record.mListener->Unregister(record.mNextSound.get(), record.mNextChannel);
    }
  }
  return stopped;
}

bool TSound::Pause(bool pause, int channel) {
  if (!mData) return false;
  bool found = false;
  for (const auto& [id, record] : mData->mChannels) {
    if (channel != -1 && id != channel) continue;
    // Channels whose stream is gone are skipped, so the result is true only if at least one stream
    // was reached.
    if (std::shared_ptr<TSoundStream> stream = record.mStream.lock()) {
      stream->Pause(pause);
      found = true;
    }
  }
  return found;
}

// Without next, this sets or removes the listener of a channel. With next, the track is chained
// onto the running stream, so that one stream serves both channels. If that cannot be done, next
// starts at once and a placeholder reports the end of the current channel.
void TSound::QueueNext(int channel, TSoundListener* listener, const TSoundPtr& next) {
  if (!mData) return;
  TSoundPtr self = GetSharedSound();
  auto it = mData->mChannels.find(channel);
  std::shared_ptr<TSoundStream> stream = it != mData->mChannels.end() ? it->second.mStream.lock() : nullptr;

  // A channel whose stream has drained: a placeholder channel that ends at once carries the report.
  auto openPlaceholder = [&]() -> int {
    if (!Manager()) return -1;
    int id = mData->mNextChannelId++;
    auto* placeholder = new TSoundStream(GetPlatform(), nullptr, false, mData->mSoundType, mData);
    mData->mChannels[id].mStream = placeholder->mSelf;
    placeholder->Stop(true);
    return id;
  };

  if (!next) {
    if (listener) {
      // The placeholder's id takes the place of the caller's channel, so this new id is the one
      // the listener will be given.
      if (!stream) channel = openPlaceholder();
      if (channel < 0) return;
      TSoundChannel& record = mData->mChannels[channel];
      record.mListener = listener;
      record.mNextSound.reset();
      record.mNextChannel = -1;
      if (self) listener->Register(self, channel);
    } else if (stream) {
      TSoundChannel& record = mData->mChannels[channel];
      record.mListener = nullptr;
      record.mNextSound.reset();
      record.mNextChannel = -1;
    }
    return;
  }

  int nextChannel = -1;
  auto reader = std::make_unique<TOggReader>(next->mData);
  std::shared_ptr<TSoundData> replaced;
  // Evaluated in order: no reader is opened without a live stream, and nothing is queued unless
  // the reader opened. A failure at any point leads to the else branch.
  if (stream && reader->Open() && stream->Queue(next->mData, std::move(reader), &replaced)) {
    TSoundChannel& record = mData->mChannels[channel];
    // A track queued before and now replaced: its channel goes without a report.
    if (replaced && record.mNextSound && record.mNextSound->mData == replaced) {
      auto& old = replaced->mChannels;
      auto found = old.find(record.mNextChannel);
      if (found != old.end() && SameStream(found->second.mStream, stream.get())) old.erase(found);
      if (record.mListener) record.mListener->Unregister(record.mNextSound.get(), record.mNextChannel);
    }
    // The queued track gets a channel id in its own sound although the stream is shared, so each
    // sound can be asked about or stopped separately.
    nextChannel = next->mData->mNextChannelId++;
    next->mData->mChannels[nextChannel].mStream = stream->mSelf;
  } else {
    channel = openPlaceholder();
    nextChannel = next->Play(false);
    if (channel < 0) return;
  }
  if (listener) {
    if (self) listener->Register(self, channel);
    listener->Register(next, nextChannel);
  }
  // Only this channel's record receives the listener. The record of the next track has none yet,
  // so its end goes unreported until QueueNext is called for it.
  TSoundChannel& record = mData->mChannels[channel];
  record.mListener = listener;
  record.mNextSound = next;
  // OnStreamDone passes the next sound and this id to the listener, which can then queue a further
  // track behind it; Stop uses the pair to follow the chain.
  record.mNextChannel = nextChannel;
}

// Like the queries below it, gives an empty answer such as false, 0 or an empty name when there is
// no sound data.
bool TSound::HasChannel(int channel) const { return mData && mData->mChannels.count(channel) > 0; }
int TSound::GetOpenChannelCount() const { return mData ? static_cast<int>(mData->mChannels.size()) : 0; }
double TSound::GetDuration() const { return mData ? mData->mSource.mDuration : 0.0; }
int TSound::GetSampleRate() const { return mData ? mData->mSource.mRate : 0; }
int TSound::GetChannels() const { return mData ? mData->mSource.mChannels : 0; }
int TSound::GetSoundType() const { return mData ? mData->mSoundType : 0; }
bool TSound::IsInMemory() const { return mData && mData->mSource.mInMemory; }
TString TSound::GetFileName() const { return mData ? mData->mFileName : TString(); }
