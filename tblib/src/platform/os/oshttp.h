// One HTTP exchange on libcurl, for the engine's request threads.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct TOsHttpOptions {
  bool mPost = false;
  bool mNoCache = false;       // keep the reply out of caches and ask caches not to answer
  std::string mBody;           // form body of a POST
  long mConnectTimeoutMs = 10000;
  long mTotalTimeoutMs = 30000;
};

// Receives each piece of the body; false stops the transfer (failed).
using TOsHttpSink = std::function<bool(const char* data, size_t n)>;
// Polled during the transfer; true stops it (failed).
using TOsHttpCancel = std::function<bool()>;

// Performs the request; true when the whole body was received (any HTTP status).
bool OsHttpPerform(const std::string& url, const TOsHttpOptions& options, const TOsHttpSink& sink,
                   const TOsHttpCancel& cancel);
