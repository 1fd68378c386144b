// Optional shared libraries loaded at run time through the library search path.
#pragma once

void* OsLoadModule(const char* name);
void* OsModuleSymbol(void* module, const char* symbol);
void OsFreeModule(void* module);
