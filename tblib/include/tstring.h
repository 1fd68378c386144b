// TString: the engine's text type, a copy-on-write handle to a shared zero-terminated byte buffer.
#pragma once

#include <cstdarg>
#include <cstddef>

// The shared buffer. Invariant: mRefCount >= 1 while any handle refers to it; mChars is always
// zero-terminated within mCapacity bytes (terminator included).
struct TStringData {
  char* mChars;
  int mRefCount;
  int mCapacity;

  explicit TStringData(int capacity);
  ~TStringData();
  TStringData(const TStringData&) = delete;
  TStringData& operator=(const TStringData&) = delete;
};

class TString {
 public:
  // Search and replace flags.
  static constexpr int kIgnoreCase = 1;  // fold both sides with toupper
  static constexpr int kReplaceAll = 2;  // Replace: every occurrence
  static constexpr int kBackwards = 4;   // search from the end; start counts from the end
  static constexpr int kFormatLimit = 4095;  // longest text Format produces

  TString() : mData(nullptr) {}
  TString(const char* text);  // NOLINT: implicit by design, texts travel as TString
  TString(const char* text, int n);
  TString(const TString& other);
  TString(TString&& other) noexcept : mData(other.mData) { other.mData = nullptr; }
  ~TString() { Release(); }

  TString& operator=(const TString& other);
  TString& operator=(TString&& other) noexcept;
  TString& operator=(const char* text);

  void Release();
  void MakeUnique();
  void Reserve(int n);

  int Length() const;
  const char* CStr() const;
  char CharAt(int i) const;
  int ToInt() const;
  bool IsEmpty() const { return Length() == 0; }
  int Capacity() const { return mData ? mData->mCapacity : 0; }
  int RefCount() const { return mData ? mData->mRefCount : 0; }
  const TStringData* Data() const { return mData; }

  int Compare(const TString& other) const;
  bool operator==(const TString& other) const { return Compare(other) == 0; }
  bool operator!=(const TString& other) const { return Compare(other) != 0; }
  bool operator<(const TString& other) const { return Compare(other) < 0; }

  int FindChar(char ch, int flags = 0, int start = 0) const;
  int Find(const TString& sub, int flags = 0, int start = 0) const;

  TString operator+(const TString& other) const;
  TString operator+(char ch) const;
  TString Mid(int start, int count = -1) const;
  static TString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static TString FormatV(const char* format, va_list args);

  TString& operator+=(const TString& other);
  TString& operator+=(char ch);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Erase(int start, int count = -1);
  void Replace(const TString& find, const TString& with, int flags = 0, int start = 0);
  int WriteAt(int pos, const void* bytes, int n, bool terminate);

 private:
  explicit TString(TStringData* data) : mData(data) {}
  static TStringData* MakeBuffer(const char* text, int n, int capacity);

  TStringData* mData;
};
