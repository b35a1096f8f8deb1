#include "platform/host_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

struct EnvGuard {
  std::string name;
  std::string old;
  bool had;
  explicit EnvGuard(const char* n) : name(n), had(std::getenv(n) != nullptr) {
    if (had) old = std::getenv(n);
  }
  ~EnvGuard() {
    if (had)
      setenv(name.c_str(), old.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

TEST(HostPaths, DataFolderFollowsXdgDataHome) {
  EnvGuard g1("XDG_DATA_HOME"), g2("HOME");
  setenv("HOME", "/home/player", 1);
  setenv("XDG_DATA_HOME", "/data/here", 1);
  EXPECT_EQ(plat_data_folder(), "/data/here/");
  setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  EXPECT_EQ(plat_data_folder(), "/home/player/.local/share/");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(plat_data_folder(), "/home/player/.local/share/");
}

TEST(HostPaths, DocumentsFolderComesFromUserDirs) {
  EnvGuard g1("XDG_CONFIG_HOME"), g2("HOME");
  char tmpl[] = "/tmp/quolen-docs-XXXXXX";
  std::string cfg = mkdtemp(tmpl);
  setenv("HOME", "/home/player", 1);
  setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
  EXPECT_EQ(plat_documents_folder(), "/home/player/Documents/") << "no user-dirs file";
  {
    std::ofstream f(cfg + "/user-dirs.dirs");
    f << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  }
  EXPECT_EQ(plat_documents_folder(), "/home/player/Dokumente/");
  {
    std::ofstream f(cfg + "/user-dirs.dirs");
    f << "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
  }
  EXPECT_EQ(plat_documents_folder(), "/srv/docs/");
  std::string cmd = "rm -rf '" + cfg + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(HostPaths, ProgramFileIsTheRunningExecutable) {
  std::string p = plat_program_file();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p[0], '/');
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_NE(p.find("tests_platform"), std::string::npos);
}

TEST(HostPaths, CurrentFolderEndsInASlash) {
  std::string c = plat_current_folder();
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c.back(), '/');
}

}  // namespace
