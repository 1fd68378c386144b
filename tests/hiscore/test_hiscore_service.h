// The tests' own high-score service: the "tables", "get" and "submit" actions, scores kept
// between requests, and switchable faults. Shared by the HTTP test server and the test module.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

class TTestHiscoreService {
 public:
  enum class TFault { kNone, kMessage, kProtocolError, kNotXml, kHang, kSlow, kOversized };

  struct TStoredScore {
    std::string mGuid, mName, mType, mData, mVersion;
    int mScore = 0;
  };

  explicit TTestHiscoreService(std::string keyText) : mKeyText(std::move(keyText)) {}

  // Answers one request given its form parameters; sets hang/delay for the transport.
  std::string Handle(const std::map<std::string, std::string>& params, bool& hang, int& delayMs);
  void SetFault(TFault fault, std::string text = "");
  void AddAccount(const std::string& name, const std::string& password);
  std::vector<TStoredScore> Scores();
  std::vector<std::string> Log();  // "action=..." per request, as received

 private:
  std::string Tables();
  std::string Get(const std::map<std::string, std::string>& params);
  std::string Submit(const std::map<std::string, std::string>& params);

  std::mutex mLock;
  std::string mKeyText;
  TFault mFault = TFault::kNone;
  std::string mFaultText;
  std::map<std::string, std::string> mAccounts;
  std::vector<TStoredScore> mScores;
  std::vector<std::string> mLog;
};

std::map<std::string, std::string> ParseForm(const std::string& form);
