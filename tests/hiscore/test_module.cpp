// A local high-score module for the tests: the seven entry points over a small in-memory table.
#include <algorithm>
#include <string>
#include <vector>

namespace {
// Keeps scores in memory behind a C interface whose handle is a TModuleServer. Create allocates
// the handle and Free deletes it. Each request finishes before it returns: it puts an XML document
// into mReply and sets mStatus to 1, and the caller then reads both through GetStatus and
// GetContents. Rows added by SubmitScore last as long as the handle and feed later RequestScores
// calls.
struct TRow {
  std::string mName, mGuid, mType;
  int mScore;
};

struct TModuleServer {
  std::vector<TRow> mRows;
  std::string mReply;
  // Stays 2 until the first request; nothing sets it back afterwards.
  int mStatus = 2;
};

// Maps null to an empty string, since building a std::string from null is undefined.
std::string Text(const char* s) { return s ? s : ""; }
}  // namespace

// C linkage keeps the names unmangled, so they can be looked up by name, and default visibility
// exports them even from a build that hides symbols.
#define TB_EXPORT extern "C" __attribute__((visibility("default")))

TB_EXPORT void* HiscoreServer_CreateLocalServer() { return new TModuleServer; }

TB_EXPORT void HiscoreServer_FreeLocalServer(void* server) { delete static_cast<TModuleServer*>(server); }

TB_EXPORT void HiscoreServer_RequestCategoryInformation(void* server, const char*) {
  auto* s = static_cast<TModuleServer*>(server);
  s->mReply = "<hiscore><tables><table table=\"local\" name=\"On This Computer\"/></tables></hiscore>";
  s->mStatus = 1;
}

TB_EXPORT void HiscoreServer_RequestScores(void* server, const char*, const char* type, const char*,
                                           const char* account) {
  auto* s = static_cast<TModuleServer*>(server);
  std::vector<TRow> rows;
  for (const TRow& r : s->mRows)
    if (r.mType == Text(type)) rows.push_back(r);
  std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.mScore > b.mScore; });
  std::string reply = "<hiscore><scores>";
  int rank = 1;
  for (const TRow& r : rows) {
    reply += "<score name=\"" + r.mName + "\" guid=\"" + r.mGuid + "\" score=\"" + std::to_string(r.mScore) +
             "\" rank=\"" + std::to_string(rank++) + "\"";
    // A null account marks no row.
    if (account && r.mName == account) reply += " account=\"true\"";
    reply += "/>";
  }
  s->mReply = reply + "</scores></hiscore>";
  s->mStatus = 1;
}

TB_EXPORT void HiscoreServer_SubmitScore(void* server, const char*, const char* type, const char* account,
                                         const char* password, const char* guid, const char*, const char*, int score,
                                         const char*) {
  auto* s = static_cast<TModuleServer*>(server);
  // Only a named account needs the password; an empty one is stored as anonymous.
  if (!Text(account).empty() && Text(password) != "secret") {
    s->mReply = "<hiscore><message>hiscore.error.invalidUsernameOrPassword</message></hiscore>";
  } else {
    s->mRows.push_back(TRow{Text(account), Text(guid), Text(type), score});
    s->mReply = "<hiscore><score rank=\"1\"/></hiscore>";
  }
  // A refusal also sets 1; only the message in the reply tells it from success.
  s->mStatus = 1;
}

TB_EXPORT int HiscoreServer_GetStatus(void* server) { return static_cast<TModuleServer*>(server)->mStatus; }

TB_EXPORT const char* HiscoreServer_GetContents(void* server) {
  // The pointer belongs to the handle and holds only until the next request or the free.
  return static_cast<TModuleServer*>(server)->mReply.c_str();
}
