// TDataCodec: Blowfish in ECB mode with optional Base64 text, for data the player should not edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tstring.h"

// Standard Blowfish: 16 rounds, 64-bit blocks as two big-endian halves.
class TBlowfish {
 public:
  TBlowfish();
  void SetKey(const uint8_t* key, size_t length);
  void EncryptBlock(uint32_t& left, uint32_t& right) const;
  void DecryptBlock(uint32_t& left, uint32_t& right) const;
  // Pads with p = 8 - (length mod 8) bytes of value p, then enciphers every block.
  std::vector<uint8_t> Encrypt(const uint8_t* data, size_t length) const;
  // Completes the data with zeros to whole blocks, deciphers and drops the padding that the
  // last byte within `length` names (nothing when it names more than `length`).
  std::vector<uint8_t> Decrypt(const uint8_t* data, size_t length) const;

 private:
  uint32_t F(uint32_t x) const;

  std::unique_ptr<uint32_t[]> mS[4];  // four S-boxes of 256 words
  std::unique_ptr<uint32_t[]> mP;     // 18 words
};

class TDataCodec {
 public:
  // Key bytes: the Base64 decoding of the key text, taken as 3 * ceil(n / 4) bytes.
  explicit TDataCodec(const TString& keyText);

  // Both return 0 when the result was written to out, otherwise the size out needs (ask with a
  // null out first). The text form is Base64 with a terminating zero, counted in the size.
  size_t Encode(const void* data, size_t length, void* out, size_t outSize, bool text) const;
  size_t Decode(const void* data, size_t length, void* out, size_t outSize, bool text) const;
  std::vector<uint8_t> Encode(const void* data, size_t length, bool text) const;
  std::vector<uint8_t> Decode(const void* data, size_t length, bool text) const;

  // The text with its terminator, enciphered, as Base64 text; empty when nothing came out.
  TString EncodeString(const TString& text) const;
  // The Base64 text deciphered, up to the first zero byte.
  TString DecodeString(const TString& base64) const;

 private:
  TBlowfish mBlowfish;
};

// Standard alphabet with "=" padding. Encode writes 4 * ceil(length / 3) characters (no terminator).
size_t Base64Encode(char* out, const uint8_t* data, size_t length);
// Writes at most 3 * ceil(length / 4) bytes; a last group shorter than four characters counts as
// completed with "="; characters outside the alphabet read as 0. Returns the bytes produced.
size_t Base64Decode(uint8_t* out, const char* text, size_t length);

// The built-in key texts (build settings). Never log them.
TString DataCodecConfigKey();
TString DataCodecHiscoreKey();
