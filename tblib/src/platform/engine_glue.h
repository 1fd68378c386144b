// The platform's calls into the managers it owns (window manager and window script, string
// table, asset registry, text rasteriser), each kept in the file of the subsystem that owns it.
#pragma once

#include <cstdint>

#include "tstring.h"

class TPlatform;
class TPlatformData;

// Window system (window_glue.cpp).
void WindowSystemCreate(TPlatformData& data);
void WindowSystemInstallScript(TPlatform& platform);
void WindowSystemUseStringTable(TPlatform& platform, bool on);
bool WindowSystemMoviePlaying(TPlatformData& data);
void WindowSystemCreateRootScreen(TPlatform& platform, int width, int height);
void WindowSystemDestroy(TPlatformData& data);

// Data services (data_glue.cpp).
void DataServicesCreate(TPlatformData& data);
bool DataServicesLoadStringTable(TPlatformData& data, const TString& path);
void DataServicesDestroyStringTable(TPlatformData& data);
void DataServicesDestroyAssetRegistry(TPlatformData& data);
// Display reset: every live asset drops (release) or rebuilds (restore) its device resources.

// Display (display_glue.cpp).
void DisplayInstallHandler(TPlatform& platform);
bool DisplaySetDisplay(TPlatform& platform, int width, int height, bool fullscreen, bool hosted);
void DisplayCreateTextRasterizer(TPlatform& platform);
void DisplayDestroyTextRasterizer(TPlatformData& data);

// Hosting window (hosting_glue.cpp): is the handle a live window; its client width.
bool HostWindowIsWindow(uint64_t handle);
int HostWindowClientWidth(uint64_t handle);
// Hosted mode: makes the main window a child of the hosting window.
bool HostWindowEmbed(TPlatformData& data);
