// THttpRequest: one HTTP GET or POST with form parameters, carried out on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "tstring.h"

// Writes the 24 reserved bytes as "%XX"; every other byte is copied unchanged.
TString UrlEncode(const TString& text);

// Status of a transfer.
enum THttpStatus : int32_t {
  kHttpRunning = 0,     // still receiving
  kHttpDone = 1,        // the whole body was read
  kHttpFailed = 2,      // network, connection or read failure, or no transfer
  kHttpFileFailed = 3   // the output file could not be created
};

class THttpTransfer;

class THttpRequest {
 public:
  THttpRequest() = default;
  virtual ~THttpRequest();
  THttpRequest(const THttpRequest&) = delete;
  THttpRequest& operator=(const THttpRequest&) = delete;

  void Begin(const TString& url, bool post, const char* outputFile = nullptr);
  void AddParam(const TString& name, const TString& value);
  void AddParam(const TString& name, int value);
  // options bit 0: keep the reply out of caches.
  void Send(uint32_t options);
  int32_t GetStatus() const;
  // The body once the status is kHttpDone, else null. It belongs to the transfer: copy it.
  const char* GetContents() const;
  int32_t GetByteCount() const;
  const TString& GetUrl() const { return mUrl; }
  const TString& GetBody() const { return mBody; }

  // Time limits of later transfers, in milliseconds (a silent server ends as a failure);
  // 15 s to connect and 60 s in all by default.
  static void SetTimeLimits(long connectMs, long totalMs);

 private:
  void Detach();

  TString mUrl;
  TString mOutputFile;
  TString mBody;
  bool mFirstParam = true;
  bool mPost = false;
  THttpTransfer* mTransfer = nullptr;
};
