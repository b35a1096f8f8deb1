// Running window work on the main thread.
//
// Window and dialog calls belong on the main thread. When the frame ticks run
// on the game-loop thread, their window steps are handed to the main thread
// through this queue and the tick waits until they ran.
#pragma once
#include <functional>

// Marks the calling thread as the main thread (at program entry).
void app_set_main_thread();
bool app_on_main_thread();
// Runs `fn` on the main thread and returns after it ran. Called on the main
// thread it runs at once. The main thread drains the queue in its loop and
// while the exit clean-up waits for the game-loop thread.
void app_run_on_main(const std::function<void()>& fn);
// Runs every queued call; the main thread calls it on each turn of its loops.
void app_drain_main_thread_calls();
