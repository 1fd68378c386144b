// Fuzz target: the preferences loader on arbitrary "prefs.dat" contents, raw or validly wrapped.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "datacodec.h"
#include "prefs.h"
#include "xmlnode.h"

namespace {
// One temporary folder is made at start-up and its prefs.dat is rewritten for each input. The low
// bit of the first byte picks the form: set, the rest is enciphered and given a matching checksum
// so that it reaches the document parser; clear, it is written as it stands. A store then loads
// the file and is read and changed in memory.
std::string gFolder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/tbfuzzprefsXXXXXX";
  gFolder = mkdtemp(tmpl);
  setenv("XDG_DATA_HOME", gFolder.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // There is no form byte in an empty input, and size - 1 below would wrap.
  if (size == 0) return 0;
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string image = body;
  if (data[0] & 1) {
    // A correctly enciphered and checksummed file around the fuzzed document text.
    std::string text = body.substr(0, body.find('\0'));
    TDataCodec codec(DataCodecConfigKey());
    TXmlNode wrapper;
    wrapper.AddChild("data1")->SetAttribute("data", codec.EncodeString(TString(text.c_str())));
    wrapper.AddChild("data2")->SetAttribute("data", TPrefs::Checksum(text.c_str(), text.size()));
    image = wrapper.ToString().CStr();
  }
  std::string path = gFolder + "/prefs.dat";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(image.data(), static_cast<std::streamsize>(image.size()));
  TPrefs prefs(DataCodecConfigKey(), false, path.c_str(), gFolder.c_str());
  prefs.GetString("name", 0, "x");
  prefs.GetInt("volume", 1, -1);
  prefs.SetString("k", "v", 3, false);
  return 0;
}
