// SPDX-License-Identifier: MIT
// The time from exec to the first picture in the window: the program is
// started with its presentation log on, stopped after a second, and the
// log's first drawn picture (the moment its transfer finished) is taken
// against the moment before the fork.
//
//   window_start PROGRAM [RUNS [ARGS...]]
// Prints the median, the fastest and the slowest of RUNS (default 7) in ms.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// The end of the first drawn picture in a log ("tick start end drawn"), or -1.
int64_t FirstPicture(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int64_t tick = 0, start = 0, end = 0;
    int drawn = 0;
    if (fields >> tick >> start >> end >> drawn && drawn) return end;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_start PROGRAM [RUNS [ARGS...]]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  char dir[] = "/tmp/window_start.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string log = std::string(dir) + "/present.log";
  std::vector<double> ms;
  for (int run = 0; run < runs; ++run) {
    std::remove(log.c_str());
    const int64_t start = NowNs();
    const pid_t child = fork();
    if (child == 0) {
      setenv("DEMOLIB_PRESENT_LOG", log.c_str(), 1);
      std::vector<char*> args = {argv[1], const_cast<char*>("--mute")};
      for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
      args.push_back(nullptr);
      if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
        _exit(127);
      execv(argv[1], args.data());
      _exit(127);
    }
    timespec second{1, 0};
    nanosleep(&second, nullptr);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    const int64_t first = FirstPicture(log);
    if (first < 0) {
      std::fprintf(stderr, "window_start: no picture in run %d\n", run + 1);
      continue;
    }
    ms.push_back(static_cast<double>(first - start) / 1e6);
  }
  std::remove(log.c_str());
  rmdir(dir);
  if (ms.empty()) return 1;
  std::sort(ms.begin(), ms.end());
  std::printf("%.0f %.0f %.0f\n", ms[ms.size() / 2], ms.front(), ms.back());
  return 0;
}
