/*
 * Runs a child program with its standard input and output on pipes, and provides the PNG,
 * environment and path helpers the display tests share. Start forks and connects the pipes; Send
 * writes a command, and ReadLine takes complete lines out of a buffer that keeps whatever arrived
 * beyond the newline. Wait or Stop collects the exit status and forgets the process id, and the
 * destructor kills a child that is still held.
 */
#include "test_process.h"

#include <sys/prctl.h>

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace display_test {

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env, std::string& error) {
  int toChild[2], fromChild[2];
  // Close-on-exec keeps these ends out of other children. An inherited write end would hold a pipe
  // open, and the reader would never see its end. The copies dup2 makes below lack the flag and
  // survive the exec.
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  pid_ = fork();
  if (pid_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  if (pid_ == 0) {
    // A test killed from outside (a time limit) takes its programs and X server with it;
    // left behind, they would hold its output open and keep running.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    for (const auto& [name, value] : env) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. Start has returned true in the parent by then, so the failure
    // shows as exit code 127 from Wait. _exit skips the exit handlers copied from the test
    // process.
    _exit(127);
  }
  // The parent drops the child's ends; while it held the write end, reading could never reach end
  // of output.
  close(toChild[0]);
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  // Writing to a child that has ended would otherwise kill the whole test process; now write fails
  // and Send gives up on the line. The setting holds for the entire process.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // Collects the killed child so that no zombie stays behind.
    waitpid(pid_, nullptr, 0);
  }
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

void ChildProcess::Send(const std::string& line) {
  const std::string data = line + "\n";
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(in_, data.data() + done, data.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void ChildProcess::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

std::optional<std::string> ChildProcess::ReadLine(int limitMs) {
  while (true) {
    const size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, limitMs) <= 0) return std::nullopt;
    char chunk[4096];
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

std::vector<std::string> ChildProcess::ReadUntilAck(int limitMs) {
  std::vector<std::string> lines;
  while (auto line = ReadLine(limitMs)) {
    lines.push_back(*line);
    // A prefix test. The acknowledgement itself is kept as the last element, where callers look
    // for it.
    if (line->rfind("ok ", 0) == 0 || line->rfind("error ", 0) == 0) break;
  }
  return lines;
}

int ChildProcess::Wait(int limitMs) {
  if (pid_ <= 0) return -1;
  int status = 0;
  for (int waited = 0;; waited += 10) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (waited >= limitMs) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    timespec ts{0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  // The id may be reused by the system once the child is collected, so the destructor must not
  // signal it.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ChildProcess::Stop(int limitMs) {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  return Wait(limitMs);
}

bool ReadPng(const std::string& path, Image& image, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = png.message;
    return false;
  }
  // Set after the header is read, which fills in the file's own format; libpng then converts to
  // three bytes a pixel. The buffer size below depends on it: 640x480 needs 921600 bytes.
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    error = png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

bool WritePngFile(const std::string& path, const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
}

std::string AsanOptionsWithoutLeakCheck() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Put last because a later option overrides an earlier one: "a=1" becomes "a=1:detect_leaks=0".
  return std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
}

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/taven-display-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return {};
  return buffer.data();
}

std::string FindInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // `<=` lets a trailing colon count as an empty last entry, which stands for the current
  // directory: "/usr/bin:" tries /usr/bin and then ".".
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

}  // namespace display_test
