/*
 * Creates, repoints and frees the script tasks that hang as payloads on nodes of the task tree. A
 * label leads to its script, the script is linked, and the script record's section pointers are
 * then copied into the task, so running code reads the task alone. Ending is split in two: the
 * node is first unlinked and queued, and a later call frees it. The tree has to be built before
 * the SYSTEM task can be started at a label.
 */
#include "script/script_task.h"

#include <cstring>
#include <new>

#include "core/messages.h"
#include "core/object_tree.h"
#include "platform/message_box.h"
#include "script/program_files.h"
#include "script/script_link.h"

ScriptTask* current_task = nullptr;
ObjectNode* current_task_node = nullptr;
int32_t current_command_index = 0;
int32_t task_yield = 0;
uint64_t debug_command_count = 0;
uint8_t debug_corner_flags = 0;
std::atomic<uint8_t> inactive_pause{0};
std::atomic<uint8_t> run_in_background{1};
void (*vm_hook_update_pause)() = nullptr;
bool (*vm_hook_pump_messages)() = nullptr;
bool (*vm_hook_cursor_position)(int32_t* x, int32_t* y) = nullptr;
void (*vm_hook_text_service)(ScriptTask* task) = nullptr;
int (*vm_hook_message_box)(const std::string& caption, const std::string& text, int style) = plat_message_box;

namespace {

constexpr int32_t kMsgNoMemory = 100010;
constexpr int32_t kMsgDepthLimit = 101600;
const char kMainTaskName[] = "SYSTEM";

// Task nodes taken out of the tree and waiting to be freed.
std::vector<ObjectNode*> ended_task_nodes;

// Allocates without exceptions, so running out of memory becomes a message and a null result. A
// slot number outside 0..63 gives null with no message.
template <typename Frame>
Frame* frame_at(std::unique_ptr<Frame>* frames, int k) {
  if (k < 0 || k >= kTaskFrameSlots) return nullptr;
  if (!frames[k]) {
    frames[k].reset(new (std::nothrow) Frame());
    if (!frames[k]) msg_raise_at(kMsgNoMemory, 1);
  }
  return frames[k].get();
}

// The position of positioned messages: the running task's script and the
// line of the command being run.
bool task_script_position(std::string* source_file, int32_t* line) {
  // False leaves both outputs untouched. This is the case outside a task's turn and for a task
  // that has no script yet.
  const ScriptTask* t = current_task;
  if (t == nullptr || t->handler_arrays == nullptr || script_source_names.empty()) return false;
  *source_file = t->script < script_source_names.size() ? script_source_names[t->script] : std::string();
  *line = vm_task_line(t, current_command_index);
  return true;
}

// The constructor of this static object installs the callback during static initialisation, so no
// start-up call is needed.
struct PositionSource {
  PositionSource() { msg_script_position = task_script_position; }
} position_source;

}  // namespace

ScriptTask* obj_attach_task(ObjectNode* node) {
  if (node == nullptr) return nullptr;
  ScriptTask* t = new (std::nothrow) ScriptTask();
  // The frame routines raise their own message, so only a failed record allocation raises one
  // here. Deleting the record also frees the frames already made, and the node's payload is set
  // only on full success.
  if (t == nullptr || !vm_block_frame(t, 0) || !vm_call_frame(t, 0) || !vm_loop_frame(t, 0)) {
    if (t == nullptr) msg_raise_at(kMsgNoMemory, 1);
    delete t;
    return nullptr;
  }
  node->payload = t;
  return t;
}

BlockFrame* vm_new_block_frame(ScriptTask* task, int k) { return frame_at(task->block_frames, k); }
CallFrame* vm_new_call_frame(ScriptTask* task, int k) { return frame_at(task->call_frames, k); }
LoopFrame* vm_new_loop_frame(ScriptTask* task, int k) { return frame_at(task->loop_frames, k); }

int vm_task_set_script(ScriptTask* task, uint16_t n) {
  // Linking comes first because the record is read right after it, and a failure must leave the
  // task on its old script. next_command is not changed here, so the caller sets it for the new
  // script, as vm_task_enter_label does.
  if (vm_link_script(n) != 1) return 0;
  const ScriptRecord* s = script_table[n].get();
  task->handler_arrays = s->handler_arrays;
  task->value_counts = s->value_counts;
  task->argument_counts = s->argument_counts;
  task->argument_records = s->argument_records;
  task->argument_lists = s->argument_lists;
  task->expressions = s->expressions;
  task->expression_size = s->expression_size;
  task->line_numbers = s->line_numbers;
  task->command_count = s->command_count;
  task->script = n;
  return 1;
}

int vm_task_enter_label(ScriptTask* task, int32_t label) {
  // The index is used unchecked, so callers must pass one that lies inside label_table.
  const LabelRecord& l = label_table[static_cast<size_t>(label)];
  if (vm_task_set_script(task, l.script) != 1) return 0;
  task->next_command = l.position;
  return 1;
}

const char* vm_command_name(uint8_t slot) {
  return slot < command_catalogue.size() && command_catalogue[slot].name ? command_catalogue[slot].name : "";
}

int32_t vm_task_line(const ScriptTask* task, int32_t i) {
  if (task == nullptr || task->line_numbers == nullptr || i < 0 || i >= task->command_count) return 0;
  return task->line_numbers[i];
}

void vm_end_task(ObjectNode* node) {
  if (node == nullptr) return;
  auto* t = static_cast<ScriptTask*>(node->payload);
  // A second call for the same task stops here. Queueing the node twice would free it twice.
  if (t != nullptr && t->ended) return;
  obj_unlink_node(node);
  if (t != nullptr) t->ended = 1;
  ended_task_nodes.push_back(node);
}

void vm_free_ended_tasks() {
  std::vector<ObjectNode*> nodes;
  // The queue is emptied before the first node is freed, so no freed pointer stays in it.
  nodes.swap(ended_task_nodes);
  for (ObjectNode* node : nodes) {
    // Ending the running task leaves these globals set until now; they must not outlive the node.
    if (node == current_task_node) {
      current_task_node = nullptr;
      current_task = nullptr;
    }
    vm_free_task_node(node);
  }
}

void vm_free_task_node(ObjectNode* node) {
  if (node == nullptr) return;
  // Each node freed here must carry a ScriptTask or null, since the payload is deleted as that
  // type.
  delete static_cast<ScriptTask*>(node->payload);
  node->payload = nullptr;
  obj_free_node(node);
}

namespace {

void free_subtree(ObjectNode* node) {
  // Children are unlinked one at a time and freed before their parent.
  while (ObjectNode* child = node->first_child) {
    obj_unlink_node(child);
    free_subtree(child);
  }
  vm_free_task_node(node);
}

// A node with a fresh task under `parent` (or a root when it is null).
ObjectNode* new_task_node(ObjectNode* parent, const char* name, int64_t key, uint8_t group) {
  ObjectNode* node = obj_new_node(name, std::strlen(name), key, group);
  if (node == nullptr) return nullptr;
  // The caller gets either a node with a complete task or null, never a node without a task.
  if (obj_attach_task(node) == nullptr) {
    obj_free_node(node);
    return nullptr;
  }
  if (parent) obj_insert_child(parent, node, key);
  return node;
}

}  // namespace

int vm_create_task_tree() {
  vm_free_task_tree();
  task_folder[0] = 0;
  ObjectNode* root = new_task_node(nullptr, "", 0, 0);
  if (root == nullptr) return -1;
  // The root is published before its children are made, so that after a failure below the partial
  // tree can still be freed by vm_free_task_tree.
  task_tree_root = root;
  ObjectNode* system = nullptr;
  if (new_task_node(root, "", 100, 1) == nullptr || (system = new_task_node(root, kMainTaskName, 100, 0)) == nullptr)
    return -1;
  static_cast<ScriptTask*>(system->payload)->main_task = 1;
  return 0;
}

void vm_free_task_tree() {
  // Ended nodes are no longer linked, so the walk down from the root would not reach them.
  vm_free_ended_tasks();
  if (task_tree_root) free_subtree(task_tree_root);
  task_tree_root = nullptr;
  current_task = nullptr;
  current_task_node = nullptr;
}

int vm_start_system_task(int32_t label_index) {
  if (task_tree_root == nullptr) return -1;
  ObjectNode* node = obj_find_path(task_tree_root, kMainTaskName, 0);
  if (node == nullptr || node->payload == nullptr) return -1;
  auto* t = static_cast<ScriptTask*>(node->payload);
  if (label_index < 0 || static_cast<size_t>(label_index) >= label_table.size()) return -1;
  const LabelRecord& l = label_table[static_cast<size_t>(label_index)];
  // A label may lie inside nested blocks or loops. Depth 63 is accepted and uses the last slot,
  // while 64 raises the message, which names the if command when the blocks are too deep and
  // otherwise the loop command.
  if (l.block_depth > kTaskMaxDepth || l.loop_depth > kTaskMaxDepth) {
    // No task can stand deeper than its frames reach.
    const char* opener = vm_command_name(l.block_depth > kTaskMaxDepth ? kCodeIf : kCodeLoop);
    msg_raise_fmt(kMsgDepthLimit, 1, {opener, opener, kTaskFrameSlots});
    return -1;
  }
  if (vm_task_enter_label(t, label_index) != 1) return -1;
  // The depths are set only once the label's script is linked, so a failed start leaves them as
  // they were.
  t->block_depth = l.block_depth;
  t->loop_depth = l.loop_depth;
  return 0;
}
