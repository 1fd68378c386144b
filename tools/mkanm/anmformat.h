// The ".anm" animation file as mkanm writes and reads it: a plain model and its byte encoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkanm {

constexpr float kNoTransform = -10000000.0f;  // first image transform value: none given

struct Anchor {
  std::string name;
  int32_t x = 0, y = 0;  // relative to the frame's registration point
};

struct Frame {
  std::string name;
  int32_t regX = 0, regY = 0;              // from the frame's top-left corner
  int32_t x = 0, y = 0, w = 0, h = 0;      // rectangle in the sheet
  float xform[6] = {1, 0, 0, 1, 0, 0};
  std::vector<Anchor> anchors;
};

struct Animation {
  std::string sequence;
  std::string source;
  int32_t regX = 0, regY = 0, width = 0, height = 0;  // the image block
  float imageXform[4] = {kNoTransform, 0, 0, 0};
  std::string image;
  std::string mask;
  std::vector<Frame> frames;
  bool hasScript = false;  // without one the engine plays every frame once
  std::string script;
};

std::vector<uint8_t> WriteAnm(const Animation& anim);
// False with a reason when the bytes are not a whole ".anm" file.
bool ReadAnm(const std::vector<uint8_t>& bytes, Animation& anim, std::string& error);

}  // namespace mkanm
