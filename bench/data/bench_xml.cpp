// XML writing and reading over growing documents: both should scale linearly with the size.
#include <benchmark/benchmark.h>

#include "xmlnode.h"

namespace {
// Hangs all user nodes under a single "install" child with two attributes each, so the document
// grows in step with the element count.
void Fill(TXmlNode& doc, int elements) {
  TXmlNode* install = doc.AddChild("install");
  for (int i = 0; i < elements; ++i) {
    TXmlNode* user = install->AddChild("user");
    user->SetAttribute("name", "Player name");
    user->SetAttribute("score", i);
  }
}

void WriteDocument(benchmark::State& state) {
  TXmlNode doc;
  Fill(doc, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(doc.ToString());
  state.SetComplexityN(state.range(0));
}

void ReadDocument(benchmark::State& state) {
  TXmlNode doc;
  Fill(doc, static_cast<int>(state.range(0)));
  TString text = doc.ToString();
  for (auto _ : state) {
    // A new node per pass, so every parse starts from an empty document; building and destroying
    // it is timed too.
    TXmlNode back;
    back.ParseString(text.CStr());
    benchmark::DoNotOptimize(back.GetChildCount());
  }
  state.SetComplexityN(state.range(0));
}
}  // namespace

// Runs 256, 1024, 4096, 16384 and 65536 elements, the points for the complexity fit.
BENCHMARK(WriteDocument)->RangeMultiplier(4)->Range(256, 65536)->Complexity();
BENCHMARK(ReadDocument)->RangeMultiplier(4)->Range(256, 65536)->Complexity();
