// The hosting window. Without an embedding transport no handle is a window.
#include "platform/engine_glue.h"

bool HostWindowIsWindow(uint64_t) { return false; }
int HostWindowClientWidth(uint64_t) { return 800; }
