// The local score file "hiscore.dat": enciphered body, checksum trailer, local tables and logins.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "debug.h"
#include "hiscore/hiscoreclient_data.h"
#include "platformservices.h"
#include "platform/os/osdatafile.h"
#include "xmlnode.h"

namespace {
bool gInterruptSaves = false;  // tests: every save stops after writing its temporary file
}

void THiscoreClient::SetSaveInterruptForTest(bool on) { gInterruptSaves = on; }

// XORs the data into four bytes in turn and joins them with the lowest byte first. The bytes 01 02
// 03 04 05 give 01^05 = 04 in the first place and so 0x04030204; empty data gives 0.
uint32_t HiscoreChecksum(const uint8_t* data, size_t length) {
  uint8_t value[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < length; ++i) value[i % 4] ^= data[i];
  return static_cast<uint32_t>(value[0]) | static_cast<uint32_t>(value[1]) << 8 |
         static_cast<uint32_t>(value[2]) << 16 | static_cast<uint32_t>(value[3]) << 24;
}

// Keeps the rows sorted from high to low, which SubmitScore and GetPlayerScore depend on. With
// 900, 500, 500, 300 and a new 500, the new row lands at index 3 and gets rank 4, while 300 moves
// to rank 5.
void THiscoreClient::AddLocalScore(int score, const TString& gameData, const TString& serverData) {
  THiscoreClientData& d = *mData;
  THiscoreEntry entry;
  entry.mScore = score;
  entry.mName = d.mPlayer;
  entry.mGameData = gameData;
  entry.mServerData = serverData;
  entry.mVersion = d.mVersion;
  entry.mFlag = true;
  // The guid goes out with the submission and lets GetPlayerScore recognise this row in a received
  // table.
  entry.mGuid = CreateGuidString();

  THiscoreTable& table = d.mLocalTables[d.mGameType];
  table.mKey = d.mGameType;
  std::vector<THiscoreEntry>& rows = table.mEntries;
  // The new row goes below every row with an equal score.
  size_t at = 0;
  while (at < rows.size() && rows[at].mScore >= score) ++at;
  if (at >= static_cast<size_t>(kMaxLocalRows)) {
    Save();
    return;  // no better than every row of a full table
  }
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), entry);
  if (rows.size() > static_cast<size_t>(kMaxLocalRows)) rows.resize(kMaxLocalRows);
  // Rows below the new one have moved down, so ranks are renumbered from 1.
  for (size_t i = 0; i < rows.size(); ++i) rows[i].mRank = static_cast<int32_t>(i + 1);
  Save();
}

// Does nothing unless saving was turned on in the constructor. The user and score elements are
// written side by side without a common root, and Load walks them the same way.
void THiscoreClient::Save() const {
  const THiscoreClientData& d = *mData;
  if (!d.mSave) return;
  std::string text = "<?xml version=\"1.0\"?>\n";
  for (const auto& [player, login] : d.mLogins) {
    TXmlNode user("user");
    user.SetAttribute("player", login.mPlayer);
    user.SetAttribute("name", login.mAccount);
    user.SetAttribute("pass", login.mPassword);
    text += user.ToString().CStr();
  }
  for (const auto& [type, table] : d.mLocalTables) {
    if (table.mEntries.empty()) continue;  // a table exists only once it has a row
    TXmlNode score("score");
    score.SetAttribute("name", type);
    for (const THiscoreEntry& e : table.mEntries) {
      TXmlNode* row = score.AddChild("row");
      row->SetAttribute("rank", e.mRank);
      row->SetAttribute("score", e.mScore);
      row->SetAttribute("submit", e.mSubmitted ? 1 : 0);
      if (!e.mGuid.IsEmpty()) row->SetAttribute("guid", e.mGuid);
      if (!e.mName.IsEmpty()) row->SetAttribute("name", e.mName);
      if (!e.mGameData.IsEmpty()) row->SetAttribute("gameData", e.mGameData);
      if (!e.mServerData.IsEmpty()) row->SetAttribute("serverData", e.mServerData);
      if (!e.mVersion.IsEmpty()) row->SetAttribute("version", e.mVersion);
    }
    text += score.ToString().CStr();
  }
  // The size includes the terminating zero, so that is enciphered too.
  std::vector<uint8_t> body = d.mCodec->Encode(text.c_str(), text.size() + 1, false);
  // Taken over the enciphered bytes, which lets Load test the file before it deciphers the body.
  uint32_t sum = HiscoreChecksum(body.data(), body.size());
  // The byte order is spelled out, so the file does not depend on the machine; Load joins the
  // bytes in the same order.
  uint8_t sumBytes[4] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum >> 16),
                         static_cast<uint8_t>(sum >> 24)};
  // Load expects these four bytes to take up exactly eight at the end of the file, so a change of
  // cipher or block size must be made in both places.
  std::vector<uint8_t> trailer = d.mCodec->Encode(sumBytes, 4, false);
  body.insert(body.end(), trailer.begin(), trailer.end());
  if (!OsWriteFileAtomic(GetSavePath().CStr(), body.data(), body.size(), [] { return !gInterruptSaves; }))
    LogPrintf("HiScores: could not write %s", GetSavePath().CStr());
}

// Called from the constructor. A missing, too short or damaged file is not an error for the
// caller: the tables and logins just stay empty.
void THiscoreClient::Load() {
  THiscoreClientData& d = *mData;
  std::ifstream in(GetSavePath().CStr(), std::ios::binary);
  if (!in) return;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The trailer alone takes eight bytes, so there must be at least one more for the body. This
  // also keeps the subtraction below from wrapping around.
  if (bytes.size() <= 8) return;
  size_t bodyLength = bytes.size() - 8;
  uint32_t computed = HiscoreChecksum(bytes.data(), bodyLength);
  std::vector<uint8_t> trailer = d.mCodec->Decode(bytes.data() + bodyLength, 8, false);
  uint32_t stored = 0;
  if (trailer.size() >= 4)
    stored = static_cast<uint32_t>(trailer[0]) | static_cast<uint32_t>(trailer[1]) << 8 |
             static_cast<uint32_t>(trailer[2]) << 16 | static_cast<uint32_t>(trailer[3]) << 24;
  if (trailer.size() < 4 || stored != computed) {
    LogPrintf("HiScores: Checksum did not match! Ignoring saved score data.\n");
    return;
  }
  std::vector<uint8_t> plain = d.mCodec->Decode(bytes.data(), bodyLength, false);
  // ParseString needs a terminated text, whatever the deciphered bytes end with.
  plain.push_back(0);
  TXmlNode doc;
  doc.ParseString(reinterpret_cast<const char*>(plain.data()));
  for (int i = 0; i < doc.GetChildCount(); ++i) {
    TXmlNode* node = doc.GetChild(i);
    if (node->GetName() == TString("user")) {
      THiscoreUser user{node->GetAttribute("player"), node->GetAttribute("name"), node->GetAttribute("pass")};
      d.mLogins[user.mPlayer] = user;
    } else if (node->GetName() == TString("score")) {
      THiscoreTable table;
      table.mKey = node->GetAttribute("name");
      for (int r = 0; r < node->GetChildCount(); ++r) {
        TXmlNode* row = node->GetChild(r);
        if (!(row->GetName() == TString("row"))) continue;
        THiscoreEntry e;
        e.mRank = row->GetAttribute("rank").ToInt();
        e.mScore = row->GetAttribute("score").ToInt();
        e.mSubmitted = row->GetAttribute("submit").ToInt() >= 1;
        e.mGuid = row->GetAttribute("guid");
        e.mName = row->GetAttribute("name");
        e.mGameData = row->GetAttribute("gameData");
        e.mServerData = row->GetAttribute("serverData");
        e.mVersion = row->GetAttribute("version");
        // The flag is not stored in the file; local rows carry true, as in AddLocalScore.
        e.mFlag = true;
        // Rows are taken in file order and not sorted again, so the order from high to low rests
        // on what Save wrote. Rows beyond the limit are dropped.
        if (table.mEntries.size() < static_cast<size_t>(kMaxLocalRows)) table.mEntries.push_back(e);
      }
      if (!table.mEntries.empty()) d.mLocalTables[table.mKey] = table;
    }
  }
}
