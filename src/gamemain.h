// The game's main function and its event loop.
#pragma once

#include "tstring.h"

class TPlatform;

void GameMain(TPlatform* platform, const TString& commandLine);
