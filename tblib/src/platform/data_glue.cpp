// The platform's calls into the data services: the string table and the asset registry.
#include "asset.h"
#include "platform.h"
#include "platform/engine_glue.h"
#include "stringtable.h"

void DataServicesCreate(TPlatformData& data) {
  data.mStringTable = new TStringTable;
  data.mAssetRegistry = new TAssetRegistry;
}

bool DataServicesLoadStringTable(TPlatformData& data, const TString& path) {
  return data.mStringTable && data.mStringTable->Load(path);
}

void DataServicesDestroyStringTable(TPlatformData& data) {
  delete data.mStringTable;
  data.mStringTable = nullptr;
}

// Assets that outlive the registry find it gone (GetAssetRegistry returns null) and skip it.
void DataServicesDestroyAssetRegistry(TPlatformData& data) {
  delete data.mAssetRegistry;
  data.mAssetRegistry = nullptr;
}
