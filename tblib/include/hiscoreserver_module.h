// The entry points of the optional local high-score module ("tbservlet_stub.so").
#pragma once

extern "C" {
typedef void* (*THiscoreServerCreate)();
typedef void (*THiscoreServerFree)(void* server);
typedef void (*THiscoreServerRequestCategories)(void* server, const char* gameId);
typedef void (*THiscoreServerRequestScores)(void* server, const char* gameId, const char* gameType,
                                            const char* tableKey, const char* account);
typedef void (*THiscoreServerSubmitScore)(void* server, const char* gameId, const char* gameType,
                                          const char* account, const char* password, const char* guid,
                                          const char* version, const char* gameData, int score,
                                          const char* keyText);
// 0 still working, 1 done, anything else failed.
typedef int (*THiscoreServerGetStatus)(void* server);
// The reply document; valid until the next request.
typedef const char* (*THiscoreServerGetContents)(void* server);
}

#define TB_HISCORE_MODULE_NAME "tbservlet_stub.so"
