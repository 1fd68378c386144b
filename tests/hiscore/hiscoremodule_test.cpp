// The high-score client through the optional local module instead of the network.
#include "hiscore_fixture.h"

using HiscoreModuleTest = HiscoreFixture;

// Takes one client through listing tables, submitting and fetching scores, waiting for each
// request to end before starting the next. The order matters, because the fetched row is the score
// submitted just before.
TEST_F(HiscoreModuleTest, RequestsGoToTheModule) {
  THiscoreClient& c = Client();
  c.RequestTables();
  ASSERT_EQ(Wait(), THiscoreClient::kPollDone);
  ASSERT_EQ(c.GetTableCount(), 1);
  c.AddLocalScore(700, "", "");
  ASSERT_TRUE(c.SubmitScore("ann", "secret", false));
  bool accepted = false;
  ASSERT_EQ(Wait(nullptr, &accepted), THiscoreClient::kPollDone);
  EXPECT_TRUE(accepted);
  c.RequestScores(0);
  ASSERT_EQ(Wait(), THiscoreClient::kPollDone);
  EXPECT_EQ(c.GetScoreCount(false), 1);
  EXPECT_EQ(c.GetOwnRow(), 0);
  c.AddLocalScore(800, "", "");
  // The module accepts a named account only with the password "secret", so the login is not
  // remembered although that was asked for.
  ASSERT_TRUE(c.SubmitScore("ann", "bad", true));
  std::string error;
  EXPECT_EQ(Wait(&error), THiscoreClient::kPollFailed);
  EXPECT_FALSE(c.GetSavedLogin(nullptr, 0, nullptr, 0));
  EXPECT_TRUE(mServer->Requests().empty());  // nothing went over the network
}
