// Optional shared libraries on dlopen.
#include "platform/os/osmodule.h"

#include <dlfcn.h>

// Thin layer over dlopen that resolves a library's symbols at load time and accepts null handles
// for lookup and release.
void* OsLoadModule(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }
void* OsModuleSymbol(void* module, const char* symbol) { return module ? dlsym(module, symbol) : nullptr; }
void OsFreeModule(void* module) {
  if (module) dlclose(module);
}
