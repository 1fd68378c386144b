// The private state of the high-score client.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "datacodec.h"
#include "hiscoreclient.h"
#include "hiscoreserver_module.h"
#include "httprequest.h"

// Holds what the client keeps between calls: its parameters, the request in progress, the last
// reply, the score tables and the saved logins. THiscoreClient's methods work on it directly. Each
// request records its kind in mPending, and the matching reply then fills mTables or mReceived or
// marks local rows as submitted. A null mServer means that requests go through mRequest.
class THiscoreClientData {
 public:
  ~THiscoreClientData();

  TString mGameId;
  TString mKeyText;
  TString mLanguage = "en";
  TString mVersion;
  TString mPlayer;
  TString mGameType;
  int32_t mPending = THiscoreClient::kRequestTables;
  std::unique_ptr<THttpRequest> mRequest;
  std::vector<THiscoreCategory> mTables;
  TString mServerUrl;
  TString mLastMessage;
  TString mLastReply;
  TString mSaveFolder;  // with its trailing slash
  TString mAccount;
  THiscoreTable mReceived;
  // Index into mReceived.mEntries, or -1 if the server marked no row as the account's.
  int mOwnRow = -1;
  std::map<TString, THiscoreTable> mLocalTables;
  std::map<TString, THiscoreUser> mLogins;
  TString mSubmitTable;  // game type of the submission in progress
  TString mSubmitGuid;
  bool mLanguageFixed = false;
  TString mDefaultError;
  std::unique_ptr<TDataCodec> mCodec;
  bool mSave = false;

  // The optional local module.
  void* mModule = nullptr;
  void* mServer = nullptr;
  THiscoreServerFree mFree = nullptr;
  THiscoreServerRequestCategories mRequestCategories = nullptr;
  THiscoreServerRequestScores mRequestScores = nullptr;
  THiscoreServerSubmitScore mSubmitScore = nullptr;
  THiscoreServerGetStatus mGetStatus = nullptr;
  THiscoreServerGetContents mGetContents = nullptr;
};
