// Fuzz target: the XML reader on arbitrary bytes, then the writer on what it read.
#include <cstddef>
#include <cstdint>

#include "xmlnode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TXmlNode doc;
  TXmlMemoryStream stream(reinterpret_cast<const char*>(data), size);
  doc.ParseStream(stream);
  TString text = doc.ToString();
  TXmlNode again;
  again.ParseString(text.CStr());
  return 0;
}
