/*
 * Checks that the host folder lookups follow the XDG variables, HOME, user-dirs.dirs and the state
 * of folders on disk. A test that changes the environment first takes guards for the variables it
 * sets, then alters one condition at a time and calls the lookup again, so a result cached from an
 * earlier call would fail. Folder results carry a trailing slash, and an empty string means that
 * no folder could be had.
 */
#include "platform/host_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Puts one environment variable back when a test ends, also when an ASSERT returns early. The
// value is copied because a later setenv may invalidate the pointer from getenv; had keeps an
// unset variable apart from an empty one.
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
  // A value that does not start with a slash counts as unset, so HOME decides, as it does after
  // the unsetenv below.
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
    // Opening truncates the file, so the earlier entries are gone. This path has no $HOME to
    // replace.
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

// Locks live in $XDG_RUNTIME_DIR when it is private; else in quolen-<uid> of
// the shared temporary folder when that is a 0700 folder of this user; else
// (someone else made it first, opened it, or put a link there) in the
// user's own cache folder, made 0700.
TEST(HostPaths, RuntimeFolderFallsBackToThePrivateCacheFolder) {
  EnvGuard g1("XDG_RUNTIME_DIR"), g2("TMPDIR"), g3("XDG_CACHE_HOME"), g4("HOME");
  char tmpl[] = "/tmp/quolen-rt-XXXXXX";
  const std::string top = mkdtemp(tmpl);
  const std::string shared = top + "/shared", cache = top + "/cache", elsewhere = top + "/elsewhere";
  const std::string squatted = shared + "/quolen-" + std::to_string(getuid());
  mkdir(shared.c_str(), 0777);
  mkdir(elsewhere.c_str(), 0700);
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", shared.c_str(), 1);
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  // lstat looks at the name itself, so a link to a private folder does not pass.
  auto is_private = [](const std::string& dir) {
    struct stat st {};
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0777) == 0700;
  };

  EXPECT_EQ(plat_runtime_folder(), squatted + "/") << "free: made and used";
  EXPECT_TRUE(is_private(squatted));

  chmod(squatted.c_str(), 0755);
  EXPECT_EQ(plat_runtime_folder(), cache + "/quolen/") << "opened to others";
  EXPECT_TRUE(is_private(cache + "/quolen"));
  EXPECT_TRUE(is_private(cache)) << "a cache folder that did not exist is made private too";

  // symlink needs the name to be free. The target is this user's own 0700 folder, so a check that
  // followed links would accept it.
  rmdir(squatted.c_str());
  ASSERT_EQ(symlink(elsewhere.c_str(), squatted.c_str()), 0);
  EXPECT_EQ(plat_runtime_folder(), cache + "/quolen/") << "a link put in its place";

  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", top.c_str(), 1);
  EXPECT_EQ(plat_runtime_folder(), top + "/.cache/quolen/") << "the cache folder's default";

  // With a plain file as the cache folder, nothing can be made below it, and the link still rules
  // out the shared folder.
  std::ofstream(top + "/file") << "x";
  setenv("XDG_CACHE_HOME", (top + "/file").c_str(), 1);
  EXPECT_EQ(plat_runtime_folder(), "") << "no folder can be had";
  std::string cmd = "rm -rf '" + top + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
