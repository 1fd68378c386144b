// HTTP requests against the tests' own server: encoding, GET and POST, files, failures, detach.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "httprequest.h"
#include "test_http_server.h"

namespace {
// Sends real requests to a server inside the test process and checks what each side saw. A request
// goes through Begin, AddParam and Send, and WaitFor then polls its status until it stops running
// or the limit passes. On a timeout WaitFor returns kHttpRunning, so the caller's comparison fails
// instead of the test hanging. Tests reuse one request object, with each Begin starting it afresh.
int32_t WaitFor(THttpRequest& request, int limitMs = 5000) {
  auto start = std::chrono::steady_clock::now();
  while (request.GetStatus() == kHttpRunning &&
         std::chrono::steady_clock::now() - start < std::chrono::milliseconds(limitMs))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return request.GetStatus();
}
}  // namespace

TEST(UrlEncode, ExactlyTheReservedBytes) {
  EXPECT_STREQ(UrlEncode(" \"#$%&+,/:;<=>?@[\\]^`{|}").CStr(),
               "%20%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D");
  // Control bytes and bytes above 0x7F pass through unchanged, just like the listed punctuation.
  EXPECT_STREQ(UrlEncode("az09-_.!~*'()\xE9\x01").CStr(), "az09-_.!~*'()\xE9\x01");
}

TEST(HttpRequest, GetAndPostCarryTheirParameters) {
  TTestHttpServer server([](const TTestRequest& r) { return TTestReply{200, "<ok>" + r.mMethod + "</ok>"}; });
  THttpRequest request;
  EXPECT_EQ(request.GetStatus(), kHttpFailed);  // nothing sent yet
  request.Begin((server.BaseUrl() + "/hs").c_str(), false);
  request.AddParam("a", "x y");
  request.AddParam("b", 5);
  // The first parameter follows '?', later ones '&', and a space becomes %20 rather than '+'.
  EXPECT_STREQ(request.GetUrl().CStr(), (server.BaseUrl() + "/hs?a=x%20y&b=5").c_str());
  request.Send(1);
  ASSERT_EQ(WaitFor(request), kHttpDone);
  EXPECT_STREQ(request.GetContents(), "<ok>GET</ok>");

  request.Begin((server.BaseUrl() + "/post").c_str(), true);
  request.AddParam("name", "O'Neil & co");
  request.AddParam("n", 7);
  // The '&' inside the value must be encoded, or the server would see it as the start of another
  // parameter.
  EXPECT_STREQ(request.GetBody().CStr(), "name=O'Neil%20%26%20co&n=7");
  request.Send(1);
  ASSERT_EQ(WaitFor(request), kHttpDone);
  EXPECT_STREQ(request.GetContents(), "<ok>POST</ok>");
  auto log = server.Requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].mTarget, "/hs?a=x%20y&b=5");
  EXPECT_EQ(log[1].mBody, "name=O'Neil%20%26%20co&n=7");
  bool userAgent = false, formType = false;
  for (const std::string& h : log[1].mHeaders) {
    userAgent |= h == "User-Agent: tblib";
    formType |= h == "Content-Type: application/x-www-form-urlencoded";
  }
  EXPECT_TRUE(userAgent);
  EXPECT_TRUE(formType);
}

TEST(HttpRequest, OutputFileAndItsFailure) {
  std::string big(100000, 'q');
  // The handler refers to big, which is declared first so that it outlives the server and its
  // threads.
  TTestHttpServer server([&](const TTestRequest&) { return TTestReply{200, big}; });
  // The process id keeps test runs that overlap from sharing an output file.
  std::string path = std::string(TB_TEST_BINARY_DIR) + "/http_out_" + std::to_string(getpid());
  THttpRequest request;
  request.Begin((server.BaseUrl() + "/f").c_str(), false, path.c_str());
  request.Send(0);
  ASSERT_EQ(WaitFor(request), kHttpDone);
  EXPECT_EQ(request.GetByteCount(), 100000);
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), big);
  request.Begin((server.BaseUrl() + "/f").c_str(), false, "/nonexistent-folder/x/out.bin");
  request.Send(0);
  EXPECT_EQ(WaitFor(request), kHttpFileFailed);
}

TEST(HttpRequest, FailuresEndAsFailedWithinTheTimeLimit) {
  // The limits are static and so apply to every request; the short ones let the hanging reply fail
  // well inside the 4000 ms checked below.
  THttpRequest::SetTimeLimits(1000, 1500);
  TTestHttpServer server([](const TTestRequest&) { return TTestReply{200, "", 0, true}; });
  THttpRequest request;
  request.Begin((server.BaseUrl() + "/hang").c_str(), false);
  request.Send(1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitFor(request, 5000), kHttpFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));

  int port = server.Port();
  // Picks a port other than the server's own: 1, or 2 if the server happens to have 1.
  request.Begin(("http://127.0.0.1:" + std::to_string(port == 1 ? 2 : 1) + "/refused").c_str(), false);
  request.Send(1);
  EXPECT_EQ(WaitFor(request), kHttpFailed);
  // Restores longer limits for later tests. The checks above are EXPECT, not ASSERT, so a failed
  // one still reaches this line.
  THttpRequest::SetTimeLimits(15000, 60000);
}

TEST(HttpRequest, BeginDetachesTheRunningTransfer) {
  TTestHttpServer server([](const TTestRequest& r) {
    return TTestReply{200, r.mPath, r.mPath == "/slow" ? 300 : 0, false};
  });
  THttpRequest request;
  request.Begin((server.BaseUrl() + "/slow").c_str(), false);
  request.Send(1);
  request.Begin((server.BaseUrl() + "/fast").c_str(), false);
  EXPECT_EQ(request.GetStatus(), kHttpFailed);  // the slow one is no longer visible
  request.Send(1);
  ASSERT_EQ(WaitFor(request), kHttpDone);
  EXPECT_STREQ(request.GetContents(), "/fast");
  // The wait outlasts the 300 ms reply delay, so the server is still alive when the detached
  // transfer ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the detached one frees itself
}
