// A small HTTP server on 127.0.0.1 for the tests.
#include "test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

// Listens on the loopback address with one accept thread and starts a worker thread for each
// connection. The worker reads a single request, logs it, calls the handler, sends the reply and
// closes. The port is known before the constructor returns, so BaseUrl can be used at once. One
// mutex guards the handler, the log and the worker list, while mStop tells the accept loop and
// hanging workers to finish.
TTestHttpServer::TTestHttpServer(THandler handler) : mHandler(std::move(handler)) {
  mListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, so servers can run side by side; getsockname then
  // tells which one it was.
  addr.sin_port = 0;
  ::bind(mListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(mListenFd, 16);
  socklen_t len = sizeof addr;
  ::getsockname(mListenFd, reinterpret_cast<sockaddr*>(&addr), &len);
  mPort = ntohs(addr.sin_port);
  mThread = std::thread([this] { AcceptLoop(); });
}

TTestHttpServer::~TTestHttpServer() {
  // Must come before the joins: the accept loop and workers holding a hanging reply leave only
  // when they see it.
  mStop = true;
  ::shutdown(mListenFd, SHUT_RDWR);
  mThread.join();
  ::close(mListenFd);
  // The accept thread has ended, so the list can no longer grow. Taking mLock here could deadlock
  // with a worker that needs it to finish.
  for (std::thread& t : mWorkers) t.join();
}

std::vector<TTestRequest> TTestHttpServer::Requests() {
  std::lock_guard<std::mutex> guard(mLock);
  return mRequests;
}

void TTestHttpServer::SetHandler(THandler handler) {
  std::lock_guard<std::mutex> guard(mLock);
  mHandler = std::move(handler);
}

void TTestHttpServer::AcceptLoop() {
  while (!mStop) {
    pollfd p{mListenFd, POLLIN, 0};
    // The 50 ms limit makes the loop look at mStop regularly even when nobody connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> guard(mLock);
    mWorkers.emplace_back([this, fd] { Serve(fd); });
  }
}

void TTestHttpServer::Serve(int fd) {
  std::string data;
  char buffer[4096];
  size_t headerEnd = std::string::npos;
  size_t contentLength = 0;
  // Returns false after two seconds of silence, at end of stream or on an error.
  auto readMore = [&] {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return false;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
    return true;
  };
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
    if (!readMore()) {
      ::close(fd);
      return;
    }
  TTestRequest request;
  std::string head = data.substr(0, headerEnd);
  size_t lineEnd = head.find("\r\n");
  std::string first = head.substr(0, lineEnd);
  // In "GET /hs?a=1 HTTP/1.1" the target is what lies between the first and last space.
  size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
  request.mMethod = first.substr(0, sp1);
  request.mTarget = first.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t q = request.mTarget.find('?');
  request.mPath = request.mTarget.substr(0, q);
  if (q != std::string::npos) request.mQuery = request.mTarget.substr(q + 1);
  size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    request.mHeaders.push_back(line);
    // Header names are case-insensitive, and stoul skips the space after the colon.
    if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0) contentLength = std::stoul(line.substr(15));
    pos = end + 2;
  }
  // The 4 is the blank line's "\r\n\r\n". Body bytes that arrived with the headers count already.
  while (data.size() < headerEnd + 4 + contentLength)
    if (!readMore()) break;
  request.mBody = data.substr(headerEnd + 4, contentLength);

  THandler handler;
  {
    std::lock_guard<std::mutex> guard(mLock);
    // Logged before the reply goes out, so a client that has its answer will find the request in
    // Requests().
    mRequests.push_back(request);
    // The copy lets the handler run without the lock, so a slow one does not hold up other
    // connections.
    handler = mHandler;
  }
  TTestReply reply = handler ? handler(request) : TTestReply{404, "", 0, false};
  if (reply.mHang) {
    while (!mStop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::close(fd);
    return;
  }
  if (reply.mDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(reply.mDelayMs));
  std::string out = "HTTP/1.0 " + std::to_string(reply.mStatus) + " OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                    std::to_string(reply.mBody.size()) + "\r\nConnection: close\r\n\r\n" + reply.mBody;
  size_t sent = 0;
  while (sent < out.size()) {
    // send may take only part of the data. MSG_NOSIGNAL turns a client that has gone into an error
    // instead of a SIGPIPE.
    ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

std::string FormDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two more characters: "%41" gives 'A', while a cut-off "%4" is copied as it
    // is.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string FormValue(const std::string& form, const std::string& name) {
  size_t pos = 0;
  while (pos <= form.size()) {
    size_t end = form.find('&', pos);
    if (end == std::string::npos) end = form.size();
    std::string pair = form.substr(pos, end - pos);
    size_t eq = pair.find('=');
    // The first match wins, and the name is compared without decoding.
    if (pair.substr(0, eq) == name) return eq == std::string::npos ? "" : FormDecode(pair.substr(eq + 1));
    pos = end + 1;
  }
  return "";
}
