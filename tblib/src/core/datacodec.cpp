// TDataCodec: the size-query convention, Base64 and the built-in key texts.
#include "datacodec.h"

#include <cstring>

#ifndef TB_CONFIG_KEY
// Enciphers and deciphers data with Blowfish, optionally carrying the result as Base64 text. The
// constructor decodes a Base64 key text into mBlowfish, which the other methods use. Encode
// enciphers first and then makes text; Decode reverses that order. The overloads with an output
// buffer pass the vector results to Deliver, and the string methods always use text.
#define TB_CONFIG_KEY ""
#endif
#ifndef TB_HISCORE_KEY
#define TB_HISCORE_KEY ""
#endif

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // The padding sign '=' ends here, adding zero bits to its group.
  return 0;
}

// Returns 0 once the result is copied, otherwise the size needed, with nothing written. Callers
// can pass a null buffer to ask for the size; an empty result gives 0 either way.
size_t Deliver(const std::vector<uint8_t>& result, void* out, size_t outSize) {
  if (!out || outSize < result.size()) return result.size();
  if (!result.empty()) std::memcpy(out, result.data(), result.size());
  return 0;
}
}  // namespace

// The buffer needs four characters for each started group of three bytes; no terminator is
// written. The single byte 0x4D becomes "TQ==".
size_t Base64Encode(char* out, const uint8_t* data, size_t length) {
  size_t o = 0;
  for (size_t i = 0; i < length; i += 3) {
    uint32_t v = uint32_t{data[i]} << 16;
    size_t n = length - i;
    if (n > 1) v |= uint32_t{data[i + 1]} << 8;
    if (n > 2) v |= data[i + 2];
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out[o++] = n > 2 ? kAlphabet[v & 63] : '=';
  }
  return o;
}

// The buffer needs three bytes for each started group of four characters. A short last group is
// filled with '=', so "TQ" decodes like "TQ==" to one byte.
size_t Base64Decode(uint8_t* out, const char* text, size_t length) {
  size_t o = 0;
  for (size_t i = 0; i < length; i += 4) {
    char group[4] = {'=', '=', '=', '='};
    for (size_t k = 0; k < 4 && i + k < length; ++k) group[k] = text[i + k];
    uint32_t v = 0;
    for (char c : group) v = (v << 6) | static_cast<uint32_t>(Base64Value(c));
    size_t n = 3;
    if (group[3] == '=') {
      --n;
      if (group[2] == '=') --n;
    }
    out[o++] = static_cast<uint8_t>(v >> 16);
    if (n > 1) out[o++] = static_cast<uint8_t>(v >> 8);
    if (n > 2) out[o++] = static_cast<uint8_t>(v);
  }
  return o;
}

TDataCodec::TDataCodec(const TString& keyText) {
  size_t n = static_cast<size_t>(keyText.Length());
  std::vector<uint8_t> key((n + 3) / 4 * 3, 0);
  Base64Decode(key.data(), keyText.CStr(), n);
  // The whole buffer is the key, including zeros left by padding: "TQ==" gives 4D 00 00. Passing
  // the decoded count instead would alter the key and make existing data unreadable.
  mBlowfish.SetKey(key.data(), key.size());
}

std::vector<uint8_t> TDataCodec::Encode(const void* data, size_t length, bool text) const {
  std::vector<uint8_t> enciphered = mBlowfish.Encrypt(static_cast<const uint8_t*>(data), length);
  if (!text) return enciphered;
  // Leaves room for a terminating zero, which counts in the returned size: 8 enciphered bytes give
  // 12 characters and 13 bytes.
  std::vector<uint8_t> out((enciphered.size() + 2) / 3 * 4 + 1, 0);
  size_t n = Base64Encode(reinterpret_cast<char*>(out.data()), enciphered.data(), enciphered.size());
  out[n] = 0;
  return out;
}

// For text, the length must leave out the zero that Encode appends, or it would decode as an extra
// byte.
std::vector<uint8_t> TDataCodec::Decode(const void* data, size_t length, bool text) const {
  if (!text) return mBlowfish.Decrypt(static_cast<const uint8_t*>(data), length);
  std::vector<uint8_t> raw((length + 3) / 4 * 3, 0);
  size_t n = Base64Decode(raw.data(), static_cast<const char*>(data), length);
  // Passes the decoded count, not the buffer size: 12 characters reserve 9 bytes but may hold 8,
  // and Decrypt looks for the pad count in the last byte.
  return mBlowfish.Decrypt(raw.data(), n);
}

size_t TDataCodec::Encode(const void* data, size_t length, void* out, size_t outSize, bool text) const {
  return Deliver(Encode(data, length, text), out, outSize);
}

size_t TDataCodec::Decode(const void* data, size_t length, void* out, size_t outSize, bool text) const {
  return Deliver(Decode(data, length, text), out, outSize);
}

TString TDataCodec::EncodeString(const TString& text) const {
  // The string's own terminator is enciphered too, so the deciphered bytes carry their end.
  std::vector<uint8_t> out = Encode(text.CStr(), static_cast<size_t>(text.Length()) + 1, true);
  if (out.empty()) return TString("");
  return TString(reinterpret_cast<const char*>(out.data()), static_cast<int>(out.size()) - 1);
}

TString TDataCodec::DecodeString(const TString& base64) const {
  std::vector<uint8_t> out = Decode(base64.CStr(), static_cast<size_t>(base64.Length()), true);
  // TString stops at the first zero byte.
  return TString(reinterpret_cast<const char*>(out.data()), static_cast<int>(out.size()));
}

TString DataCodecConfigKey() { return TString(TB_CONFIG_KEY); }
TString DataCodecHiscoreKey() { return TString(TB_HISCORE_KEY); }
