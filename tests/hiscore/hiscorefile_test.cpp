// The local score file: ranks and the 500-row limit, round trips, damage and interrupted saves.
#include <fstream>
#include <iterator>

#include "hiscore_fixture.h"

using HiscoreFileTest = HiscoreFixture;

namespace {
// Checks the client's local score table in memory and then the file it is kept in. The first test
// fills tables through AddLocalScore and reads ranks back through GetLocalTable. The second is one
// ordered story: it saves, keeps the file's bytes as the good copy, then reopens the client on
// that file, on an altered one and on a cut one. ReadAll and WriteAll move whole files as raw
// bytes, so comparisons are exact.
std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
}  // namespace

TEST_F(HiscoreFileTest, RanksAndLimit) {
  THiscoreClient& c = Client();
  // Scores rise, so each newcomer ranks first and, beyond 500 rows, the lowest drops out: 600 down
  // to 101 remain.
  for (int i = 1; i <= 600; ++i) c.AddLocalScore(i, "", "");
  const THiscoreTable* t = c.GetLocalTable("zandriktrot2_career");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->mEntries.size(), 500u);
  EXPECT_EQ(t->mEntries.front().mScore, 600);
  EXPECT_EQ(t->mEntries.back().mScore, 101);
  EXPECT_EQ(t->mEntries.back().mRank, 500);
  c.AddLocalScore(50, "", "");  // no better than a full table
  EXPECT_EQ(t->mEntries.back().mScore, 101);

  c.SetParameter(THiscoreClient::kParamGameType, "zandriktrot2_easy");
  for (int s : {40, 30, 20, 10}) c.AddLocalScore(s, "", "");
  c.SetParameter(THiscoreClient::kParamPlayer, "Bob");
  c.AddLocalScore(20, "", "");  // equal to rank 3: goes to rank 4
  t = c.GetLocalTable("zandriktrot2_easy");
  ASSERT_EQ(t->mEntries.size(), 5u);
  EXPECT_EQ(t->mEntries[3].mName, TString("Bob"));
  EXPECT_EQ(t->mEntries[3].mRank, 4);
  // Bob's row pushes the 10 from rank 4 to rank 5, so ranks below an insertion are renumbered.
  EXPECT_EQ(t->mEntries[4].mScore, 10);
  EXPECT_EQ(t->mEntries[4].mRank, 5);
}

TEST_F(HiscoreFileTest, RoundTripDamageAndInterruptedSave) {
  THiscoreClient& c = Client();
  c.AddLocalScore(300, "d&<1>", "<s a=\"1\"/>");
  c.AddLocalScore(200, "", "");
  c.SubmitScore("acc", "pw", true);  // remembers the login
  c.Save();
  std::string path = c.GetSavePath().CStr();
  std::vector<char> good = ReadAll(path);
  ASSERT_GT(good.size(), 8u);
  EXPECT_EQ(good.size() % 8, 0u);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits; 0600 lets only the owner read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Reopen();
  const THiscoreTable* t = Client().GetLocalTable("zandriktrot2_career");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->mEntries.size(), 2u);
  EXPECT_EQ(t->mEntries[0].mGameData, TString("d&<1>"));
  EXPECT_EQ(t->mEntries[0].mServerData, TString("<s a=\"1\"/>"));
  // No GUID was passed in, so the client supplied this one itself.
  EXPECT_EQ(t->mEntries[0].mGuid.Length(), 32);
  EXPECT_TRUE(Client().GetSavedLogin(nullptr, 0, nullptr, 0));

  // An interrupted save leaves the old file.
  THiscoreClient::SetSaveInterruptForTest(true);
  Client().AddLocalScore(999, "", "");
  THiscoreClient::SetSaveInterruptForTest(false);
  EXPECT_EQ(ReadAll(path), good);

  // Any changed byte makes the whole file ignored.
  std::vector<char> bad = good;
  // Flipping one bit guarantees a different value whatever the byte was.
  bad[5] ^= 0x40;
  WriteAll(path, bad);
  Reopen();
  EXPECT_EQ(Client().GetLocalTable("zandriktrot2_career"), nullptr);

  // A file of eight bytes or less is ignored.
  WriteAll(path, std::vector<char>(good.begin(), good.begin() + 8));
  Reopen();
  EXPECT_EQ(Client().GetLocalTable("zandriktrot2_career"), nullptr);
}
