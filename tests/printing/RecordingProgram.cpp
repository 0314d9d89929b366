// Stands in for the main program where the watcher daemon starts it: writes
// down who it runs as, where and with which environment, takes the print
// file the way the program does (copies it aside, then removes it), and ends.
// Everything goes into the user's home as "started-<pid>.txt" and
// "started-<pid>.doc".

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

int main() {
  timespec started {};
  ::clock_gettime(CLOCK_REALTIME, &started);
  const char* home = std::getenv("HOME");
  if (home == nullptr) return 2;
  const std::string base = std::string(home) + "/started-" + std::to_string(::getpid());
  const std::string printFile = std::string(home) + "/.local/share/Quillharbor/QuillharborPort.xps";

  std::ostringstream out;
  out << "started.ns=" << static_cast<long long>(started.tv_sec) * 1000000000LL + started.tv_nsec << "\n";
  out << "uid=" << ::getuid() << "\neuid=" << ::geteuid() << "\ngid=" << ::getgid() << "\negid=" << ::getegid()
      << "\n";
  std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
  ::getgroups(static_cast<int>(groups.size()), groups.data());
  out << "groups=";
  for (const gid_t g : groups) out << g << ",";
  out << "\n";
  char cwd[4096] = {};
  out << "cwd=" << (::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "") << "\n";
  struct stat st {};
  if (::lstat(printFile.c_str(), &st) == 0) {
    out << "file.uid=" << st.st_uid << "\nfile.mode=" << std::oct << (st.st_mode & 07777) << std::dec << "\n";
  }
  for (char** e = environ; *e != nullptr; ++e) out << "env." << *e << "\n";

  {
    std::ifstream in(printFile, std::ios::binary);
    std::ofstream doc(base + ".doc", std::ios::binary);
    doc << in.rdbuf();
  }
  std::remove(printFile.c_str());
  // Written last and renamed: a test that sees the record sees all of it.
  {
    std::ofstream record(base + ".part", std::ios::binary);
    record << out.str();
  }
  std::rename((base + ".part").c_str(), (base + ".txt").c_str());
  return 0;
}
