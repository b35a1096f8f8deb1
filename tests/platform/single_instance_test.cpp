/*
 * Checks the named lock that one holder at a time can have, and the raise requests sent to that
 * holder by name. A request gets through once the holder has called plat_instance_listen on its
 * lock, and is counted when the holder polls; release ends both the lock and the listening. The
 * fixture makes a fresh runtime folder for each test, so lock names do not meet those of other
 * tests or programs.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/headless/headless.h"
#include "platform/host_paths.h"

namespace {

class InstanceLock : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    plat_headless_reset();
    // mkdtemp makes the folder with mode 0700, which it needs to be accepted as the runtime
    // folder.
    char tmpl[] = "/tmp/quolen-lock-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
};

TEST_F(InstanceLock, SecondHolderIsRefusedUntilTheFirstReleases) {
  PlatLock* a = nullptr;
  PlatLock* b = nullptr;
  ASSERT_EQ(plat_lock_try("game-1", &a), PlatLockResult::acquired);
  EXPECT_EQ(plat_lock_try("game-1", &b), PlatLockResult::held_elsewhere);
  EXPECT_EQ(b, nullptr);
  PlatLock* other = nullptr;
  EXPECT_EQ(plat_lock_try("game-2", &other), PlatLockResult::acquired) << "locks are per name";
  plat_lock_release(a);
  EXPECT_EQ(plat_lock_try("game-1", &b), PlatLockResult::acquired);
  plat_lock_release(b);
  plat_lock_release(other);
}

TEST_F(InstanceLock, LockOfAProcessThatEndsIsFreeAgain) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    PlatLock* l = nullptr;
    plat_lock_try("game-x", &l);
    // _exit skips destructors and exit handlers, so the end of the process is what frees the lock.
    // The exit code tells the parent whether the child really had it; otherwise a failed lock
    // would let the test pass.
    _exit(l ? 0 : 1);  // ends without releasing
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  PlatLock* l = nullptr;
  EXPECT_EQ(plat_lock_try("game-x", &l), PlatLockResult::acquired);
  plat_lock_release(l);
}

TEST_F(InstanceLock, RaiseRequestReachesTheListeningHolder) {
  PlatLock* a = nullptr;
  ASSERT_EQ(plat_lock_try("game-r", &a), PlatLockResult::acquired);
  EXPECT_FALSE(plat_instance_request_raise("game-r")) << "nobody listens yet";
  ASSERT_TRUE(plat_instance_listen(a));
  EXPECT_TRUE(plat_instance_request_raise("game-r"));
  EXPECT_TRUE(plat_instance_request_raise("game-r"));
  // Poll returns the requests waiting since the last poll and takes them off, so two requests give
  // 2, then 0.
  EXPECT_EQ(plat_instance_poll(a), 2);
  EXPECT_EQ(plat_instance_poll(a), 0);
  EXPECT_EQ(plat_headless_raise_requests(), 2u);
  plat_lock_release(a);
  EXPECT_FALSE(plat_instance_request_raise("game-r")) << "the socket goes with the lock";
}

// A holder that stops answering (a modal window of its own) lets raise
// requests pile up: each further request gives up at once instead of
// waiting for room.
TEST_F(InstanceLock, RequestsToAHolderThatDoesNotAnswerNeverWait) {
  PlatLock* a = nullptr;
  ASSERT_EQ(plat_lock_try("game-busy", &a), PlatLockResult::acquired);
  ASSERT_TRUE(plat_instance_listen(a));
  int delivered = 0;
  // Nothing polls during the loop, so the queue fills. Its size is left open: the poll below must
  // match the number reported as delivered.
  for (int k = 0; k < 40; ++k) delivered += plat_instance_request_raise("game-busy") ? 1 : 0;
  EXPECT_GT(delivered, 0);
  EXPECT_LT(delivered, 40) << "the holder's queue has room for a few only";
  EXPECT_EQ(plat_instance_poll(a), delivered);
  EXPECT_TRUE(plat_instance_request_raise("game-busy")) << "once it answers again, requests arrive";
  plat_lock_release(a);
}

TEST_F(InstanceLock, RuntimeFolderOpenToOthersIsNotUsed) {
  chmod(dir.c_str(), 0755);
  std::string rt = plat_runtime_folder();
  EXPECT_NE(rt, dir + "/");
  struct stat st {};
  ASSERT_EQ(stat(rt.c_str(), &st), 0);
  // The mask covers the group and other bits: 0755 would leave 0055, 0700 leaves 0.
  EXPECT_EQ(st.st_mode & 0077, 0u);
  EXPECT_EQ(st.st_uid, getuid());
}

TEST_F(InstanceLock, NamesCannotLeaveTheRuntimeFolder) {
  PlatLock* l = nullptr;
  ASSERT_EQ(plat_lock_try("../../etc/evil", &l), PlatLockResult::acquired);
  struct stat st {};
  // Slashes become underscores and dots stay, so the whole name ends up as a single file name
  // inside the folder.
  EXPECT_EQ(stat((dir + "/quolen-.._.._etc_evil.lock").c_str(), &st), 0);
  plat_lock_release(l);
}

}  // namespace
