// Test support: Ogg Vorbis tone files made with libvorbisenc, and measurements of 16-bit stereo mixes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TToneParams {
  int mRate = 44100;
  int mChannels = 1;
  double mSeconds = 1.0;
  double mFrequency = 440.0;
  double mAmplitude = 0.5;  // of full scale
};

// Encodes a sine tone of exactly round(seconds * rate) frames.
bool WriteToneOgg(const std::string& path, const TToneParams& spec);
// A fresh folder under the system temporary folder.
std::string MakeTempFolder();
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Measurements over interleaved stereo frames; channel 0 is left.
double Rms(const std::vector<int16_t>& mix, size_t first, size_t frames, int channel = 0);
// First and last frame whose sample reaches the threshold; -1 when none.
long FirstLoud(const std::vector<int16_t>& mix, int threshold, int channel = 0);
long LastLoud(const std::vector<int16_t>& mix, int threshold, int channel = 0);
// Longest run of frames below the threshold within [first, last].
size_t LongestQuietRun(const std::vector<int16_t>& mix, size_t first, size_t last, int threshold);
// Frequency from the rising zero crossings in [first, first + frames).
double ToneFrequency(const std::vector<int16_t>& mix, size_t first, size_t frames, int rate = 44100);
