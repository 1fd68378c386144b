// Data codec: Blowfish known answers, Base64, padding, the size convention and round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datacodec.h"

namespace {
// The cipher is checked first against fixed key, plain and cipher triples, then Base64, then the
// codec that joins the two, so a fault in a lower layer explains failures above it. Hex turns the
// vector texts into bytes, two digits at a time, and drops an odd last digit. The codec is called
// in two forms: one fills the caller's buffer and returns a size, the other returns a vector. For
// damaged input the tests check only bounds on the output size.
std::vector<uint8_t> Hex(const char* hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  return out;
}
}  // namespace

TEST(Blowfish, PublishedKnownAnswers) {
  struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
  } vectors[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
  };
  for (const Vector& v : vectors) {
    std::vector<uint8_t> key = Hex(v.key), plain = Hex(v.plain), cipher = Hex(v.cipher);
    TBlowfish bf;
    bf.SetKey(key.data(), key.size());
    // Packs four bytes into a word with the first byte highest, so 4E F9 97 45 becomes 0x4EF99745.
    // The bytes are widened to uint32_t before the shift, since a promoted int would overflow when
    // a byte of 0x80 or more moves up by 24.
    auto word = [](const std::vector<uint8_t>& b, int at) {
      return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
    };
    uint32_t l = word(plain, 0), r = word(plain, 4);
    bf.EncryptBlock(l, r);
    EXPECT_EQ(l, word(cipher, 0)) << v.key;
    EXPECT_EQ(r, word(cipher, 4)) << v.key;
    // Both block calls work in place, so l and r still hold the cipher text here and must return
    // to the plain halves.
    bf.DecryptBlock(l, r);
    EXPECT_EQ(l, word(plain, 0));
    EXPECT_EQ(r, word(plain, 4));
    // The block API writes big-endian halves: the padded buffer starts with the cipher block.
    std::vector<uint8_t> padded = bf.Encrypt(plain.data(), plain.size());
    // Padding is added even when the input fills its block: 8 bytes become 8 / 8 + 1 = 2 blocks,
    // or 16 bytes.
    ASSERT_EQ(padded.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(padded.begin(), padded.begin() + 8), cipher);
  }
}

TEST(Base64, StandardAlphabetAndPadding) {
  struct Case {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="}};
  for (const Case& c : cases) {
    size_t n = std::strlen(c.plain);
    // Every started group of three bytes gives four characters: "foob" has 4 bytes, (4 + 2) / 3 is
    // 2, so 8 characters.
    std::string out(4 * ((n + 2) / 3), '?');
    EXPECT_EQ(Base64Encode(out.data(), reinterpret_cast<const uint8_t*>(c.plain), n), out.size());
    EXPECT_EQ(out, c.encoded);
    // The size is rounded up to whole groups, with one spare byte that also keeps the buffer
    // non-empty when there is no text.
    std::vector<uint8_t> back(3 * ((out.size() + 3) / 4) + 1, 0);
    size_t m = Base64Decode(back.data(), out.data(), out.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.data()), m), c.plain);
  }
  // A short last group counts as completed with "=".
  uint8_t three[3] = {};
  EXPECT_EQ(Base64Decode(three, "Zm8", 3), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(three), 2), "fo");
}

TEST(DataCodec, SizesAndSizeQuery) {
  TDataCodec codec(DataCodecConfigKey());
  const char eight[] = "12345678";
  // With a null output the call only reports the size it needs.
  EXPECT_EQ(codec.Encode(eight, 8, nullptr, 0, false), 16u);
  EXPECT_EQ(codec.Encode(eight, 8, nullptr, 0, true), 25u);  // 24 characters and the zero
  std::vector<char> small(10), exact(25);
  // A buffer that is too small gets the needed size back and a large enough one gets 0, so the
  // result is not a count of bytes written.
  EXPECT_EQ(codec.Encode(eight, 8, small.data(), small.size(), true), 25u);
  EXPECT_EQ(codec.Encode(eight, 8, exact.data(), exact.size(), true), 0u);
  EXPECT_EQ(std::strlen(exact.data()), 24u);
  // The length passed is 24, without the closing zero. The query already allows for the padding
  // and returns 8, not 16.
  size_t need = codec.Decode(exact.data(), 24, nullptr, 0, true);
  EXPECT_EQ(need, 8u);
  std::vector<char> plain(need);
  EXPECT_EQ(codec.Decode(exact.data(), 24, plain.data(), plain.size(), true), 0u);
  EXPECT_EQ(std::string(plain.data(), 8), eight);
  // The empty text enciphers its terminator alone: one block, 12 characters.
  EXPECT_EQ(codec.EncodeString("").Length(), 12);
  EXPECT_EQ(std::string(codec.DecodeString(codec.EncodeString("")).CStr()), "");
  EXPECT_EQ(std::string(codec.DecodeString(codec.EncodeString("<install a=\"1\"/>")).CStr()), "<install a=\"1\"/>");
}

TEST(DataCodec, RoundTripEveryLengthBothForms) {
  TDataCodec codec(DataCodecConfigKey());
  for (size_t n = 0; n <= 64; ++n) {
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 37 + n);
    for (bool text : {false, true}) {
      std::vector<uint8_t> coded = codec.Encode(data.data(), n, text);
      // For text, n = 8 gives 16 enciphered bytes: 16 / 3 * 4 is 20, the remainder adds 4 and the
      // closing zero 1, making 25. For n = 16 the 24 bytes divide evenly, giving 33.
      EXPECT_EQ(coded.size(), text ? (n / 8 + 1) * 8 / 3 * 4 + ((n / 8 + 1) * 8 % 3 ? 4 : 0) + 1 : (n / 8 + 1) * 8);
      size_t codedLength = text ? coded.size() - 1 : coded.size();
      EXPECT_EQ(codec.Decode(coded.data(), codedLength, text), data) << "length " << n << " text " << text;
    }
  }
}

TEST(DataCodec, KeyTextLengthRule) {
  // "ABCDE" gives 3 * ceil(5 / 4) = 6 key bytes: 00 10 83, then 10 and two zero bytes.
  const uint8_t key[6] = {0x00, 0x10, 0x83, 0x10, 0x00, 0x00};
  TBlowfish bf;
  // All six bytes count, including the two zeros at the end. Blowfish repeats its key across the
  // subkeys, so a key cut to four bytes would give different output.
  bf.SetKey(key, sizeof key);
  TDataCodec codec("ABCDE");
  const char data[] = "abcdefg";
  std::vector<uint8_t> expected = bf.Encrypt(reinterpret_cast<const uint8_t*>(data), 7);
  EXPECT_EQ(codec.Encode(data, 7, false), expected);
  EXPECT_NE(TDataCodec("ABCDEFG").Encode(data, 7, false), expected);
}

TEST(DataCodec, DamagedInputNeverOverruns) {
  TDataCodec codec(DataCodecConfigKey());
  // The inputs cover incomplete groups, padding alone, characters outside the alphabet, one full
  // block (11 letters and "=" hold 8 bytes) and 16 characters whose 12 bytes are not a whole
  // number of blocks.
  const char* inputs[] = {"", "A", "AB", "ABC", "====", "%%%%%%%", "AAAAAAAAAAA=", "////////////////"};
  for (const char* in : inputs) {
    std::vector<uint8_t> out = codec.Decode(in, std::strlen(in), true);
    // The bound is three bytes for each started group of four characters: seven percent signs
    // allow at most 6.
    EXPECT_LE(out.size(), (std::strlen(in) + 3) / 4 * 3) << in;
    (void)codec.DecodeString(in);
  }
  // Binary data that is not a whole block, and a padding byte naming more than the data.
  std::vector<uint8_t> odd = {1, 2, 3};
  EXPECT_LE(codec.Decode(odd.data(), odd.size(), false).size(), 3u);
  EXPECT_EQ(std::string(codec.DecodeString("not base64 at all!").CStr()).size() < 64, true);
}
