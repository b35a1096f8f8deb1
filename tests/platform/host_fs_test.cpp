/*
 * Checks how names as the game writes them, with backslashes, any letter case and CP932 bytes,
 * lead to files of the host below a root folder. Each test builds a small real tree in its own
 * temporary folder, makes it the base folder and compares the host paths, kinds, listings and file
 * contents that come back. The base folder and the remembered listings belong to the whole
 * process, so the fixture clears both after each test. Later tests cover what must be refused:
 * names or links that leave the root, and entries that are not regular files.
 */
#include "platform/host_fs.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// "表示\ソフト.txt": both characters 表 and ソ end in the byte 0x5C.
constexpr char sjis_folder_file[] = "\x95\x5C\x8E\xA6\\\x83\x5C\x83\x74\x83\x67.txt";
// The same folder and file names as above, as the host stores them.
constexpr char utf8_folder[] = "\xE8\xA1\xA8\xE7\xA4\xBA";                // 表示
constexpr char utf8_file[] = "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.txt";  // ソフト.txt

class HostFs : public ::testing::Test {
 protected:
  std::string root;  // ends in '/'
  void SetUp() override {
    // A writable array, because mkdtemp puts the final name in place of the X's.
    char tmpl[] = "/tmp/quolen-fs-XXXXXX";
    // The root is one level below the temporary folder, so tests can put files beside it that
    // still go away with the rest.
    root = std::string(mkdtemp(tmpl)) + "/game/";
    mkdir(root.c_str(), 0755);
    plat_fs_set_base_folder(root);
  }
  void TearDown() override {
    plat_fs_set_base_folder("");
    plat_fs_forget_listings();
    // Cuts the six characters of "/game/" so that the whole temporary folder is removed, with
    // whatever a test made beside the root.
    std::string top = root.substr(0, root.size() - 6);
    std::string cmd = "rm -rf '" + top + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE();
  }
  void file(const std::string& rel, const std::string& content = "x") {
    // Makes each parent folder in turn; for one that already exists mkdir just fails, which is
    // ignored.
    for (size_t i = 0; i < rel.size(); ++i)
      if (rel[i] == '/') mkdir((root + rel.substr(0, i)).c_str(), 0755);
    // The temporary stream is closed at the end of the statement, so the content is in the file
    // before the next lookup.
    std::ofstream(root + rel, std::ios::binary) << content;
  }
  void folder(const std::string& rel) { mkdir((root + rel).c_str(), 0755); }
};

TEST_F(HostFs, FindsEveryComponentWithoutRegardToCase) {
  file("QNBIN/QNC.QBN");
  file("Qnbin2/qnc.qbn");
  file("pac/Update2.QPF");
  struct Case {
    const char* name;
    std::string host;
  } cases[] = {
      {"qnbin\\qnc.qbn", root + "QNBIN/QNC.QBN"},
      {"QnBiN/qNc.QbN", root + "QNBIN/QNC.QBN"},
      {"qnbin2\\QNC.QBN", root + "Qnbin2/qnc.qbn"},
      {"PAC\\update2.qpf", root + "pac/Update2.QPF"},
      {"qnbin\\qnt.qbn", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat_fs_find(c.name), c.host) << c.name;
    EXPECT_EQ(plat_fs_kind(c.name), c.host.empty() ? plat_fs_none : plat_fs_file) << c.name;
  }
}

TEST_F(HostFs, ExactSpellingWinsOverOtherCases) {
  // Three names that differ only in case, so the host's file system must tell cases apart. In byte
  // order capitals come first: BG.PNG, Bg.png, bg.png.
  file("a/Bg.png", "upper");
  file("a/bg.png", "lower");
  file("a/BG.PNG", "caps");
  EXPECT_EQ(plat_fs_find("a\\bg.png"), root + "a/bg.png");
  EXPECT_EQ(plat_fs_find("a\\BG.PNG"), root + "a/BG.PNG");
  // No exact spelling: the first of the listing in sorted order.
  EXPECT_EQ(plat_fs_find("A\\bG.pNg"), root + "a/BG.PNG");
}

TEST_F(HostFs, ShiftJisNamesFindTheirUtf8Files) {
  file(std::string(utf8_folder) + "/" + utf8_file);
  // A search for separators byte by byte would cut both names at their 0x5C trail bytes; the name
  // has to be split by characters.
  EXPECT_EQ(plat_fs_find(sjis_folder_file), root + utf8_folder + "/" + utf8_file);
  std::vector<PlatFsEntry> list;
  ASSERT_TRUE(plat_fs_list("\x95\x5C\x8E\xA6", &list));
  ASSERT_EQ(list.size(), 1u);
  // Listings give names back in CP932, ready to be used in another lookup.
  EXPECT_EQ(list[0].name, "\x83\x5C\x83\x74\x83\x67.txt");
  EXPECT_FALSE(list[0].folder);
}

TEST_F(HostFs, NamesStayInsideTheirRoot) {
  file("x.txt");
  file("a/y.txt");
  // A file beside the root that escaping names would reach.
  std::ofstream(root + "../outside.txt") << "secret";
  // A ".." may undo a folder inside the root but may not step above it, not even when the rest of
  // the name comes back in, as with a/../../game/x.txt.
  struct Case {
    const char* name;
    std::string host;
  } cases[] = {
      {"..\\outside.txt", ""},
      {"a\\..\\..\\outside.txt", ""},
      {"a/../../game/x.txt", ""},
      {"c:\\x.txt", ""},
      {"C:x.txt", ""},
      {"\\\\server\\x.txt", ""},  // leading separators are dropped: no "server" folder here
      {"\\x.txt", root + "x.txt"},
      {"//a//y.txt", root + "a/y.txt"},
      {"a\\..\\x.txt", root + "x.txt"},
      {".\\a\\.\\y.txt", root + "a/y.txt"},
      {"x.txt\x81", ""},  // a lead byte without its trail does not convert
  };
  for (const Case& c : cases) EXPECT_EQ(plat_fs_find(c.name), c.host) << c.name;
  // The view holds ten bytes with a NUL after "x.txt". Passed on as a C string it would end there
  // and find x.txt.
  EXPECT_EQ(plat_fs_find(std::string_view("x.txt\0.png", 10)), "");
}

TEST_F(HostFs, KindsOfFilesAndFolders) {
  file("sub/a.png");
  folder("sub/dir.png");
  EXPECT_EQ(plat_fs_kind("sub"), plat_fs_folder);
  EXPECT_EQ(plat_fs_kind("SUB\\"), plat_fs_folder);
  EXPECT_EQ(plat_fs_kind("sub\\a.png"), plat_fs_file);
  // A trailing separator asks for a folder, so a file does not match.
  EXPECT_EQ(plat_fs_kind("sub\\a.png\\"), plat_fs_none);
  EXPECT_EQ(plat_fs_kind("sub\\DIR.png"), plat_fs_folder);
  // The empty name is the root itself.
  EXPECT_EQ(plat_fs_kind(""), plat_fs_folder);
  EXPECT_EQ(plat_fs_kind("sub\\a.png\\b"), plat_fs_none);
}

TEST_F(HostFs, FirstWildcardMatchInSortedOrder) {
  // The folder a.png sorts before the file b.png, so *.PNG reports a folder.
  file("sub/b.png");
  folder("sub/a.png");
  file("sub/c.txt");
  EXPECT_EQ(plat_fs_first_match_kind("sub\\*.PNG"), plat_fs_folder);
  EXPECT_EQ(plat_fs_first_match_kind("sub\\?.txt"), plat_fs_file);
  EXPECT_EQ(plat_fs_first_match_kind("sub\\b*"), plat_fs_file);
  EXPECT_EQ(plat_fs_first_match_kind("sub\\*.gif"), plat_fs_none);
  // An empty last part matches nothing, while a last part without wildcards, as in the next line,
  // works as a plain name.
  EXPECT_EQ(plat_fs_first_match_kind("sub\\"), plat_fs_none);
  EXPECT_EQ(plat_fs_first_match_kind("SUB"), plat_fs_folder);
}

TEST_F(HostFs, ListingsFollowChangesToTheFolder) {
  file("d/one.txt");
  // This lookup reads the folder's listing, which the file made next must not be hidden by.
  EXPECT_EQ(plat_fs_find("d\\ONE.TXT"), root + "d/one.txt");
  // Made right after the listing was read: found all the same.
  file("d/Two.txt");
  EXPECT_EQ(plat_fs_find("d\\TWO.TXT"), root + "d/Two.txt");
  unlink((root + "d/one.txt").c_str());
  EXPECT_EQ(plat_fs_find("d\\ONE.TXT"), "");
  // A listing old enough for its folder's time stamps to be trusted is kept,
  // and still gives way once the folder changes.
  file("e/old.txt");
  // Long enough for the folder's last change to lie more than two seconds before the listing is
  // read.
  usleep(2'100'000);
  EXPECT_EQ(plat_fs_find("e\\OLD.TXT"), root + "e/old.txt");
  // Asked again so that the answer may come from the kept listing.
  EXPECT_EQ(plat_fs_find("e\\OLD.TXT"), root + "e/old.txt");
  file("e/New.txt");
  EXPECT_EQ(plat_fs_find("e\\NEW.TXT"), root + "e/New.txt");
}

TEST_F(HostFs, ListingIsSortedAndSkipsNamesWithoutShiftJisForm) {
  file("l/b.txt");
  file("l/A.txt");
  folder("l/pac");
  file("l/\xF0\x9F\x98\x80.txt");  // an emoji: no CP932 form
  std::vector<PlatFsEntry> list;
  ASSERT_TRUE(plat_fs_list("L", &list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "A.txt");
  EXPECT_EQ(list[1].name, "b.txt");
  EXPECT_EQ(list[2].name, "pac");
  EXPECT_TRUE(list[2].folder);
  EXPECT_FALSE(plat_fs_list("missing", &list));
  // The list still held three entries from the call above: a failed listing empties it.
  EXPECT_TRUE(list.empty());
}

TEST_F(HostFs, PathForCreateKeepsExistingSpelling) {
  folder("Save");
  // The existing folder keeps its own spelling, Save, while the parts that do not exist yet are
  // taken as asked for.
  EXPECT_EQ(plat_fs_path_for_create("save\\new\\f.sd"), root + "Save/new/f.sd");
  EXPECT_EQ(plat_fs_path_for_create("SAVE\\"), root + "Save/");
  EXPECT_EQ(plat_fs_path_for_create("..\\f.sd"), "");
}

TEST_F(HostFs, ExplicitRootsAndTheBaseFolder) {
  file("r/in.txt");
  EXPECT_EQ(plat_fs_find("IN.TXT", root + "r"), root + "r/in.txt");
  // The name would end at the same file, but it leaves the given root on the way.
  EXPECT_EQ(plat_fs_find("..\\r\\in.txt", root + "r"), "");
  // A root passed to a single call leaves the base folder as it was.
  EXPECT_EQ(plat_fs_base_folder(), root);
}

TEST_F(HostFs, ReadsAtPositions) {
  file("f.bin", "0123456789");
  int fd = plat_fs_open_read("F.BIN");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(plat_file_length(fd), 10);
  char buf[8] = {};
  // The count comes before the position: four bytes from position 3 are "3456".
  EXPECT_EQ(plat_file_read_at(fd, buf, 4, 3), 4);
  EXPECT_EQ(std::string(buf, 4), "3456");
  // Only the four bytes "6789" are left from position 6.
  EXPECT_EQ(plat_file_read_at(fd, buf, 8, 6), 4) << "short only at the end";
  EXPECT_EQ(plat_file_read_at(fd, buf, 1, -1), -1);
  plat_file_close(fd);
  folder("dir");
  EXPECT_EQ(plat_fs_open_read("dir"), -1) << "a folder is not opened as a file";
  EXPECT_EQ(plat_fs_open_read("none"), -1);
}

TEST_F(HostFs, CreatesRegularFilesForWriting) {
  file("Shots/old.png", "0123456789");
  auto written = [&](const char* name, const char* text) {
    int fd = plat_fs_create_write(name);
    if (fd < 0) return false;
    bool ok = write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
    plat_file_close(fd);
    return ok;
  };
  ASSERT_TRUE(written("SHOTS\\new.png", "new"));
  // Leads to the existing old.png in spite of the case, and its ten bytes give way to two.
  ASSERT_TRUE(written("shots\\OLD.PNG", "ab"));
  std::ifstream a(root + "Shots/new.png"), b(root + "Shots/old.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), "new");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(b), {}), "ab") << "an existing file is emptied first";
  mkfifo((root + "pipe").c_str(), 0600);
  // In order: a folder that does not exist, which is not made on the way, a folder, the same with
  // a separator, a name above the root, and a named pipe.
  const char* refused[] = {"missing\\f.png", "shots", "shots\\", "..\\f.png", "pipe"};
  for (const char* name : refused) EXPECT_EQ(plat_fs_create_write(name), -1) << name;
}

// Only regular files count as files: a named pipe, a socket or a device
// under a game's name is absent, left out of listings, and is never opened
// (opening a pipe without a writer would wait for ever).
TEST_F(HostFs, PipesSocketsAndDevicesAreNotFiles) {
  folder("qnbin");
  ASSERT_EQ(mkfifo((root + "data.qpf").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((root + "qnbin/qnc.qbn").c_str(), 0600), 0);
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string socket_path = root + "sock.qpf";
  // sun_path is a short fixed array, and the copy below also takes the closing NUL, so the path
  // must be strictly shorter.
  ASSERT_LT(socket_path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
  // Binding is what makes the socket's entry in the folder.
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(symlink("/dev/zero", (root + "zero.qpf").c_str()), 0);
  file("real.qpf");
  for (const char* name : {"data.qpf", "QNBIN\\qnc.qbn", "sock.qpf", "zero.qpf"}) {
    EXPECT_EQ(plat_fs_kind(name), plat_fs_none) << name;
    EXPECT_EQ(plat_fs_find(name), "") << name;
    EXPECT_EQ(plat_fs_open_read(name), -1) << name;
  }
  // These are host paths with no root to confine them, so here it is the kind of the entry alone
  // that has the open refused, also for the device behind a link.
  for (const char* path : {"data.qpf", "qnbin/qnc.qbn", "sock.qpf", "zero.qpf"})
    EXPECT_EQ(plat_file_open_read(root + path), -1) << path;
  EXPECT_EQ(plat_fs_first_match_kind("*.qpf"), plat_fs_file) << "the pipe sorts first but is passed over";
  std::vector<PlatFsEntry> list;
  ASSERT_TRUE(plat_fs_list("", &list));
  std::vector<std::string> names;
  for (const PlatFsEntry& e : list) names.push_back(e.name);
  // The folder is listed even though its only entry, a pipe, is not.
  EXPECT_EQ(names, (std::vector<std::string>{"qnbin", "real.qpf"}));
  close(s);
}

// Names are confined to their root with every symbolic link resolved: a
// link inside the root that leads outside it (a folder or a file, also one
// that leads nowhere yet) is neither found, listed, opened nor written
// through; links that stay inside work as the entries they lead to.
TEST_F(HostFs, LinksLeavingTheRootAreRefused) {
  const std::string outside = root + "../outside/";
  mkdir(outside.c_str(), 0755);
  std::ofstream(outside + "secret.txt") << "secret";
  ASSERT_EQ(symlink(outside.c_str(), (root + "bg").c_str()), 0);
  ASSERT_EQ(symlink((outside + "secret.txt").c_str(), (root + "key.txt").c_str()), 0);
  // The target does not exist. Creating a file through this link would make it outside the root,
  // which the stat below rules out.
  ASSERT_EQ(symlink((outside + "later.txt").c_str(), (root + "later.txt").c_str()), 0);
  file("real/in.txt", "in");
  ASSERT_EQ(symlink("real", (root + "alias").c_str()), 0);
  ASSERT_EQ(symlink("real/in.txt", (root + "in-link.txt").c_str()), 0);

  for (const char* name : {"bg\\secret.txt", "BG\\SECRET.TXT", "key.txt", "bg", "bg\\"}) {
    EXPECT_EQ(plat_fs_find(name), "") << name;
    EXPECT_EQ(plat_fs_kind(name), plat_fs_none) << name;
    EXPECT_EQ(plat_fs_open_read(name), -1) << name;
  }
  std::vector<PlatFsEntry> list;
  EXPECT_FALSE(plat_fs_list("bg", &list));
  EXPECT_EQ(plat_fs_first_match_kind("bg\\*"), plat_fs_none);
  // key.txt is the only name that fits, and it is passed over because its link leads outside.
  EXPECT_EQ(plat_fs_first_match_kind("k*.txt"), plat_fs_none);
  for (const char* name : {"bg\\new.txt", "key.txt", "later.txt", "bg\\"})
    EXPECT_EQ(plat_fs_path_for_create(name), "") << name;
  EXPECT_EQ(plat_fs_create_write("later.txt"), -1);
  struct stat st {};
  EXPECT_NE(stat((outside + "later.txt").c_str(), &st), 0) << "nothing was made outside";

  // The path keeps the link's own name: links are resolved for the check and not in the result.
  EXPECT_EQ(plat_fs_find("ALIAS\\in.txt"), root + "alias/in.txt");
  EXPECT_EQ(plat_fs_kind("in-link.txt"), plat_fs_file);
  EXPECT_EQ(plat_fs_path_for_create("alias\\new.txt"), root + "alias/new.txt");
  ASSERT_TRUE(plat_fs_list("alias", &list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "in.txt");

  // A root that is itself reached through a link confines to where it leads.
  const std::string linked_root = root + "../game-link";
  // The paths found start with the root as it was given, not with the folder it leads to, and the
  // bg link is still refused from there.
  ASSERT_EQ(symlink(root.c_str(), linked_root.c_str()), 0);
  EXPECT_EQ(plat_fs_find("real\\in.txt", linked_root), linked_root + "/real/in.txt");
  EXPECT_EQ(plat_fs_find("bg\\secret.txt", linked_root), "");
}

}  // namespace
