// TDx3DDisplayHandler: the installed handler.
#include "platform/dx3ddisplayhandler.h"

TDx3DDisplayHandler::TDx3DDisplayHandler(TDxHost* host, void* mainWindow) : TDxDisplayHandler(host, mainWindow) {}

TDx3DDisplayHandler::~TDx3DDisplayHandler() = default;
