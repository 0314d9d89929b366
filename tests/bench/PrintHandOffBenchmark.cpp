// From `lp` returning to the program started in the printing user's session,
// through a private cupsd and the watcher service: the one quiet second the
// hand-off waits by design, and what it costs beyond that (goal: a median of
// at most 0.1 s, the worst at most 0.2 s). The backend's word to the daemon
// makes the watcher ask at once; without it, the wait for the next ask
// (twice a second while idle) would be most of it. Needs root, like the
// printing tests. Run by hand:
//   build/tests/qh_bench_print_handoff [jobs]

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "PortWatcherService.h"
#include "printing/PrintingUsers.h"
#include "printing/PrivateCups.h"

using namespace qh;
using namespace qh::test;

namespace {

long long nowNs() {
  timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int jobs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (::geteuid() != 0) {
    std::cerr << "needs root (a private cupsd, a local test user)\n";
    return 2;
  }
  TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0711));
  const auto user = testUser("qhtest-carol", dir / "carol");
  if (!user) return 2;
  PrivateCups cups(dir / "cups", QH_BACKEND);
  if (cups.addQueue("Quillharbor", QH_PPD).status != 0) return 2;
  std::filesystem::create_directories(dir / "common/Quillharbor");
  TestSessions sessions;
  sessions.logIn(*user);

  portwatcher::EventLoop loop;
  portwatcher::ServiceSettings settings;
  settings.handOff = {QH_RECORDER, (dir / "common/Quillharbor").string() + "/"};
  settings.cupsdConf = cups.conf();
  settings.jobSocket = cups.jobSocket();
  const std::string socket = cups.socket();
  portwatcher::TQuillharborPortWatcherSvc service(
      loop, [socket] { return platform::connectToCups(socket); }, sessions, settings);
  std::atomic<long long> finishedAt {0};  // the last finished-job report
  service.onJobReport = [&](const portwatcher::TJobInformation& info) {
    if (info.Status == portwatcher::TJobStatus::jsCompleted) finishedAt = nowNs();
  };
  std::thread loopThread([&] { loop.run(); });
  loop.post([&] { service.NtServiceStart(); });
  std::this_thread::sleep_for(std::chrono::seconds(1));

  writeFile(dir / "job.pdf", onePagePdf("benchmark"));
  std::vector<double> overheads;
  for (int k = 1; k <= jobs; ++k) {
    // Printing right after the previous start would always meet the
    // watcher's twice-a-second ask at the same point: spread the jobs over it.
    std::this_thread::sleep_for(std::chrono::milliseconds((k * 110) % 500));
    cups.print(user->name, (dir / "job.pdf").string());
    const long long returned = nowNs();
    if (!waitFor([&] { return filesNamed(user->home, "started-", ".txt").size() >= static_cast<std::size_t>(k); },
                 std::chrono::seconds(30))) {
      std::cerr << "job " << k << " was not handed off\n";
      break;
    }
    const auto records = filesNamed(user->home, "started-", ".txt");
    std::vector<long long> starts;
    for (const auto& r : records) starts.push_back(std::stoll(readRecord(r).at("started.ns")));
    const long long started = *std::max_element(starts.begin(), starts.end());
    const double seconds = static_cast<double>(started - returned) / 1e9;
    overheads.push_back(seconds - 1.0);
    std::printf("job %d: started %.3f s after lp returned (overhead beyond the quiet second %.3f s; "
                "reported finished after %.3f s)\n",
                k, seconds, seconds - 1.0, static_cast<double>(finishedAt.load() - returned) / 1e9);
  }
  loop.quit();
  loopThread.join();
  if (overheads.empty()) return 1;
  std::sort(overheads.begin(), overheads.end());
  std::printf("overhead: median %.3f s, worst %.3f s (goal: median at most 0.100 s, worst at most 0.200 s)\n",
              overheads[overheads.size() / 2],
              overheads.back());
  return 0;
}
