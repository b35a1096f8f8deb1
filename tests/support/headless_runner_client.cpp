/*
 * Starts the runner as a child process with both output streams sent to files in a fresh temporary
 * folder, waits for it, reads the files, removes the folder and parses the document. Files let the
 * parent simply wait, where a full pipe would block the child. The first failure found is kept in
 * problem.
 */
#include "tests/support/headless_runner_client.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

std::string headless_runner_program() { return QN_HEADLESS_PROGRAM; }

bool headless_write_text(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  // The flush brings out write errors while the result can still report them.
  return static_cast<bool>(f.flush());
}

HeadlessRunResult headless_run(const std::string& game_dir, const std::vector<std::string>& args) {
  HeadlessRunResult r;
  char folder_template[] = "/tmp/quolen-run-XXXXXX";
  const char* folder = mkdtemp(folder_template);
  if (folder == nullptr) {
    r.problem = "no temporary folder";
    return r;
  }
  const std::string out_path = std::string(folder) + "/stdout", err_path = std::string(folder) + "/stderr";

  std::vector<std::string> argv_text = {headless_runner_program(), game_dir};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_text, which must stay unchanged until the spawn.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    r.problem = "cannot start " + argv_text[0];
  } else {
    int wstatus = 0;
    // A signal can interrupt the wait, so it is tried again.
    while (waitpid(pid, &wstatus, 0) < 0) {
    }
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    if (!WIFEXITED(wstatus)) r.problem = "the runner was ended by signal " + std::to_string(WTERMSIG(wstatus));
  }
  r.errors = read_file(err_path);
  r.output = read_file(out_path);
  // The file named by --out replaces the captured standard output; with several, the last one
  // counts.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--out") r.output = read_file(args[i + 1]);
  std::string cleanup = "rm -rf '" + std::string(folder) + "'";
  if (std::system(cleanup.c_str()) != 0) {
  }
  std::string error;
  // Parsing is tried after exit status 0; any other status reports the runner's error text
  // instead.
  if (r.problem.empty() && r.status == 0 && !json_parse(r.output, &r.json, &error))
    r.problem = "the document is not JSON: " + error;
  if (r.problem.empty() && r.status != 0)
    r.problem = "the runner ended with status " + std::to_string(r.status) + ": " + r.errors;
  return r;
}
