// The platform's calls into the data services. Until the string table exists nothing loads.
#include "platform/engine_glue.h"
#include "platform.h"

void DataServicesCreate(TPlatformData&) {}
bool DataServicesLoadStringTable(TPlatformData&, const TString&) { return false; }
void DataServicesDestroyStringTable(TPlatformData& data) { data.mStringTable = nullptr; }
void DataServicesDestroyAssetRegistry(TPlatformData& data) { data.mAssetRegistry = nullptr; }
