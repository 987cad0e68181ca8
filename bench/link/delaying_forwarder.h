// A TCP forwarder of the benchmark's own that stands for a network link: it listens on the
// loopback address and passes every byte to a target port, each way after `oneWay`, so a
// round trip through it takes twice that (plus the loopback's own).
#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class DelayingForwarder {
 public:
  DelayingForwarder(int targetPort, std::chrono::microseconds oneWay);
  ~DelayingForwarder();
  DelayingForwarder(const DelayingForwarder&) = delete;
  DelayingForwarder& operator=(const DelayingForwarder&) = delete;

  int port() const { return port_; }  // 0 when it could not listen

 private:
  void Accept();
  void Pass(int from, int to);

  int target_;
  std::chrono::microseconds oneWay_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> passers_;
  std::vector<int> sockets_;
};
