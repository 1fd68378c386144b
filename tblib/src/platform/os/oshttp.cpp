// One HTTP exchange on libcurl: certificate checks on, the URL's port honoured, time limits set.
#include "platform/os/oshttp.h"

#include <curl/curl.h>

#include <mutex>

namespace {
// Runs one blocking HTTP or HTTPS transfer per call on its own curl handle. Body pieces go from
// curl through OnWrite to the caller's sink, while OnProgress polls the caller's cancel function.
// The one state shared between calls is gCurlInit, which makes concurrent first callers wait until
// curl's global setup is done.
std::once_flag gCurlInit;

// Borrows the caller's function objects. It lives on the stack of OsHttpPerform, which is enough
// because curl calls back only during curl_easy_perform.
struct TCallState {
  const TOsHttpSink* mSink;
  const TOsHttpCancel* mCancel;
};

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<TCallState*>(user);
  size_t n = size * count;
  if (!(*state->mSink)(data, n)) return 0;  // a short count makes curl fail the transfer
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* state = static_cast<TCallState*>(user);
  // An empty cancel function means the transfer cannot be cancelled. The sink has no such test in
  // OnWrite, so it must be set.
  return (*state->mCancel && (*state->mCancel)()) ? 1 : 0;
}
}  // namespace

bool OsHttpPerform(const std::string& url, const TOsHttpOptions& options, const TOsHttpSink& sink,
                   const TOsHttpCancel& cancel) {
  std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  TCallState state{&sink, &cancel};
  curl_slist* headers = nullptr;
  if (options.mNoCache) {
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
  }
  if (options.mPost) headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "tblib");
  // Keeps curl from using signals for its timeouts, which would disturb other threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.mConnectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.mTotalTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
  // Progress calls are off by default in curl; without this line the cancel function would never
  // be polled.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (options.mPost) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // curl keeps only the pointer, so options.mBody must stay unchanged until the transfer ends.
    // The explicit size lets the body contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.mBody.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(options.mBody.size()));
  }
  CURLcode result = curl_easy_perform(curl);
  // curl does not copy the header list, so it can be freed only after the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result == CURLE_OK;
}
