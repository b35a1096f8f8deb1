#include "core/object_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/process_state.h"
#include "core/utilities.h"
#include "tests/support/memory_limit.h"

namespace {

// A tree root with its own clean-up; nodes are freed depth first.
struct Tree {
  ObjectNode root{};
  ~Tree() {
    free_children(&root);
    obj_drop_child_index(&root);
  }
  static void free_children(ObjectNode* n) {
    ObjectNode* c = n->first_child;
    while (c) {
      ObjectNode* next = c->next_sibling;
      free_children(c);
      obj_free_node(c);
      c = next;
    }
  }
};

class ObjectTree : public ::testing::Test {
 protected:
  void SetUp() override { msg_reset_run(); }
  void TearDown() override { msg_reset_run(); }
  std::vector<int32_t> raised() {
    std::vector<int32_t> r;
    for (const MsgRecord& m : msg_raised_log()) r.push_back(m.number);
    return r;
  }
};

std::vector<std::string> names(const ObjectNode* parent) {
  std::vector<std::string> r;
  for (const ObjectNode* c = parent->first_child; c; c = c->next_sibling) r.push_back(c->name);
  return r;
}

// The child list read forwards and backwards must agree with the count.
void expect_consistent(const ObjectNode* parent) {
  int32_t forward = 0;
  const ObjectNode* prev = nullptr;
  for (const ObjectNode* c = parent->first_child; c; c = c->next_sibling) {
    EXPECT_EQ(c->previous_sibling, prev);
    EXPECT_EQ(c->parent, parent);
    if (prev) {
      EXPECT_LE(prev->order_key, c->order_key);
    }
    prev = c;
    ++forward;
  }
  EXPECT_EQ(parent->last_child, prev);
  EXPECT_EQ(parent->child_count, forward);
}

struct NormalizeCase {
  const char* folder;
  std::string path;
  uint8_t allow_spaces;
  std::string out;
  int32_t result;
};

TEST_F(ObjectTree, NormalizePath) {
  const NormalizeCase cases[] = {
      {"W0", "a", 0, "W0/a", 0},
      {"W0", ":a", 0, "a", 0},
      {"W0", ":/a", 0, "a", 0},
      {"W0", "a/b/", 0, "W0/a/b", 1},
      {"W0", "a/", 0, "W0/a", 1},
      {"W0", ":x/", 0, "x", 1},
      {"W0", "x/../y", 0, "W0/y", 0},
      {"", "x/../y", 0, "y", 0},
      {"W0", "./a", 0, "W0/a", 0},
      {"", "../a", 0, "a", 0},
      {"W0", "../../a", 0, "a", 0},
      {"W0", "a//b", 0, "W0/a//b", 0},
      {"", "a//", 0, "a/", 1},
      {"W0", "a//../b", 0, "W0/b", 0},
      {"W0", "p//a/../b", 0, "W0/p/b", 0},
      {"W0", "a/..", 0, "W0/a/..", 0},  // a final . or .. without '/' stays
      {"W0", "a/.", 0, "W0/a/.", 0},
      {"W0", ".hidden", 0, "W0/.hidden", 0},
      {"W0", "/a", 0, "W0/a", 0},  // one leading '/' is dropped
      {"", "//x", 0, "/x", 0},     // reaches the group with the empty name
      {"W0", ":", 0, "", 0},
      {"", "", 0, "", 0},
      {"W0", "", 0, "W0/", 0},        // the quick form appends whatever the path is
      {"W0", "a b", 0, "W0/a b", 0},  // the quick form makes no space test
      {"", "x/a b", 1, "x/a b", 0},
      {"W0", "\x83\x5C/b", 0, "W0/\x83\x5C/b", 0},  // ソ's trail byte 0x5C
      {"W0", "\x81/b", 0, "W0/\x81/b", 0},          // 0x81 0x2F is one character, not a separator
      {"W0", "a/\x83", 0, "W0/a/\x83", 0},          // a lone lead byte at the end
  };
  for (const NormalizeCase& c : cases) {
    msg_reset_run();
    char out[1024];
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(obj_normalize_path(out, sizeof out, c.path.c_str(), c.folder, c.allow_spaces), c.result)
        << c.folder << " | " << c.path;
    EXPECT_EQ(std::string(out), c.out) << c.folder << " | " << c.path;
    EXPECT_TRUE(raised().empty()) << c.path;
  }
}

TEST_F(ObjectTree, NormalizeRefusesSpacesAndOverlongPaths) {
  const struct {
    const char* folder;
    std::string path;
  } refused[] = {
      {"W0", "x/a b"},
      {"", "a/ b/c"},
      {"W0", std::string(200, 'a') + "/" + std::string(68, 'b')},  // working copy of 272 bytes
      {"", std::string(":").append(260, 'c')},                     // one component of 260 bytes
      {"W0", std::string(4095, 'd')},                              // a whole script text argument
      {"", std::string(100, 'e') + "/" + std::string(260, 'f') + "/.."},
  };
  for (const auto& c : refused) {
    msg_reset_run();
    char out[1024] = "junk";
    EXPECT_EQ(obj_normalize_path(out, sizeof out, c.path.c_str(), c.folder, 0), -1) << c.path.size();
    EXPECT_EQ(raised(), std::vector<int32_t>{100242});
    EXPECT_EQ(quit_requested.load(), 1);
    EXPECT_STREQ(out, "");
  }
  // At the limits the paths pass.
  const struct {
    const char* folder;
    std::string path;
  } accepted[] = {
      {"W0", std::string(200, 'a') + "/" + std::string(67, 'b')},
      {"", std::string(":").append(259, 'c')},
  };
  for (const auto& c : accepted) {
    msg_reset_run();
    char out[1024];
    EXPECT_EQ(obj_normalize_path(out, sizeof out, c.path.c_str(), c.folder, 0), 0);
    EXPECT_TRUE(raised().empty());
  }
  // A smaller output buffer lowers the limit instead of being overrun.
  char small[8];
  EXPECT_EQ(obj_normalize_path(small, sizeof small, "abcdef", "W0", 0), -1);
  EXPECT_EQ(obj_normalize_path(small, sizeof small, "abcd", "W0", 0), 0);
  EXPECT_STREQ(small, "W0/abcd");
}

TEST_F(ObjectTree, NamesAreHashedWithTheGroupBit) {
  Tree t;
  ObjectNode* g = obj_create_node(&t.root, "W0", 1, 1);
  ObjectNode* leaf = obj_create_node(&t.root, "W0", 1, 0);
  ASSERT_TRUE(g && leaf);
  EXPECT_EQ(g->name_hash, 0xAE73B7B7u);  // MurmurHash2 of "W0" has bit 31 set already
  EXPECT_EQ(leaf->name_hash, 0x2E73B7B7u);
  EXPECT_EQ(g->group_flag, 1);
  EXPECT_EQ(leaf->group_flag, 0);
  EXPECT_EQ(g->name_length, 2);
  EXPECT_STREQ(g->name, "W0");
  EXPECT_NE(g->name, static_cast<const void*>("W0"));  // its own copy
}

TEST_F(ObjectTree, InsertionOrdersBySignedKeyAndKeepsEqualKeysInOrder) {
  Tree t;
  const struct {
    const char* name;
    int64_t key;
  } inserts[] = {
      {"five_a", 5}, {"five_b", 5}, {"three", 3},  {"max", INT64_MAX},  {"min", INT64_MIN},
      {"minus", -1}, {"zero", 0},   {"five_c", 5}, {"max2", INT64_MAX},
  };
  for (const auto& i : inserts) ASSERT_NE(obj_create_node(&t.root, i.name, i.key, 0), nullptr);
  EXPECT_EQ(names(&t.root),
            (std::vector<std::string>{"min", "minus", "zero", "three", "five_a", "five_b", "five_c", "max", "max2"}));
  expect_consistent(&t.root);
}

TEST_F(ObjectTree, ReKeyingMovesBehindEqualKeys) {
  Tree t;
  ObjectNode* a = obj_create_node(&t.root, "a", 5, 0);
  obj_create_node(&t.root, "b", 5, 0);
  obj_create_node(&t.root, "c", 3, 0);
  EXPECT_EQ(names(&t.root), (std::vector<std::string>{"c", "a", "b"}));
  const struct {
    int64_t key;
    std::vector<std::string> order;
  } steps[] = {
      {5, {"c", "b", "a"}},          // same key: goes behind the equal sibling
      {3, {"c", "a", "b"}},          // behind c
      {-7, {"a", "c", "b"}},         // to the front
      {INT64_MAX, {"c", "b", "a"}},  // to the back
  };
  for (const auto& s : steps) {
    EXPECT_EQ(obj_set_order_key(a, s.key), 1);
    EXPECT_EQ(a->order_key, s.key);
    EXPECT_EQ(names(&t.root), s.order) << s.key;
    expect_consistent(&t.root);
  }
  ObjectNode orphan{};
  EXPECT_EQ(obj_set_order_key(&orphan, 1), 0);
  EXPECT_EQ(obj_set_order_key(nullptr, 1), 0);
}

TEST_F(ObjectTree, LookupModes) {
  Tree t;
  ObjectNode* w0 = obj_create_node(&t.root, "W0", 1, 1);
  ObjectNode* group = obj_create_node(&t.root, "W0/x", 10, 1);
  ObjectNode* leaf = obj_create_node(&t.root, "W0/x", 20, 0);
  ObjectNode* deep = obj_create_node(&t.root, "W0/x/y", 0, 0);
  ASSERT_TRUE(w0 && group && leaf && deep);
  const struct {
    const char* path;
    uint8_t mode;
    ObjectNode* want;
  } cases[] = {
      {"W0/x", 0, leaf},    {"W0/x", 1, group},   {"W0/x", 2, group},  // either: the first in order
      {"W0/x", 255, group}, {"W0/x/y", 0, deep},  {"W0/x/y", 1, nullptr}, {"W0", 1, w0},
      {"W0", 0, nullptr},   {"W0/z", 0, nullptr}, {"W0/X", 2, nullptr},  // names are compared byte for byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(obj_find_path(&t.root, c.path, c.mode), c.want) << c.path << " mode " << int(c.mode);
  }
  EXPECT_TRUE(raised().empty());
  EXPECT_EQ(obj_find_group_child(&t.root, "W0", 2), w0);
  EXPECT_EQ(obj_find_group_child(w0, "x", 1), group);
  EXPECT_EQ(obj_find_group_child(w0, "xy", 1), group);  // only `length` bytes count
  EXPECT_EQ(obj_find_group_child(w0, "y", 1), nullptr);
}

// A folder of many children finds them by name and places new ones by key
// through its index: the order is that of a plain list in which a child goes
// behind every sibling of a smaller or equal key, and every lookup gives
// what a walk of the list from the first child gives (the first of two
// children of one name, a leaf or group by mode), through inserts, unlinks
// and re-keys; with keys that mostly repeat, and with a folder filled in
// order for a long time before anything goes inside the order.
TEST_F(ObjectTree, LookupsInLargeFoldersAgreeWithTheListOrder) {
  auto walk = [](ObjectNode* parent, const std::string& name, uint8_t mode) -> ObjectNode* {
    uint32_t h = obj_name_hash(name.data(), name.size(), 0);
    for (ObjectNode* c = parent->first_child; c; c = c->next_sibling) {
      bool hit = mode == 0 ? c->name_hash == h : mode == 1 ? c->name_hash == (h | 0x80000000u) : true;
      if (hit && c->name == name) return c;
    }
    return nullptr;
  };
  struct Keys {
    const char* what;
    int64_t (*key)(std::mt19937& random, int step);
  } key_cases[] = {
      {"keys 0 to 4", [](std::mt19937& random, int) -> int64_t { return random() % 5; }},
      {"in order, then anywhere",
       [](std::mt19937& random, int step) -> int64_t { return step < 1500 ? step : random() % 3000; }},
  };
  for (const Keys& keys : key_cases) {
    Tree t;
    std::mt19937 random(7);
    std::vector<ObjectNode*> linked, model;  // model: the order the list must have
    auto place = [&model](ObjectNode* n) {
      auto at = std::find_if(model.begin(), model.end(), [n](ObjectNode* m) { return m->order_key > n->order_key; });
      model.insert(at, n);
    };
    auto forget = [&model](ObjectNode* n) { model.erase(std::find(model.begin(), model.end(), n)); };
    // Appended rather than built with "n" + ..., which GCC 12 misreads as an
    // overlapping copy (-Wrestrict).
    auto name_of = [](unsigned k) {
      std::string name = "n";
      name += std::to_string(k);
      return name;
    };
    for (int step = 0; step < 3000; ++step) {
      unsigned pick = random() % 400;  // names repeat: twins of one name, leaves beside groups
      switch (random() % 4) {
        case 0:
        case 1:
          linked.push_back(obj_create_node(&t.root, name_of(pick).c_str(), keys.key(random, step), random() % 2));
          place(linked.back());
          break;
        case 2:
          if (!linked.empty()) {
            size_t i = random() % linked.size();
            obj_unlink_node(linked[i]);
            forget(linked[i]);
            obj_free_node(linked[i]);
            linked.erase(linked.begin() + static_cast<ptrdiff_t>(i));
          }
          break;
        default:
          if (!linked.empty()) {
            ObjectNode* n = linked[random() % linked.size()];
            forget(n);
            obj_set_order_key(n, keys.key(random, step));
            place(n);
          }
      }
      std::vector<ObjectNode*> order;
      for (ObjectNode* c = t.root.first_child; c; c = c->next_sibling) order.push_back(c);
      ASSERT_EQ(order, model) << keys.what << ", step " << step;
      if (step % 50 != 0) continue;
      for (unsigned k = 0; k < 400; ++k)
        for (uint8_t mode : {0, 1, 2})
          ASSERT_EQ(obj_find_path(&t.root, name_of(k).c_str(), mode), walk(&t.root, name_of(k), mode))
              << name_of(k) << " mode " << int(mode) << ", " << keys.what << ", step " << step;
    }
    expect_consistent(&t.root);
    EXPECT_GE(t.root.child_count, obj_child_index_threshold) << keys.what;
  }
  EXPECT_TRUE(raised().empty());
}

// A folder whose index cannot grow (no memory for the larger arrays) drops
// it and keeps working from its list: every insertion completes, in key
// order, and every child is still found. The child has 256 KB of address
// space above a folder of 65,536 children, whose index needs more than 1 MB
// more within the next 6,400 insertions. It runs in a fresh copy of the test
// program, whose heap holds nothing earlier tests freed for the index to
// grow into.
TEST_F(ObjectTree, AFolderWhoseIndexCannotGrowKeepsItsChildrenFindable) {
  if (!QUOLEN_ADDRESS_LIMITS_WORK) GTEST_SKIP() << "address-space limits do not work under the sanitizer";
  const int full = 65536, extra = 6400;
  Tree t;
  std::vector<ObjectNode*> made;
  auto name_of = [](char prefix, int k) {
    std::string name(1, prefix);
    name += std::to_string(k);
    return name;
  };
  // Every 100th goes between existing keys, the others behind the last.
  auto key_of = [](int k) -> int64_t { return k % 100 == 0 ? 10 * k + 1 : 2 * full + k; };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [&] {
    return run_with_address_headroom(
        256u << 10,
        [&] {
          for (int k = 0; k < full; ++k) obj_create_node(&t.root, name_of('n', k).c_str(), 2 * k, 0);
          // Made beforehand, so that linking them needs no memory but
          // the index's.
          for (int k = 0; k < extra; ++k) {
            std::string name = name_of('x', k);
            made.push_back(obj_new_node(name.c_str(), name.size(), 0, 0));
          }
        },
        [&] {
          for (int k = 0; k < extra; ++k) obj_insert_child(&t.root, made[k], key_of(k));
          if (t.root.child_index != nullptr) return 2;  // the index grew after all
          if (t.root.child_count != full + extra) return 3;
          int64_t last = INT64_MIN;
          for (ObjectNode* c = t.root.first_child; c; c = c->next_sibling) {
            if (c->order_key < last) return 4;
            last = c->order_key;
          }
          for (int k = 0; k < extra; k += 50)
            if (obj_find_path(&t.root, name_of('x', k).c_str(), 0) != made[k]) return 5;
          for (int k = 0; k < full; k += 997)
            if (obj_find_path(&t.root, name_of('n', k).c_str(), 0) == nullptr) return 6;
          return raised().empty() ? 0 : 7;
        });
  };
  EXPECT_EXIT(std::exit(run()), ::testing::ExitedWithCode(0), "");
}

TEST_F(ObjectTree, MissingFolderComponentIsFatalAndLeavesTheTreeAlone) {
  Tree t;
  obj_create_node(&t.root, "a", 0, 1);
  obj_create_node(&t.root, "a/b", 0, 0);
  const struct {
    const char* path;
    const char* component;
  } cases[] = {
      {"a//b", ""},  // repeated slashes name an empty component
      {"q/b", "q"},
      {"a/b/c", "b"},  // b is a leaf, not a folder
  };
  for (const auto& c : cases) {
    msg_reset_run();
    EXPECT_EQ(obj_find_path(&t.root, c.path, 0), nullptr) << c.path;
    auto log = msg_raised_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].number, 100230);
    EXPECT_EQ(log[0].severity, 1);
    EXPECT_EQ(quit_requested.load(), 1);
    msg_reset_run();
    EXPECT_EQ(obj_create_node(&t.root, (std::string(c.path) + "/n").c_str(), 0, 0), nullptr);
    EXPECT_EQ(raised(), std::vector<int32_t>{100230});
  }
  EXPECT_EQ(names(&t.root), std::vector<std::string>{"a"});
  EXPECT_EQ(names(t.root.first_child), std::vector<std::string>{"b"});
  // The component named in the message is bounded.
  msg_reset_run();
  std::string long_path = std::string(600, 'k') + "/x";
  EXPECT_EQ(obj_resolve_parent(long_path.c_str(), &t.root), nullptr);
  ASSERT_EQ(raised(), std::vector<int32_t>{100230});
}

TEST_F(ObjectTree, ResolveParentAndCreate) {
  Tree t;
  ObjectNode* w0 = obj_create_node(&t.root, "W0", 0, 1);
  EXPECT_EQ(obj_resolve_parent("plain", &t.root), &t.root);
  EXPECT_EQ(obj_resolve_parent("W0/x", &t.root), w0);
  EXPECT_EQ(obj_resolve_parent("W0/", &t.root), w0);  // nothing after the '/' is looked up
  ObjectNode* n = obj_create_node(&t.root, "W0/\x83\x5C", 4, 0);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->parent, w0);
  EXPECT_STREQ(n->name, "\x83\x5C");
  EXPECT_EQ(obj_find_path(&t.root, "W0/\x83\x5C", 0), n);
  // No test for an existing sibling: callers look up first.
  ObjectNode* twin = obj_create_node(&t.root, "W0/\x83\x5C", 4, 0);
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(w0->child_count, 2);
  EXPECT_EQ(obj_find_path(&t.root, "W0/\x83\x5C", 0), n);
  EXPECT_TRUE(raised().empty());

  EXPECT_EQ(obj_create_node(&t.root, nullptr, 0, 0), nullptr);
  EXPECT_EQ(raised(), std::vector<int32_t>{900020});
  EXPECT_EQ(quit_requested.load(), 1);
}

TEST_F(ObjectTree, Unlink) {
  const struct {
    const char* remove;
    std::vector<std::string> left;
  } cases[] = {
      {"a", {"b", "c"}},
      {"b", {"a", "c"}},
      {"c", {"a", "b"}},
  };
  for (const auto& c : cases) {
    Tree t;
    obj_create_node(&t.root, "a", 1, 0);
    obj_create_node(&t.root, "b", 2, 0);
    obj_create_node(&t.root, "c", 3, 0);
    ObjectNode* n = obj_find_path(&t.root, c.remove, 0);
    ObjectNode* prev = n->previous_sibling;
    ObjectNode* next = n->next_sibling;
    obj_unlink_node(n);
    EXPECT_EQ(names(&t.root), c.left);
    expect_consistent(&t.root);
    // The node keeps its own fields.
    EXPECT_EQ(n->parent, &t.root);
    EXPECT_EQ(n->previous_sibling, prev);
    EXPECT_EQ(n->next_sibling, next);
    // Taking it out again changes nothing.
    obj_unlink_node(n);
    EXPECT_EQ(names(&t.root), c.left);
    expect_consistent(&t.root);
    obj_free_node(n);
  }
  Tree t;
  ObjectNode* only = obj_create_node(&t.root, "only", 0, 0);
  obj_unlink_node(only);
  EXPECT_EQ(t.root.first_child, nullptr);
  EXPECT_EQ(t.root.last_child, nullptr);
  EXPECT_EQ(t.root.child_count, 0);
  obj_unlink_node(only);
  EXPECT_EQ(t.root.child_count, 0);
  obj_free_node(only);
  obj_unlink_node(nullptr);
}

TEST_F(ObjectTree, NthChild) {
  Tree t;
  for (const char* n : {"a", "b", "c"}) obj_create_node(&t.root, n, 0, 0);
  const struct {
    int64_t n;
    const char* want;
  } cases[] = {{INT64_MIN, "a"}, {-1, "a"}, {0, "a"}, {1, "a"}, {2, "b"}, {3, "c"}, {4, nullptr}, {INT64_MAX, nullptr}};
  for (const auto& c : cases) {
    ObjectNode* got = obj_nth_child(&t.root, c.n);
    if (c.want) {
      ASSERT_NE(got, nullptr) << c.n;
      EXPECT_STREQ(got->name, c.want);
    } else {
      EXPECT_EQ(got, nullptr) << c.n;
    }
  }
  ObjectNode empty{};
  EXPECT_EQ(obj_nth_child(&empty, 1), nullptr);
  EXPECT_EQ(obj_nth_child(nullptr, 1), nullptr);
}

TEST_F(ObjectTree, FoldersStartAsTheTreesGiveThem) {
  EXPECT_STREQ(layer_folder, "W0");
  EXPECT_STREQ(task_folder, "");
  EXPECT_STREQ(sound_folder, "S0");
  EXPECT_STREQ(menu_folder, "M0");
}

}  // namespace
