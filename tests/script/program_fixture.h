// Shared set-up of the compiled-program tests: a temporary game folder, the
// resource store, the compiled program and the engine configuration put back
// to a fresh process's state, the script-body key built, and helpers that
// hand a written game over to the engine.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/memory_file_cache.h"
#include "core/messages.h"
#include "core/pack_archive.h"
#include "core/resource_lookup.h"
#include "platform/host_fs.h"
#include "script/engine_config.h"
#include "script/expression_eval.h"
#include "script/program_files.h"
#include "script/script_link.h"
#include "script/variables.h"
#include "tests/core/resource_test_env.h"
#include "tests/support/pack_writer.h"
#include "tests/support/program_writer.h"

class ProgramTest : public ::testing::Test {
 protected:
  std::string root;

  void SetUp() override {
    char tmpl[] = "/tmp/quolen-program-XXXXXX";
    root = mkdtemp(tmpl);
    root += '/';
    plat_fs_set_base_folder(root);
    res_game_folder = root;
    reset_all();
  }
  void TearDown() override {
    reset_all();
    plat_fs_set_base_folder("");
    res_game_folder.clear();
    std::string cmd = "rm -rf '" + root + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << root;
  }

  static void reset_all() {
    reset_resource_store();
    msg_debug_mode = nullptr;
    std::fill(std::begin(command_handler_bindings), std::end(command_handler_bindings), nullptr);
    qbn_reset_program();
    qbn_start_system_task = nullptr;
    config_reset();
    config_desktop_size = nullptr;
    expr_install_opcodes(true);
    vm_build_script_key();
  }

  // Numbers of the messages raised since the last reset, in order.
  static std::vector<int32_t> messages() {
    std::vector<int32_t> numbers;
    for (const MsgRecord& r : msg_raised_log()) numbers.push_back(r.number);
    return numbers;
  }

  // Puts one file into the hand-over list (replacing one of that name).
  static void hand_over_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    for (CompilerHandoverEntry& e : handover_list)
      if (e.name == name) {
        e.data = bytes;
        e.size = static_cast<uint32_t>(bytes.size());
        return;
      }
    handover_list.push_back({name, static_cast<uint32_t>(bytes.size()), bytes});
    handover_count = static_cast<int32_t>(handover_list.size());
  }
  static void drop_handed_over(const std::string& name) {
    std::erase_if(handover_list, [&](const CompilerHandoverEntry& e) { return e.name == name; });
    handover_count = static_cast<int32_t>(handover_list.size());
  }
};
