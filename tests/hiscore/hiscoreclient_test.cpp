// The high-score client end to end against the tests' own service.
#include "hiscore_fixture.h"

using HiscoreClientTest = HiscoreFixture;

// The full path of a score: fetch the tables, add local scores, submit with a login, then read the
// table back from the service.
TEST_F(HiscoreClientTest, TablesScoresAndAcceptedSubmission) {
  mService->AddAccount("ann99", "secret");
  THiscoreClient& c = Client();
  EXPECT_EQ(c.GetServerUrl(), TString((mServer->BaseUrl() + "/go/hiscore").c_str()));
  c.RequestTables();
  ASSERT_EQ(Wait(), THiscoreClient::kPollDone);
  ASSERT_EQ(c.GetTableCount(), 2);
  char name[64];
  EXPECT_TRUE(c.GetTableName(1, name, sizeof name));
  EXPECT_STREQ(name, "This Week");
  EXPECT_FALSE(c.GetTableName(2, name, sizeof name));

  c.AddLocalScore(1200, "level=3", "");
  // The lower of the two scores. A single submission sends the player's best, 1200, and settles
  // both entries, so the service holds one score and a second submission finds nothing to send.
  c.AddLocalScore(900, "level=2", "<extra v=\"1\"/>");
  ASSERT_TRUE(c.SubmitScore("ann99", "secret", true));
  bool accepted = false;
  ASSERT_EQ(Wait(nullptr, &accepted), THiscoreClient::kPollDone);
  EXPECT_TRUE(accepted);
  auto stored = mService->Scores();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].mName, "ann99");
  EXPECT_EQ(stored[0].mScore, 1200);
  EXPECT_EQ(stored[0].mData, "level=3");
  // Every entry of the player is now submitted: nothing more to offer.
  EXPECT_FALSE(c.SubmitScore("ann99", "secret", true));
  char account[32], password[32];
  // The login was stored because the submission passed true as its last argument.
  ASSERT_TRUE(c.GetSavedLogin(account, sizeof account, password, sizeof password));
  EXPECT_STREQ(account, "ann99");

  c.RequestScores(0);
  ASSERT_EQ(Wait(), THiscoreClient::kPollDone);
  EXPECT_EQ(c.GetScoreCount(false), 1);
  // Rows count from 0 and ranks from 1, so the only score is row 0 with rank 1.
  EXPECT_EQ(c.GetOwnRow(), 0);
  int score = 0, rank = 0;
  EXPECT_TRUE(c.GetPlayerScore(1, &score, &rank, nullptr, 0));
  EXPECT_EQ(score, 1200);
  EXPECT_EQ(rank, 1);
  // The saved account name goes into the score request, and table 0 is sent by its identifier,
  // alltime.
  std::string target = mServer->Requests().back().mTarget;
  EXPECT_NE(target.find("action=get&game=zandriktrot2&type=zandriktrot2_career&table=alltime&numScores=500&username=ann99"),
            std::string::npos)
      << target;
}

TEST_F(HiscoreClientTest, ErrorTextsOfFailedReplies) {
  THiscoreClient& c = Client();
  // A message from the service is shown as it came. A protocol error or a reply that is not XML
  // gives the general text instead, so the wording "bad version" does not reach the player.
  struct Case {
    TTestHiscoreService::TFault fault;
    const char* text;
    const char* expected;
  } cases[] = {
      {TTestHiscoreService::TFault::kMessage, "Server closed for the holidays", "Server closed for the holidays"},
      {TTestHiscoreService::TFault::kProtocolError, "bad version", "Unable to connect to server. Please try again later."},
      {TTestHiscoreService::TFault::kNotXml, "", "Unable to connect to server. Please try again later."},
  };
  for (const Case& k : cases) {
    mService->SetFault(k.fault, k.text);
    c.RequestTables();
    std::string error;
    EXPECT_EQ(Wait(&error), THiscoreClient::kPollFailed) << k.text;
    EXPECT_EQ(error, k.expected);
  }
  // Scores before any tables: no "table" parameter, and its own message.
  mService->SetFault(TTestHiscoreService::TFault::kNotXml);
  // None of the table requests above succeeded, so the client has no category to name. It still
  // sends the request, without the parameter, and explains the failure by the missing tables.
  c.RequestScores(0);
  std::string error;
  EXPECT_EQ(Wait(&error), THiscoreClient::kPollFailed);
  EXPECT_EQ(error, "Score request failed because no category information has been received yet");
  EXPECT_EQ(mServer->Requests().back().mTarget.find("table="), std::string::npos);
  // A reply far larger than any real one ends the transfer as a failure.
  mService->SetFault(TTestHiscoreService::TFault::kOversized);
  c.RequestTables();
  EXPECT_EQ(Wait(&error), THiscoreClient::kPollFailed);
  EXPECT_EQ(error, "Unable to connect to server. Please try again later.");
}

TEST_F(HiscoreClientTest, MissingTypeAndHangAndRefusedConnection) {
  THiscoreClient& c = Client();
  // An empty game type makes the score request fail with a text of its own.
  c.SetParameter(THiscoreClient::kParamGameType, "");
  c.RequestScores(0);
  std::string error;
  EXPECT_EQ(Wait(&error), THiscoreClient::kPollFailed);
  EXPECT_EQ(error, "Score request failed because game mode is not valid");

  // The limits are static and so apply to all requests, which is why they are set back below
  // before the slow reply is tried. The 4 second bound lies under the 8 seconds of Wait(), so
  // passing means the request itself gave up.
  THttpRequest::SetTimeLimits(500, 1000);
  mService->SetFault(TTestHiscoreService::TFault::kHang);
  auto start = std::chrono::steady_clock::now();
  c.RequestTables();
  EXPECT_EQ(Wait(&error), THiscoreClient::kPollFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(error, "Unable to connect to server. Please try again later.");
  THttpRequest::SetTimeLimits(15000, 60000);

  mService->SetFault(TTestHiscoreService::TFault::kSlow);
  c.RequestTables();
  EXPECT_EQ(Wait(), THiscoreClient::kPollDone);

  // The client keeps the old address, so its next request meets a closed port.
  mServer.reset();  // nobody listens any more
  c.RequestTables();
  EXPECT_EQ(Wait(&error), THiscoreClient::kPollFailed);
}

TEST_F(HiscoreClientTest, InvalidLoginDeletesSavedLoginAndEmptyPasswordSendsNone) {
  mService->AddAccount("ann99", "secret");
  THiscoreClient& c = Client();
  c.AddLocalScore(500, "", "");
  // Asking to save the login does not help when it is refused: the failed reply leaves no saved
  // login behind.
  ASSERT_TRUE(c.SubmitScore("ann99", "wrong", true));
  std::string error;
  EXPECT_EQ(Wait(&error), THiscoreClient::kPollFailed);
  EXPECT_EQ(error, "hiscore.error.invalidUsernameOrPassword");
  EXPECT_FALSE(c.GetSavedLogin(nullptr, 0, nullptr, 0));

  // The refused score was kept, so it can be offered again. With an empty password the account
  // name is dropped as well: the score is stored without a name and later requests carry no
  // username.
  ASSERT_TRUE(c.SubmitScore("ann99", "", false));
  EXPECT_EQ(Wait(), THiscoreClient::kPollDone);
  EXPECT_EQ(c.GetAccountName(), TString(""));
  ASSERT_EQ(mService->Scores().size(), 1u);
  EXPECT_EQ(mService->Scores()[0].mName, "");
  c.RequestScores(0);
  Wait();
  EXPECT_EQ(mServer->Requests().back().mTarget.find("username"), std::string::npos);
}

TEST_F(HiscoreClientTest, SettingsDocumentFixesTheLanguage) {
  // Has to be written before the first Client() call, which creates the client. The language in
  // the document wins over the one set by SetParameter.
  std::ofstream(mFolder + "/hiscore.xml") << "<hiscore><language>de</language><defaulterror>Kaputt</defaulterror></hiscore>";
  THiscoreClient& c = Client();
  c.SetParameter(THiscoreClient::kParamLanguage, "fr");
  EXPECT_EQ(c.GetLanguage(), TString("de"));
  c.RequestTables();
  Wait();
  // Searching backwards from position 0 can only match at the start, so this checks the beginning
  // of the request.
  EXPECT_EQ(mServer->Requests().back().mTarget.rfind("/go/hiscore?lang=de&ver=1.0&action=tables&game=zandriktrot2", 0), 0u);
  mServer.reset();
  c.RequestTables();
  std::string error;
  EXPECT_EQ(Wait(&error), THiscoreClient::kPollFailed);
  // The document's own default error replaces the built-in text for a failed connection.
  EXPECT_EQ(error, "Kaputt");
}
