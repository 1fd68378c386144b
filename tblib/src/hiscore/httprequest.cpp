// THttpRequest and its self-freeing transfer thread.
#include "httprequest.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/os/oshttp.h"

namespace {
// Atomic because transfer threads read the limits while SetTimeLimits may be changing them.
std::atomic<long> gConnectLimitMs{15000};
std::atomic<long> gTotalLimitMs{60000};
constexpr size_t kMaxBody = 4u << 20;  // a reply body larger than this fails the transfer
}  // namespace

// One transfer. Shared with its owner only through the status, the byte count and the detach
// flag; it frees itself once it has finished and the owner detached it.
class THttpTransfer {
 public:
  THttpTransfer(const TString& url, const TString& outputFile, const TString& body, bool post, uint32_t options)
      : mUrl(url.CStr()), mOutputFile(outputFile.CStr()), mBody(body.CStr()), mOptions(options), mPost(post) {}

  // The thread is detached and Run ends by deleting the object, so a transfer must be created with
  // new and never deleted by its owner.
  void Start() {
    std::thread([this] { Run(); }).detach();
  }
  void Detach() { mDetach.store(true, std::memory_order_release); }
  int32_t GetStatus() const { return mStatus.load(std::memory_order_acquire); }
  int32_t GetByteCount() const { return mReceived.load(std::memory_order_acquire); }
  // Null until the transfer has succeeded. An empty reply gives an empty text, since the buffer
  // then still holds its terminator. The pointer is good only until the owner detaches.
  const char* GetContents() const { return GetStatus() == kHttpDone && !mBuffer.empty() ? mBuffer.data() : nullptr; }

 private:
  void Run() {
    FILE* file = nullptr;
    if (!mOutputFile.empty()) {
      file = std::fopen(mOutputFile.c_str(), "wb");
      // The status is no longer kHttpRunning, so the transfer is skipped, but the thread still
      // waits for its owner to detach.
      if (!file) mStatus.store(kHttpFileFailed, std::memory_order_release);
    }
    if (GetStatus() == kHttpRunning) {
      // The terminator has to be there first, because the data is inserted just before the last
      // byte.
      mBuffer.assign(1, '\0');
      TOsHttpOptions options;
      options.mPost = mPost;
      options.mBody = mBody;
      // The rfind call with position 0 tests whether the URL starts with "https:".
      options.mNoCache = (mOptions & 1) != 0 || mPost || mUrl.rfind("https:", 0) == 0;
      options.mConnectTimeoutMs = gConnectLimitMs.load();
      options.mTotalTimeoutMs = gTotalLimitMs.load();
      bool ok = OsHttpPerform(
          mUrl, options,
          [&](const char* data, size_t n) {
            if (file) {
              if (std::fwrite(data, 1, n, file) != n) return false;
            } else {
              // The size includes the terminator, so the largest body is one byte short of
              // kMaxBody. Output to a file has no such limit.
              if (mBuffer.size() + n > kMaxBody) return false;
              mBuffer.insert(mBuffer.end() - 1, data, data + n);  // stays zero-terminated
            }
            mReceived.fetch_add(static_cast<int32_t>(n), std::memory_order_release);
            return true;
          },
          [&] { return mDetach.load(std::memory_order_acquire); });
      // Stored with release after the buffer is complete, so an owner that reads kHttpDone with
      // acquire also sees the whole body.
      mStatus.store(ok ? kHttpDone : kHttpFailed, std::memory_order_release);
    }
    if (file) std::fclose(file);
    while (!mDetach.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    delete this;
  }

  std::string mUrl, mOutputFile, mBody;
  uint32_t mOptions;
  bool mPost;
  std::string mBuffer;  // the body, zero-terminated
  std::atomic<int32_t> mReceived{0};
  std::atomic<int32_t> mStatus{kHttpRunning};
  std::atomic<bool> mDetach{false};
};

// Turns each listed character into a percent sign and two hex digits: "a b&c" becomes "a%20b%26c".
// The percent sign is listed too, so text that is already encoded gets encoded again.
TString UrlEncode(const TString& text) {
  static const char kReserved[] = " \"#$%&+,/:;<=>?@[\\]^`{|}";
  static const char kHex[] = "0123456789ABCDEF";
  TString out;
  int pos = 0;
  for (const char* p = text.CStr(); *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (std::strchr(kReserved, c)) {
      char esc[3] = {'%', kHex[c >> 4], kHex[c & 15]};
      pos = out.WriteAt(pos, esc, 3, true);
    } else {
      pos = out.WriteAt(pos, p, 1, true);
    }
  }
  return out;
}

THttpRequest::~THttpRequest() { Detach(); }

void THttpRequest::SetTimeLimits(long connectMs, long totalMs) {
  gConnectLimitMs = connectMs;
  gTotalLimitMs = totalMs;
}

// The transfer may free itself at any moment after this, so the pointer is dropped at once, and
// texts obtained from GetContents must no longer be used.
void THttpRequest::Detach() {
  if (mTransfer) mTransfer->Detach();
  mTransfer = nullptr;
}

// Must come before AddParam, as it clears the parameters of the previous request. Until Send is
// called there is no transfer and GetStatus returns kHttpFailed.
void THttpRequest::Begin(const TString& url, bool post, const char* outputFile) {
  mUrl = url;
  mPost = post;
  mOutputFile = outputFile ? outputFile : "";
  mBody = TString();
  mFirstParam = true;
  Detach();
}

// Only the value is encoded, so names must be plain. Without post, lang=en and ver=1.0 extend the
// URL by "?lang=en&ver=1.0"; with post, the same pairs go into the body without the question mark.
void THttpRequest::AddParam(const TString& name, const TString& value) {
  TString pair = name + TString("=") + UrlEncode(value);
  if (mPost) {
    if (!mFirstParam) mBody += '&';
    mBody += pair;
  } else {
    mUrl += mFirstParam ? '?' : '&';
    mUrl += pair;
  }
  mFirstParam = false;
}

void THttpRequest::AddParam(const TString& name, int value) { AddParam(name, TString::Format("%d", value)); }

// The URL and parameters are kept, so a second Send repeats the same request in a new transfer.
void THttpRequest::Send(uint32_t options) {
  Detach();
  mTransfer = new THttpTransfer(mUrl, mOutputFile, mBody, mPost, options);
  mTransfer->Start();
}

int32_t THttpRequest::GetStatus() const { return mTransfer ? mTransfer->GetStatus() : kHttpFailed; }

const char* THttpRequest::GetContents() const { return mTransfer ? mTransfer->GetContents() : nullptr; }

int32_t THttpRequest::GetByteCount() const { return mTransfer ? mTransfer->GetByteCount() : 0; }
