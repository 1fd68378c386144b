// A small HTTP server on 127.0.0.1 for the tests: one handler, switchable faults, a request log.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TTestRequest {
  std::string mMethod;
  std::string mTarget;  // path and query as sent
  std::string mPath;
  std::string mQuery;
  std::string mBody;
  std::vector<std::string> mHeaders;
};

struct TTestReply {
  int mStatus = 200;
  std::string mBody;
  int mDelayMs = 0;     // wait before answering
  bool mHang = false;   // never answer
};

class TTestHttpServer {
 public:
  using THandler = std::function<TTestReply(const TTestRequest&)>;

  explicit TTestHttpServer(THandler handler);
  ~TTestHttpServer();

  int Port() const { return mPort; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(mPort); }
  std::vector<TTestRequest> Requests();
  void SetHandler(THandler handler);

 private:
  void AcceptLoop();
  void Serve(int fd);

  int mListenFd = -1;
  int mPort = 0;
  std::atomic<bool> mStop{false};
  std::thread mThread;
  std::mutex mLock;
  THandler mHandler;
  std::vector<TTestRequest> mRequests;
  std::vector<std::thread> mWorkers;
};

// Decodes %XX and '+' of a form or query text.
std::string FormDecode(const std::string& text);
// The value of one parameter in a form or query text ("" when absent).
std::string FormValue(const std::string& form, const std::string& name);
