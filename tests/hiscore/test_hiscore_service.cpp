// The tests' own high-score service.
#include "test_hiscore_service.h"

#include <algorithm>

#include "datacodec.h"
#include "test_http_server.h"
#include "xmlnode.h"

// Answers score requests with XML text and keeps accounts, scores and a log in memory. ParseForm
// turns form text into the map that Handle takes; Handle logs the action, applies the current
// fault and passes the rest to Tables, Get or Submit. Those three run with the mutex already held
// and must not lock it again, as it is not recursive. What Submit stores is what later Get calls
// return.
std::map<std::string, std::string> ParseForm(const std::string& form) {
  std::map<std::string, std::string> out;
  size_t pos = 0;
  while (pos < form.size()) {
    size_t end = form.find('&', pos);
    if (end == std::string::npos) end = form.size();
    std::string pair = form.substr(pos, end - pos);
    size_t eq = pair.find('=');
    // Only the value is decoded. A pair without '=' gets an empty value, and a repeated name keeps
    // its last one.
    out[pair.substr(0, eq)] = eq == std::string::npos ? "" : FormDecode(pair.substr(eq + 1));
    pos = end + 1;
  }
  return out;
}

void TTestHiscoreService::SetFault(TFault fault, std::string text) {
  std::lock_guard<std::mutex> guard(mLock);
  mFault = fault;
  mFaultText = std::move(text);
}

void TTestHiscoreService::AddAccount(const std::string& name, const std::string& password) {
  std::lock_guard<std::mutex> guard(mLock);
  mAccounts[name] = password;
}

std::vector<TTestHiscoreService::TStoredScore> TTestHiscoreService::Scores() {
  std::lock_guard<std::mutex> guard(mLock);
  // Returns a copy made under the lock, so the caller can read it while other threads go on
  // submitting.
  return mScores;
}

std::vector<std::string> TTestHiscoreService::Log() {
  std::lock_guard<std::mutex> guard(mLock);
  return mLog;
}

std::string TTestHiscoreService::Handle(const std::map<std::string, std::string>& params, bool& hang, int& delayMs) {
  std::lock_guard<std::mutex> guard(mLock);
  auto action = params.find("action");
  // Logged before the fault is applied, so requests that get a faulty answer are counted too.
  mLog.push_back("action=" + (action == params.end() ? std::string() : action->second));
  // Both outputs are set on every call, so the caller never acts on a leftover value.
  hang = false;
  delayMs = 0;
  switch (mFault) {
    case TFault::kMessage: return "<hiscore><message>" + mFaultText + "</message></hiscore>";
    case TFault::kProtocolError: return "<hiscore><protocolError>" + mFaultText + "</protocolError></hiscore>";
    case TFault::kNotXml: return "this is not a document";
    case TFault::kHang: hang = true; return "";
    // Unlike the other faults this one goes on to the normal answer. The delay is only reported,
    // so the lock is not held while the caller waits.
    case TFault::kSlow: delayMs = 300; break;
    // The padding is 4 << 20 = 4194304 spaces; the document stays well formed and only its size is
    // unusual.
    case TFault::kOversized: return "<hiscore><tables>" + std::string(4 << 20, ' ') + "</tables></hiscore>";
    case TFault::kNone: break;
  }
  if (action == params.end()) return "<hiscore><protocolError>no action</protocolError></hiscore>";
  if (action->second == "tables") return Tables();
  if (action->second == "get") return Get(params);
  if (action->second == "submit") return Submit(params);
  return "<hiscore><protocolError>unknown action</protocolError></hiscore>";
}

std::string TTestHiscoreService::Tables() {
  return "<hiscore><tables><table table=\"alltime\" name=\"All Time\"/>"
         "<table table=\"weekly\" name=\"This Week\"/></tables></hiscore>";
}

std::string TTestHiscoreService::Get(const std::map<std::string, std::string>& params) {
  auto type = params.find("type");
  if (type == params.end() || type->second.empty())
    return "<hiscore><protocolError>Missing required parameter: type</protocolError></hiscore>";
  std::string user;
  if (auto u = params.find("username"); u != params.end()) user = u->second;
  std::vector<TStoredScore> rows;
  for (const TStoredScore& s : mScores)
    if (s.mType == type->second) rows.push_back(s);
  // Highest score first; the stable sort keeps equal scores in the order they were submitted.
  std::stable_sort(rows.begin(), rows.end(), [](const TStoredScore& a, const TStoredScore& b) { return a.mScore > b.mScore; });
  TXmlNode scores("scores");
  int rank = 1;
  for (const TStoredScore& s : rows) {
    TXmlNode* row = scores.AddChild("score");
    row->SetAttribute("name", s.mName.c_str());
    row->SetAttribute("data", s.mData.c_str());
    row->SetAttribute("ver", s.mVersion.c_str());
    row->SetAttribute("guid", s.mGuid.c_str());
    row->SetAttribute("anonymous", s.mName.empty() ? "true" : "false");
    row->SetAttribute("score", s.mScore);
    // Equal scores still get different ranks: 90, 90, 50 become 1, 2, 3.
    row->SetAttribute("rank", rank++);
    // Marks every row of the named user, not just the best one.
    if (!user.empty() && s.mName == user) row->SetAttribute("account", "true");
  }
  return std::string("<hiscore>") + scores.ToString().CStr() + "</hiscore>";
}

std::string TTestHiscoreService::Submit(const std::map<std::string, std::string>& params) {
  auto coded = params.find("score");
  if (coded == params.end()) return "<hiscore><protocolError>no score</protocolError></hiscore>";
  TDataCodec codec(mKeyText.c_str());
  std::vector<uint8_t> plain = codec.Decode(coded->second.c_str(), coded->second.size(), true);
  // ParseString gets a bare pointer with no length, so the text needs a closing zero. It also
  // gives an empty decode result one byte to point at.
  plain.push_back(0);
  TXmlNode doc;
  doc.ParseString(reinterpret_cast<const char*>(plain.data()));
  TXmlNode* score = doc.FindChild("score");
  if (!score) return "<hiscore><protocolError>bad score document</protocolError></hiscore>";
  std::string name = score->GetAttribute("name").CStr();
  std::string password = score->GetAttribute("password").CStr();
  // A score without a name is anonymous and skips the account check; a named one needs a known
  // account and its exact password.
  if (!name.empty()) {
    auto account = mAccounts.find(name);
    if (account == mAccounts.end() || account->second != password)
      return "<hiscore><message>hiscore.error.invalidUsernameOrPassword</message></hiscore>";
  }
  TStoredScore s;
  s.mGuid = score->GetAttribute("guid").CStr();
  s.mName = name;
  s.mType = score->GetAttribute("type").CStr();
  s.mData = score->GetAttribute("data").CStr();
  s.mVersion = score->GetAttribute("ver").CStr();
  s.mScore = score->GetAttribute("score").ToInt();
  mScores.push_back(s);
  // The rank in the reply is a constant and does not depend on the stored scores.
  return "<hiscore><score rank=\"1\"/></hiscore>";
}
