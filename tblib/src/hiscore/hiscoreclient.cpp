// THiscoreClient: requests to the high-score service (or the local module) and their replies.
#include "hiscoreclient.h"

#include <cstdio>
#include <cstring>

#include "debug.h"
#include "hiscore/hiscoreclient_data.h"
#include "platform.h"
#include "platform/os/osmodule.h"
#include "xmlnode.h"

#ifndef TB_HISCORE_URL
// Used when neither the build nor the first line of hiscoreserver.txt supplies another address.
#define TB_HISCORE_URL "https://hiscores.tambrook.example/go/hiscore"
#endif

namespace {
const char kConnectError[] = "Unable to connect to server. Please try again later.";

// A text that does not fit is cut and still ends in a zero, so size counts the terminator: with
// size 4, "score" is stored as "sco". A null buffer or a size of zero or less is skipped, which
// lets callers pass null for a text they do not want.
void CopyOut(const TString& text, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", text.CStr());
}

bool Contains(const TString& text, const char* what) { return std::strstr(text.CStr(), what) != nullptr; }
}  // namespace

THiscoreClientData::~THiscoreClientData() {
  mRequest.reset();
  // The server object goes before its module: mFree points at code inside the module and cannot be
  // called once that is unloaded.
  if (mServer && mFree) mFree(mServer);
  OsFreeModule(mModule);
}

// The order matters: the codec and the save folder must be set before Load, which uses both. The
// optional module is tried next. The two settings files come last, so that they can replace the
// default language, error text and URL; either of them may be absent.
THiscoreClient::THiscoreClient(const TString& gameId, const TString& keyText, const TString& version, bool save,
                               const TString& saveFolder)
    : mData(std::make_unique<THiscoreClientData>()) {
  THiscoreClientData& d = *mData;
  d.mKeyText = keyText;
  d.mCodec = std::make_unique<TDataCodec>(keyText);
  d.mServerUrl = TB_HISCORE_URL;
  if (!gameId.IsEmpty()) d.mGameId = gameId;
  if (!version.IsEmpty()) d.mVersion = version;
  d.mSave = save;
  TString folder = saveFolder;
  // An empty folder argument means the platform's data folder, or the current directory when there
  // is no platform object.
  if (folder.IsEmpty()) folder = GetPlatform() ? GetPlatform()->GetDataFolder(false) : TString(".");
  d.mSaveFolder = folder + TString("/");
  d.mRequest = std::make_unique<THttpRequest>();
  // Load does not look at mSave, so existing scores and logins are read even when saving is off.
  Load();

  d.mModule = OsLoadModule(TB_HISCORE_MODULE_NAME);
  if (d.mModule) {
    auto create = reinterpret_cast<THiscoreServerCreate>(OsModuleSymbol(d.mModule, "HiscoreServer_CreateLocalServer"));
    d.mFree = reinterpret_cast<THiscoreServerFree>(OsModuleSymbol(d.mModule, "HiscoreServer_FreeLocalServer"));
    d.mRequestCategories = reinterpret_cast<THiscoreServerRequestCategories>(
        OsModuleSymbol(d.mModule, "HiscoreServer_RequestCategoryInformation"));
    d.mRequestScores =
        reinterpret_cast<THiscoreServerRequestScores>(OsModuleSymbol(d.mModule, "HiscoreServer_RequestScores"));
    d.mSubmitScore =
        reinterpret_cast<THiscoreServerSubmitScore>(OsModuleSymbol(d.mModule, "HiscoreServer_SubmitScore"));
    d.mGetStatus = reinterpret_cast<THiscoreServerGetStatus>(OsModuleSymbol(d.mModule, "HiscoreServer_GetStatus"));
    d.mGetContents =
        reinterpret_cast<THiscoreServerGetContents>(OsModuleSymbol(d.mModule, "HiscoreServer_GetContents"));
    // A module missing any entry point is not used at all.
    if (create && d.mFree && d.mRequestCategories && d.mRequestScores && d.mSubmitScore && d.mGetStatus &&
        d.mGetContents)
      d.mServer = create();
    // The other methods test mServer to choose between the module and HTTP, so it stays null
    // unless creation succeeded. After a failure the function pointers may still hold addresses in
    // the unloaded module, so none may be called without that test.
    if (!d.mServer) {
      OsFreeModule(d.mModule);
      d.mModule = nullptr;
    }
  }

  TXmlNode settings;
  if (settings.ParseFile("hiscore.xml")) {
    if (TXmlNode* root = settings.FindChild("hiscore")) {
      if (TXmlNode* language = root->FindChild("language")) {
        d.mLanguage = language->GetText();
        // A language from hiscore.xml is final: SetParameter ignores kParamLanguage from here on.
        d.mLanguageFixed = true;
      }
      if (TXmlNode* error = root->FindChild("defaulterror")) d.mDefaultError = error->GetText();
    }
  }
  if (FILE* f = std::fopen("hiscoreserver.txt", "r")) {
    char line[512];
    // An empty file makes fgets return null and leaves the current URL in place.
    if (std::fgets(line, sizeof line, f)) {
      // The line end and trailing blanks are not part of the URL.
      size_t n = std::strlen(line);
      while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ' || line[n - 1] == '\t'))
        line[--n] = 0;
      d.mServerUrl = line;
    }
    std::fclose(f);
  }
}

THiscoreClient::~THiscoreClient() {
  mData->mReceived.mEntries.clear();
  mData->mTables.clear();
}

void THiscoreClient::SetParameter(int32_t which, const TString& text) {
  THiscoreClientData& d = *mData;
  switch (which) {
    case kParamLanguage:
      if (!d.mLanguageFixed) d.mLanguage = text;
      break;
    case kParamPlayer:
      d.mPlayer = text;
      // The account belonged to the previous player. If it stayed, the next score request would
      // send it as the username for the new one.
      d.mAccount = TString();
      break;
    case kParamGameType: d.mGameType = text; break;
    default: break;
  }
}

// The request methods call this last, once their parameters are added. With a module the call has
// already gone to it, so nothing is sent over HTTP. Poll later uses mPending to decide how to read
// the reply.
void THiscoreClient::StartRequest(int32_t kind) {
  THiscoreClientData& d = *mData;
  if (!d.mServer) d.mRequest->Send(1);
  d.mPending = kind;
}

void THiscoreClient::RequestTables() {
  THiscoreClientData& d = *mData;
  THttpRequest& r = *d.mRequest;
  // Begin lets go of a transfer that is still running, so there is one request at a time and the
  // reply to an abandoned one is not seen by Poll. The parameters are built even when a module
  // answers; StartRequest then skips the sending.
  r.Begin(d.mServerUrl, false);
  r.AddParam("lang", d.mLanguage);
  r.AddParam("ver", "1.0");
  r.AddParam("action", "tables");
  r.AddParam("game", d.mGameId);
  if (d.mServer) d.mRequestCategories(d.mServer, d.mGameId.CStr());
  StartRequest(kRequestTables);
}

// The index n refers to the list filled by the last tables reply. An index outside that list is
// not refused: the table parameter is left out, or passed to the module as null, and the request
// still goes out.
void THiscoreClient::RequestScores(int n) {
  THiscoreClientData& d = *mData;
  THttpRequest& r = *d.mRequest;
  bool validTable = n >= 0 && n < static_cast<int>(d.mTables.size());
  r.Begin(d.mServerUrl, false);
  r.AddParam("lang", d.mLanguage);
  r.AddParam("ver", "1.0");
  r.AddParam("action", "get");
  r.AddParam("game", d.mGameId);
  r.AddParam("type", d.mGameType);
  if (validTable) r.AddParam("table", d.mTables[static_cast<size_t>(n)].mKey);
  r.AddParam("numScores", 500);
  // SubmitScore sets mAccount when it is given a password, and a change of player clears it, so a
  // username is sent only after such a submission.
  if (!d.mAccount.IsEmpty()) r.AddParam("username", d.mAccount);
  if (d.mServer)
    d.mRequestScores(d.mServer, d.mGameId.CStr(), d.mGameType.CStr(),
                     validTable ? d.mTables[static_cast<size_t>(n)].mKey.CStr() : nullptr,
                     d.mAccount.IsEmpty() ? nullptr : d.mAccount.CStr());
  StartRequest(kRequestScores);
}

// Takes the account name from mAccount, so SubmitScore must set that before calling. Apart from
// the type, empty texts leave out their attribute instead of writing an empty one.
TString THiscoreClient::BuildScoreDocument(const THiscoreEntry& entry, const TString& password) const {
  const THiscoreClientData& d = *mData;
  TXmlNode score("score");
  score.SetAttribute("guid", entry.mGuid);
  if (!d.mAccount.IsEmpty()) score.SetAttribute("name", d.mAccount);
  if (!password.IsEmpty()) score.SetAttribute("password", password);
  score.SetAttribute("type", d.mGameType);
  if (!d.mGameId.IsEmpty()) score.SetAttribute("game", d.mGameId);
  score.SetAttribute("score", entry.mScore);
  if (!entry.mGameData.IsEmpty()) score.SetAttribute("data", entry.mGameData);
  if (!entry.mVersion.IsEmpty()) score.SetAttribute("ver", entry.mVersion);
  TString text = TString("<?xml version=\"1.0\"?>\n") + score.ToString();
  // The server data goes in as it stands, as content of the score element and not as an attribute.
  // It is placed just before the closing tag: with server data "<x/>", the text ends in
  // "<x/></score>". If no closing tag is found, the data is left out.
  if (!entry.mServerData.IsEmpty()) {
    int at = text.Find("</score>");
    if (at >= 0) text = text.Mid(0, at) + entry.mServerData + TString("</score>");
  }
  return text;
}

// Sends the first unsubmitted row of the current player and game type. Rows are kept best first,
// so this is the best score still open. False means that no such row exists and nothing was sent;
// true means only that the request has started, and Poll reports how it ended.
bool THiscoreClient::SubmitScore(const TString& account, const TString& password, bool remember) {
  THiscoreClientData& d = *mData;
  auto table = d.mLocalTables.find(d.mGameType);
  if (table == d.mLocalTables.end()) return false;
  const THiscoreEntry* entry = nullptr;
  for (const THiscoreEntry& e : table->second.mEntries)
    if (e.mName == d.mPlayer && !e.mSubmitted) {
      entry = &e;
      break;
    }
  if (!entry) return false;
  // The game type may be changed before the reply arrives, so Poll looks up the table by this
  // copy.
  d.mSubmitTable = d.mGameType;
  d.mSubmitGuid = entry->mGuid;
  // With an empty password the account is dropped as well, so the document carries neither a name
  // nor a password. This must happen before BuildScoreDocument reads mAccount.
  d.mAccount = password.IsEmpty() ? TString() : account;

  TString document = BuildScoreDocument(*entry, password);
  // Enciphered without the terminator, as Base64 text.
  std::vector<uint8_t> coded = d.mCodec->Encode(document.CStr(), static_cast<size_t>(document.Length()), true);
  TString scoreParam(reinterpret_cast<const char*>(coded.data()));
  THttpRequest& r = *d.mRequest;
  r.Begin(d.mServerUrl, false);
  r.AddParam("lang", d.mLanguage);
  r.AddParam("ver", "1.0");
  r.AddParam("game", d.mGameId);
  r.AddParam("action", "submit");
  r.AddParam("score", scoreParam);
  if (d.mServer)
    d.mSubmitScore(d.mServer, d.mGameId.CStr(), d.mGameType.CStr(), d.mAccount.CStr(), password.CStr(),
                   entry->mGuid.CStr(), entry->mVersion.CStr(), entry->mGameData.CStr(), entry->mScore,
                   d.mKeyText.CStr());
  StartRequest(kRequestSubmit);

  // Logins are filed under the local player name, not the account name. The entry changes at once,
  // before the server has answered, and reaches the file with the next Save, which Poll runs when
  // the reply passes.
  if (remember) {
    d.mLogins[d.mPlayer] = THiscoreUser{d.mPlayer, account, password};
  } else {
    d.mLogins.erase(d.mPlayer);
  }
  return true;
}

// A message from the server comes first, then the text from hiscore.xml, then the built-in one.
TString THiscoreClient::ErrorText() const {
  const THiscoreClientData& d = *mData;
  if (!d.mLastMessage.IsEmpty()) return d.mLastMessage;
  if (!d.mDefaultError.IsEmpty()) return d.mDefaultError;
  return kConnectError;
}

// Call this repeatedly after a request until it returns something other than kPollWorking. Status
// 0 means still running, 1 finished, and other values failed, for the module and HTTP alike. A
// finished reply is kept in mLastReply and handled according to mPending. The error text is
// written on failure only, and accepted only when a submission's reply passes the check.
int32_t THiscoreClient::Poll(char* error, int errorSize, bool* accepted) {
  THiscoreClientData& d = *mData;
  if (!d.mRequest) {
    CopyOut(d.mDefaultError.IsEmpty() ? TString(kConnectError) : d.mDefaultError, error, errorSize);
    return kPollFailed;
  }
  int status = d.mServer ? d.mGetStatus(d.mServer) : d.mRequest->GetStatus();
  if (status == 0) return kPollWorking;
  if (status != 1) {
    // No reply came in, so ErrorText is not used: it could return a message left over from an
    // earlier request.
    CopyOut(d.mDefaultError.IsEmpty() ? TString(kConnectError) : d.mDefaultError, error, errorSize);
    return kPollFailed;
  }
  const char* body = d.mServer ? d.mGetContents(d.mServer) : d.mRequest->GetContents();
  d.mLastReply = body ? body : "";
  switch (d.mPending) {
    case kRequestScores:
      if (HandleScoresReply(d.mLastReply)) return kPollDone;
      // HandleScoresReply runs CheckReply, which resets mLastMessage, so these more specific texts
      // can only be set after it and must be in place before ErrorText is called.
      if (Contains(d.mLastReply, "Missing required parameter: type"))
        d.mLastMessage = "Score request failed because game mode is not valid";
      else if (d.mTables.empty())
        d.mLastMessage = "Score request failed because no category information has been received yet";
      CopyOut(ErrorText(), error, errorSize);
      return kPollFailed;
    case kRequestTables:
      if (HandleTablesReply(d.mLastReply)) return kPollDone;
      CopyOut(ErrorText(), error, errorSize);
      return kPollFailed;
    default: {
      if (CheckReply(d.mLastReply)) {
        auto table = d.mLocalTables.find(d.mSubmitTable);
        if (table != d.mLocalTables.end())
          for (THiscoreEntry& e : table->second.mEntries)
            if (e.mName == d.mPlayer) e.mSubmitted = true;
        // Writes the submitted marks to the file, together with the login that SubmitScore stored
        // or removed.
        Save();
        TXmlNode doc;
        doc.ParseString(d.mLastReply.CStr());
        TXmlNode* root = doc.FindChild("hiscore");
        // A reply without an error gives kPollDone in either case; accepted is true only if the
        // reply also holds a score element.
        if (accepted) *accepted = root && root->FindChild("score");
        return kPollDone;
      }
      CopyOut(ErrorText(), error, errorSize);
      // A refused login is forgotten, so GetSavedLogin no longer offers it. The file still holds
      // it until the next Save.
      if (Contains(d.mLastReply, "hiscore.error.invalidUsernameOrPassword")) d.mLogins.erase(d.mPlayer);
      return kPollFailed;
    }
  }
}

// A reply passes only if it has a hiscore root with neither a message nor a protocolError in it,
// so even a friendly message counts as failure. The handlers parse the same text again and use the
// root without a null test, relying on a true result here.
bool THiscoreClient::CheckReply(const TString& reply) {
  THiscoreClientData& d = *mData;
  d.mLastMessage = TString();
  TXmlNode doc;
  doc.ParseString(reply.CStr());
  TXmlNode* root = doc.FindChild("hiscore");
  if (!root) {
    LogPrintf("HiScore XML parsing error!\n");
    return false;
  }
  if (TXmlNode* message = root->FindChild("message")) {
    d.mLastMessage = message->GetText();
    // Server text is shown as plain text; it is logged as data, never as a format.
    LogPrintf("HiScore User Message: %s\n", d.mLastMessage.CStr());
    return false;
  }
  // Protocol errors go to the log only. mLastMessage stays empty, so the user sees the default
  // error text.
  if (TXmlNode* protocol = root->FindChild("protocolError")) {
    LogPrintf("HiScore Protocol Error: %s\n", protocol->GetText().CStr());
    return false;
  }
  return true;
}

bool THiscoreClient::HandleScoresReply(const TString& reply) {
  THiscoreClientData& d = *mData;
  // Cleared before the check, so a failed reply leaves an empty table and not the rows of an
  // earlier request.
  d.mReceived = THiscoreTable();
  d.mOwnRow = -1;
  if (CheckReply(reply)) {
    TXmlNode doc;
    doc.ParseString(reply.CStr());
    TXmlNode* scores = doc.FindChild("hiscore")->FindChild("scores");
    if (scores) {
      d.mReceived.mKey = d.mGameType;
      // Counts score elements, not children, so that mOwnRow fits mEntries. With the children
      // score, note, score and the last one marked as the account's, i is 2 but the stored row is
      // 1.
      int index = 0;
      for (int i = 0; i < scores->GetChildCount(); ++i) {
        TXmlNode* row = scores->GetChild(i);
        if (!(row->GetName() == TString("score"))) continue;
        THiscoreEntry e;
        e.mName = row->GetAttribute("name");
        e.mGameData = row->GetAttribute("data");
        e.mServerData = row->GetAttribute("serverData");
        e.mVersion = row->GetAttribute("ver");
        e.mGuid = row->GetAttribute("guid");
        e.mFlag = row->GetAttribute("anonymous") == TString("true");
        e.mScore = row->GetAttribute("score").ToInt();
        e.mRank = row->GetAttribute("rank").ToInt();
        // If several rows are marked, the first one wins.
        if (d.mOwnRow < 0 && row->GetAttribute("account") == TString("true")) d.mOwnRow = index;
        d.mReceived.mEntries.push_back(e);
        ++index;
      }
      return true;
    }
  }
  LogPrintf("HiScores parsed incorrectly\n");
  return false;
}

bool THiscoreClient::HandleTablesReply(const TString& reply) {
  THiscoreClientData& d = *mData;
  // The old list goes even if the reply turns out to be bad, so table indexes from before this
  // call must not be reused. A tables element without any table is a success with an empty list.
  d.mTables.clear();
  if (!CheckReply(reply)) return false;
  TXmlNode doc;
  doc.ParseString(reply.CStr());
  TXmlNode* tables = doc.FindChild("hiscore")->FindChild("tables");
  if (!tables) return false;
  for (int i = 0; i < tables->GetChildCount(); ++i) {
    TXmlNode* t = tables->GetChild(i);
    if (t->GetName() == TString("table"))
      d.mTables.push_back(THiscoreCategory{t->GetAttribute("table"), t->GetAttribute("name")});
  }
  return true;
}

int THiscoreClient::GetTableCount() const { return static_cast<int>(mData->mTables.size()); }

// On a bad index the buffer receives an empty text, whereas GetScore leaves its outputs untouched.
bool THiscoreClient::GetTableName(int n, char* buffer, int size) const {
  if (n < 0 || n >= GetTableCount()) {
    CopyOut("", buffer, size);
    return false;
  }
  CopyOut(mData->mTables[static_cast<size_t>(n)].mName, buffer, size);
  return true;
}

// The local count follows the current game type. The received rows stay those of the last scores
// reply, even if the game type has been changed since.
int THiscoreClient::GetScoreCount(bool local) const {
  if (!local) return static_cast<int>(mData->mReceived.mEntries.size());
  const THiscoreTable* table = GetLocalTable(mData->mGameType);
  return table ? static_cast<int>(table->mEntries.size()) : 0;
}

// Each output may be null if the caller does not need it. Local ranks were assigned by
// AddLocalScore; received ones are the server's.
bool THiscoreClient::GetScore(bool local, int n, int* rank, char* name, int nameSize, bool* flag, int* score,
                              char* data, int dataSize) const {
  const THiscoreTable* table = local ? GetLocalTable(mData->mGameType) : &mData->mReceived;
  if (!table || n < 0 || n >= static_cast<int>(table->mEntries.size())) return false;
  const THiscoreEntry& e = table->mEntries[static_cast<size_t>(n)];
  if (rank) *rank = e.mRank;
  CopyOut(e.mName, name, nameSize);
  if (flag) *flag = e.mFlag;
  if (score) *score = e.mScore;
  CopyOut(e.mGameData, data, dataSize);
  return true;
}

// With which at 0, reports the player's best local row not yet submitted. Otherwise it looks for
// the player's row among the received ones, first by the server's mark and then by name and guid.
// Outputs are written only when the result is true.
bool THiscoreClient::GetPlayerScore(int which, int* score, int* rank, char* data, int dataSize) const {
  const THiscoreClientData& d = *mData;
  const THiscoreTable* local = GetLocalTable(d.mGameType);
  auto report = [&](const THiscoreEntry& e) {
    if (score) *score = e.mScore;
    if (rank) *rank = e.mRank;
    CopyOut(e.mGameData, data, dataSize);
    return true;
  };
  if (which == 0) {
    if (!local) return false;
    for (const THiscoreEntry& e : local->mEntries)
      if (e.mName == d.mPlayer && !e.mSubmitted) return report(e);
    return false;
  }
  const std::vector<THiscoreEntry>& rows = d.mReceived.mEntries;
  if (d.mOwnRow >= 0 && d.mOwnRow < static_cast<int>(rows.size())) return report(rows[static_cast<size_t>(d.mOwnRow)]);
  TString name = d.mPlayer;
  // Received rows are compared by account name, which may differ from the local player name, so a
  // saved login or the current account takes precedence.
  auto login = d.mLogins.find(d.mPlayer);
  if (login != d.mLogins.end()) name = login->second.mAccount;
  else if (!d.mAccount.IsEmpty()) name = d.mAccount;
  if (!local) return false;
  for (const THiscoreEntry& row : rows) {
    if (!(row.mName == name)) continue;
    for (const THiscoreEntry& e : local->mEntries) {
      // Local rows run from high to low, so no later row can match. For a received score of 500
      // and local scores 900, 500 and 300, the search compares the guids of the first two and
      // stops at 300.
      if (e.mScore < row.mScore) break;
      if (e.mGuid == row.mGuid) return report(row);
    }
  }
  return false;
}

bool THiscoreClient::GetSavedLogin(char* account, int accountSize, char* password, int passwordSize) const {
  auto login = mData->mLogins.find(mData->mPlayer);
  if (login == mData->mLogins.end()) return false;
  CopyOut(login->second.mAccount, account, accountSize);
  CopyOut(login->second.mPassword, password, passwordSize);
  return true;
}

// The pointer leads into the map and stays valid when other game types are added, but
// AddLocalScore can move the rows inside the table.
const THiscoreTable* THiscoreClient::GetLocalTable(const TString& gameType) const {
  auto it = mData->mLocalTables.find(gameType);
  return it == mData->mLocalTables.end() ? nullptr : &it->second;
}

const TString& THiscoreClient::GetServerUrl() const { return mData->mServerUrl; }
const TString& THiscoreClient::GetLanguage() const { return mData->mLanguage; }
const TString& THiscoreClient::GetAccountName() const { return mData->mAccount; }
const TString& THiscoreClient::GetLastReply() const { return mData->mLastReply; }
int THiscoreClient::GetOwnRow() const { return mData->mOwnRow; }
TString THiscoreClient::GetSavePath() const { return mData->mSaveFolder + TString("hiscore.dat"); }
