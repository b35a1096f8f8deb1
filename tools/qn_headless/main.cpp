// qn_headless: runs a game folder on the headless backend for a number of
// frames and writes what it showed, said and saved as one JSON document.
// Exit status: 0 when the document was written (however the game ended),
// 1 when an output could not be written, 2 for a wrong command line.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/qn_headless/headless_run.h"

int main(int argc, char** argv) {
  RunOptions options;
  std::string error;
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(qnh_usage(), stdout);
    return 0;
  }
  if (!qnh_parse_command_line(argc, argv, &options, &error)) {
    std::fprintf(stderr, "qn_headless: %s\n%s", error.c_str(), qnh_usage());
    return 2;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(options.game_dir, ec)) {
    std::fprintf(stderr, "qn_headless: %s is not a folder\n", options.game_dir.c_str());
    return 2;
  }
  RunReport report = qnh_run(options, &error);
  std::string json = qnh_report_json(report);
  int status = 0;
  if (!error.empty()) {
    std::fprintf(stderr, "qn_headless: %s\n", error.c_str());
    status = 1;
  }
  if (options.out.empty()) {
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fflush(stdout);
  } else {
    std::ofstream out(options.out, std::ios::binary | std::ios::trunc);
    out << json;
    if (!out.flush()) {
      std::fprintf(stderr, "qn_headless: cannot write %s\n", options.out.c_str());
      status = 1;
    }
  }
  return status;
}
