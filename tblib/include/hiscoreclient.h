// THiscoreClient: local score tables, saved logins and the online high-score service.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "tstring.h"

struct THiscoreEntry {
  int32_t mRank = 0;
  int32_t mScore = 0;
  TString mName;
  TString mGameData;
  TString mServerData;
  TString mVersion;
  bool mFlag = false;       // received rows: "anonymous"; local rows: always set
  bool mSubmitted = false;
  TString mGuid;
};

struct THiscoreTable {
  TString mKey;  // the game type (local) or the received table key
  std::vector<THiscoreEntry> mEntries;  // descending score; rank = position from 1 (local)
};

struct THiscoreCategory {
  TString mKey;
  TString mName;
};

struct THiscoreUser {
  TString mPlayer;
  TString mAccount;
  TString mPassword;
};

class THiscoreClientData;

class THiscoreClient {
 public:
  static constexpr int kMaxLocalRows = 500;

  // Pending request kinds.
  enum : int32_t { kRequestSubmit = 0, kRequestScores = 1, kRequestTables = 2 };
  // Parameters of SetParameter.
  enum : int32_t { kParamLanguage = 0, kParamPlayer = 1, kParamGameType = 2 };
  // Poll results.
  enum : int32_t { kPollDone = 0, kPollWorking = 1, kPollFailed = 2 };

  // saveFolder: where "hiscore.dat" lives; empty = the platform's user data folder.
  THiscoreClient(const TString& gameId, const TString& keyText, const TString& version, bool save,
                 const TString& saveFolder = TString());
  ~THiscoreClient();
  THiscoreClient(const THiscoreClient&) = delete;
  THiscoreClient& operator=(const THiscoreClient&) = delete;

  void SetParameter(int32_t which, const TString& text);
  void RequestTables();
  void RequestScores(int n);
  bool SubmitScore(const TString& account, const TString& password, bool remember);
  int32_t Poll(char* error, int errorSize, bool* accepted);

  int GetTableCount() const;
  bool GetTableName(int n, char* buffer, int size) const;
  int GetScoreCount(bool local) const;
  bool GetScore(bool local, int n, int* rank, char* name, int nameSize, bool* flag, int* score, char* data,
                int dataSize) const;
  bool GetPlayerScore(int which, int* score, int* rank, char* data, int dataSize) const;
  bool GetSavedLogin(char* account, int accountSize, char* password, int passwordSize) const;

  void AddLocalScore(int score, const TString& gameData, const TString& serverData);
  void Load();
  void Save() const;

  // Read access for tests and screens.
  const THiscoreTable* GetLocalTable(const TString& gameType) const;
  const TString& GetServerUrl() const;
  const TString& GetLanguage() const;
  const TString& GetAccountName() const;
  const TString& GetLastReply() const;
  int GetOwnRow() const;
  TString GetSavePath() const;
  // Tests: saves stop after writing their temporary file, as if the program died there.
  static void SetSaveInterruptForTest(bool on);

 private:
  void StartRequest(int32_t kind);
  bool CheckReply(const TString& reply);
  bool HandleScoresReply(const TString& reply);
  bool HandleTablesReply(const TString& reply);
  TString ErrorText() const;
  TString BuildScoreDocument(const THiscoreEntry& entry, const TString& password) const;

  std::unique_ptr<THiscoreClientData> mData;
};

// Byte i of the data is XORed into byte (i mod 4) of the value, byte 0 least significant.
uint32_t HiscoreChecksum(const uint8_t* data, size_t length);
