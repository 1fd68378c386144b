// TBlowfish: the Blowfish block cipher, its key schedule and ECB padding.
#include <cstring>

#include "core/blowfish_tables.h"
#include "datacodec.h"

namespace {
// Enciphers and deciphers byte buffers with Blowfish, each 8-byte block on its own. SetKey fills
// mP and mS, which the block functions then just read, so the same key must be set for both
// directions. Encrypt pads to whole blocks and Decrypt takes the pad count from the last byte.
constexpr int kRounds = 16;

// Big-endian whatever the host's byte order: 01 02 03 04 gives 0x01020304.
uint32_t ReadBig(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void WriteBig(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
}  // namespace

TBlowfish::TBlowfish() : mP(new uint32_t[kRounds + 2]) {
  for (int i = 0; i < 4; ++i) mS[i].reset(new uint32_t[256]);
  SetKey(nullptr, 0);
}

// The additions must wrap modulo 2^32, which uint32_t guarantees.
uint32_t TBlowfish::F(uint32_t x) const {
  return ((mS[0][x >> 24] + mS[1][(x >> 16) & 0xFF]) ^ mS[2][(x >> 8) & 0xFF]) + mS[3][x & 0xFF];
}

// Starts again from the constant tables, so nothing of an earlier key remains.
void TBlowfish::SetKey(const uint8_t* key, size_t length) {
  std::memcpy(mP.get(), kBlowfishInitP, sizeof kBlowfishInitP);
  for (int i = 0; i < 4; ++i) std::memcpy(mS[i].get(), kBlowfishInitS[i], sizeof kBlowfishInitS[i]);
  if (key && length > 0) {
    size_t k = 0;
    for (int i = 0; i < kRounds + 2; ++i) {
      uint32_t word = 0;
      for (int b = 0; b < 4; ++b) {
        // Key bytes repeat as needed: a key ABC gives the words ABCA, BCAB, CABC.
        word = (word << 8) | key[k];
        k = (k + 1) % length;
      }
      mP[i] ^= word;
    }
  }
  // Each result feeds the next call, which already uses the entries replaced so far; the order of
  // these loops is part of the cipher.
  uint32_t l = 0, r = 0;
  for (int i = 0; i < kRounds + 2; i += 2) {
    EncryptBlock(l, r);
    mP[i] = l;
    mP[i + 1] = r;
  }
  for (int s = 0; s < 4; ++s) {
    for (int i = 0; i < 256; i += 2) {
      EncryptBlock(l, r);
      mS[s][i] = l;
      mS[s][i + 1] = r;
    }
  }
}

void TBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
  uint32_t l = left, r = right;
  for (int i = 0; i < kRounds; ++i) {
    l ^= mP[i];
    r ^= F(l);
    std::swap(l, r);
  }
  // Undoes the last round's swap before the two remaining mP entries are applied.
  std::swap(l, r);
  r ^= mP[kRounds];
  l ^= mP[kRounds + 1];
  left = l;
  right = r;
}

// The same rounds with mP taken from 17 down to 0; F itself needs no inverse.
void TBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
  uint32_t l = left, r = right;
  for (int i = kRounds + 1; i > 1; --i) {
    l ^= mP[i];
    r ^= F(l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= mP[1];
  l ^= mP[0];
  left = l;
  right = r;
}

std::vector<uint8_t> TBlowfish::Encrypt(const uint8_t* data, size_t length) const {
  // Always 1 to 8: length 5 adds three bytes of 3, length 8 adds eight bytes of 8.
  size_t pad = 8 - length % 8;
  std::vector<uint8_t> out(length + pad, static_cast<uint8_t>(pad));
  if (length) std::memcpy(out.data(), data, length);
  for (size_t i = 0; i < out.size(); i += 8) {
    uint32_t l = ReadBig(&out[i]), r = ReadBig(&out[i + 4]);
    EncryptBlock(l, r);
    WriteBig(&out[i], l);
    WriteBig(&out[i + 4], r);
  }
  return out;
}

std::vector<uint8_t> TBlowfish::Decrypt(const uint8_t* data, size_t length) const {
  std::vector<uint8_t> out((length + 7) / 8 * 8, 0);
  if (length) std::memcpy(out.data(), data, length);
  for (size_t i = 0; i < out.size(); i += 8) {
    uint32_t l = ReadBig(&out[i]), r = ReadBig(&out[i + 4]);
    DecryptBlock(l, r);
    WriteBig(&out[i], l);
    WriteBig(&out[i + 4], r);
  }
  size_t keep = length;
  if (length > 0) {
    size_t pad = out[length - 1];
    if (pad <= length) keep = length - pad;
  }
  out.resize(keep);
  return out;
}
