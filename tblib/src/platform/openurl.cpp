// TPlatform::OpenUrl: web links only, started with an argument vector, never through a shell.
#include <strings.h>

#include <string>

#include "debug.h"
#include "platform.h"
#include "platform/os/osdatafile.h"

namespace {
bool IsWebLink(const char* url) { return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0; }

// The first blank-delimited word after "-host=", empty without the switch.
std::string HostProgram(const TString& commandLine) {
  int at = commandLine.Find("-host=");
  if (at < 0) return std::string();
  std::string rest = commandLine.CStr() + at + 6;
  return rest.substr(0, rest.find_first_of(" \t"));
}
}  // namespace

bool TPlatform::OpenUrl(const TString& url) {
  if (!IsWebLink(url.CStr())) {
    LogPrintf("OpenUrl: refused a link that is not http or https");
    return false;
  }
  std::string program = "xdg-open";
  if (mData->mHosted) {
    std::string host = HostProgram(mData->mCommandLine);
    if (!host.empty()) program = host;
  }
  if (!OsSpawn(program, {url.CStr()})) {
    LogPrintf("OpenUrl: could not start %s", program.c_str());
    return false;
  }
  return true;
}
