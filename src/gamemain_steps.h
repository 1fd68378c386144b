// The steps of GameMain that belong to later subsystems; each is filled where that subsystem lands.
#pragma once

#include "tstring.h"

class TPlatform;
class TWindowManager;

void GameStepSetFontMetrics();
void GameStepSetWindowTitle(TPlatform& platform);
void GameStepCreateGameState(TPlatform& platform);
void GameStepApplyDisplaySettings(TPlatform& platform);
void GameStepRegisterWindowTypes(TWindowManager& manager);
void GameStepRegisterFactories(TWindowManager& manager);
void GameStepRegisterScriptFunctions(TWindowManager& manager);
void GameStepRunFirstScript(TWindowManager& manager, const TString& fileName);
void GameStepSelectArrowCursor();
void GameStepSaveFullScreen(bool on);
void GameStepUpdateScreenMetrics();
void GameStepDestroyGameState();
void GameStepReleasePreloaded();
