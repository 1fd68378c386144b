// Test support: tone files through libvorbisenc and simple measurements of a mix.
#include "oggtone.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>

namespace {
// Encodes sine tones as Ogg Vorbis files and measures 16-bit stereo mixes. In the encoder, samples
// pass through analysis blocks, packets and pages, and each page goes to the file as header then
// body; a short write is remembered and reported only after the encoder has been torn down. The
// measurements count in frames, where frame f holds samples 2f and 2f + 1, and they stop at the
// end of the mix when a range reaches past it.
bool WritePage(FILE* out, const ogg_page& page) {
  return std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out) == static_cast<size_t>(page.header_len) &&
         std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out) == static_cast<size_t>(page.body_len);
}
}  // namespace

bool WriteToneOgg(const std::string& path, const TToneParams& spec) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, spec.mChannels, spec.mRate, 0.6f) != 0) {
    std::fclose(out);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1234);
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  // Flushing, unlike pageout, forces out partly filled pages, so the three header packets are
  // written and audio starts on a new page, as Vorbis in Ogg requires. Once ok is false no more
  // pages are written, but encoding runs on to the common cleanup.
  bool ok = true;
  while (ogg_stream_flush(&os, &page) != 0) ok = ok && WritePage(out, page);

  // For example, 0.3 s at 44100 Hz gives 13230 frames: twelve chunks of 1024 and a last one of
  // 942.
  const long total = std::lround(spec.mSeconds * spec.mRate);
  const long chunk = 1024;
  long done = 0;
  bool eos = false;
  while (!eos) {
    long n = std::min(chunk, total - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (long i = 0; i < n; ++i) {
        // Time comes from the absolute frame index, so the phase runs on smoothly from chunk to
        // chunk.
        double t = static_cast<double>(done + i) / spec.mRate;
        float v = static_cast<float>(spec.mAmplitude * std::sin(2.0 * M_PI * spec.mFrequency * t));
        for (int c = 0; c < spec.mChannels; ++c) buffer[c][i] = v;
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    } else {
      // Zero samples tell libvorbis that the input has ended. It then marks the last packet, whose
      // page sets eos and ends the outer loop.
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      // With a null packet the output goes to the bitrate manager, which the flush loop below
      // empties.
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) {
          ok = ok && WritePage(out, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
  }
  // The block refers to the dsp state and that to vi, so they are cleared in reverse order of
  // setup.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  // Buffered data may fail to reach the disk only on closing, so fclose counts towards the result.
  return std::fclose(out) == 0 && ok;
}

std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tbsoundXXXXXX").string();
  // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> text(pattern.begin(), pattern.end());
  text.push_back('\0');
  char* made = mkdtemp(text.data());
  return made ? std::string(made) : std::string();
}

// A file that can't be opened gives an empty vector, just like an empty file.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    uint8_t block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) bytes.insert(bytes.end(), block, block + n);
    std::fclose(in);
  }
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}

// Divides by the frames really read, so a range cut short by the end of the mix isn't diluted; an
// empty range gives 0.
double Rms(const std::vector<int16_t>& mix, size_t first, size_t frames, int channel) {
  double sum = 0.0;
  size_t n = 0;
  for (size_t f = first; f < first + frames && 2 * f + 1 < mix.size(); ++f, ++n) {
    double v = mix[2 * f + static_cast<size_t>(channel)];
    sum += v * v;
  }
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

long FirstLoud(const std::vector<int16_t>& mix, int threshold, int channel) {
  for (size_t f = 0; 2 * f + 1 < mix.size(); ++f)
    if (std::abs(mix[2 * f + static_cast<size_t>(channel)]) >= threshold) return static_cast<long>(f);
  return -1;
}

long LastLoud(const std::vector<int16_t>& mix, int threshold, int channel) {
  // Testing before the decrement lets the unsigned index reach frame 0 without wrapping: 10
  // samples give frames 4 down to 0.
  for (size_t f = mix.size() / 2; f-- > 0;)
    if (std::abs(mix[2 * f + static_cast<size_t>(channel)]) >= threshold) return static_cast<long>(f);
  return -1;
}

// Looks at the left channel only, and last is inclusive.
size_t LongestQuietRun(const std::vector<int16_t>& mix, size_t first, size_t last, int threshold) {
  size_t best = 0, run = 0;
  for (size_t f = first; f <= last && 2 * f + 1 < mix.size(); ++f) {
    if (std::abs(mix[2 * f]) < threshold) {
      best = std::max(best, ++run);
    } else {
      run = 0;
    }
  }
  return best;
}

double ToneFrequency(const std::vector<int16_t>& mix, size_t first, size_t frames, int rate) {
  int crossings = 0;
  long firstCross = -1, lastCross = -1;
  for (size_t f = first + 1; f < first + frames && 2 * f < mix.size(); ++f) {
    if (mix[2 * (f - 1)] < 0 && mix[2 * f] >= 0) {
      if (firstCross < 0) firstCross = static_cast<long>(f);
      lastCross = static_cast<long>(f);
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  // n crossings enclose n - 1 periods: 11 crossings spanning 1000 frames at 44100 Hz give 10 *
  // 44100 / 1000 = 441 Hz.
  return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(lastCross - firstCross);
}
