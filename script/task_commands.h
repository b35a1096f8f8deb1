// Task commands: start, change, end and query named script tasks, and query
// the script list.
//
// Task names are object paths in the task tree, normalised against
// `task_folder`; tasks are leaf nodes. Without a name a command means the
// task that runs it.
#pragma once

int cmd_script_query();  // slot 81
int cmd_task_start();    // slot 82
int cmd_task_end();      // slot 83
int cmd_task_query();    // slot 84
