/*
 * An acceptor thread pairs each incoming connection with a new one to the target and starts two
 * Pass threads for it, one per direction; each of these adds a writer thread of its own. Until the
 * destructor has joined the acceptor, that thread alone touches sockets_ and passers_, so neither
 * needs a lock.
 */
#include "delaying_forwarder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Returns a descriptor the caller owns, or -1 with nothing left open. Listening on port 0 lets the
// system pick a free port, which the constructor reads back with getsockname.
int Loopback(int port, bool listen) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  // Otherwise Nagle's algorithm could hold small writes back and add waits beyond the configured
  // delay.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = listen ? bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 16) == 0
                         : connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (!ok) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

DelayingForwarder::DelayingForwarder(int targetPort, std::chrono::microseconds oneWay)
    : target_(targetPort), oneWay_(oneWay) {
  listener_ = Loopback(0, true);
  if (listener_ < 0) return;
  sockaddr_in addr{};
  socklen_t length = sizeof addr;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

DelayingForwarder::~DelayingForwarder() {
  stopping_ = true;
  if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  // With the acceptor joined, the list no longer grows. Shutdown wakes a blocked recv or send;
  // close comes after the joins, because a freed descriptor number could be reused while a thread
  // still holds it.
  for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
  for (std::thread& t : passers_) t.join();
  for (int fd : sockets_) close(fd);
  if (listener_ >= 0) close(listener_);
}

void DelayingForwarder::Accept() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The 100 ms limit makes the loop look at stopping_ again even when no client comes.
    if (poll(&p, 1, 100) <= 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int server = Loopback(target_, false);
    if (server < 0) {
      close(client);
      continue;
    }
    sockets_.push_back(client);
    sockets_.push_back(server);
    passers_.emplace_back([this, client, server] { Pass(client, server); });
    passers_.emplace_back([this, client, server] { Pass(server, client); });
  }
}

// One direction: a reader stamps what arrives, a writer sends it once its delay is over,
// so bytes keep their order and a burst is not delayed once per chunk.
void DelayingForwarder::Pass(int from, int to) {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::pair<Clock::time_point, std::string>> queue;
  bool ended = false;
  std::thread writer([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      ready.wait(lock, [&] { return ended || !queue.empty(); });
      // Empty here means ended as well, so chunks queued before the end are still sent.
      if (queue.empty()) break;
      auto [due, bytes] = std::move(queue.front());
      queue.pop_front();
      // Unlocked while sleeping and sending, so the reader can go on stamping chunks. With 1.25 ms
      // delay, chunks read at 0 and 0.1 ms are due at 1.25 and 1.35 ms, not 1.25 and 2.5.
      lock.unlock();
      std::this_thread::sleep_until(due);
      for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = send(to, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      lock.lock();
    }
    // Passes the end of the stream on after the last bytes; the opposite direction can still carry
    // data.
    shutdown(to, SHUT_WR);
  });
  char buffer[65536];
  for (;;) {
    const ssize_t n = recv(from, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    std::lock_guard<std::mutex> lock(mutex);
    queue.emplace_back(Clock::now() + oneWay_, std::string(buffer, static_cast<size_t>(n)));
    ready.notify_one();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
  }
  ready.notify_one();
  writer.join();
}
