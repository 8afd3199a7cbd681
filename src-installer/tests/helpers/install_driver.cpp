// Runs the install job into a folder, in a process of its own, for the tests that end an
// installer in the middle of its work:
//
//   install_driver <install folder> <marker file> [unpack|replace]
//
// The driver creates the marker file at the chosen point and stops there until it is ended
// from outside: "unpack" (the default) once the unpack has written a third of the program,
// blocked inside the progress report; "replace" when the unpacked program is about to take
// the old one's place, before anything is renamed. Without being ended it never finishes.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "install_job.hpp"
#include "records.hpp"
#include "system/fs.hpp"

namespace {

[[noreturn]] void mark_and_wait(const std::string& marker, const char* where) {
  (void)vl::fs::write_file(marker, where);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
}

class StopMidUnpack : public vl::EventSink {
 public:
  explicit StopMidUnpack(std::string marker) : marker_(std::move(marker)) {}
  void emit(std::string_view event, const std::string& json) override {
    if (marker_.empty() || event != "setup-progress" ||
        json.find("\"stage\":\"正在写入主程序\"") == std::string::npos)
      return;
    // {"percent":NN,...}: stop once past a third.
    int percent = std::stoi(json.substr(json.find(':') + 1));
    if (percent >= 35) mark_and_wait(marker_, "unpacking");
  }

 private:
  std::string marker_;  // empty: never stops here
};

}  // namespace

int main(int argc, char** argv) {
  const std::string stop = argc == 4 ? argv[3] : "unpack";
  if ((argc != 3 && argc != 4) || (stop != "unpack" && stop != "replace")) {
    std::fprintf(stderr, "usage: install_driver <install folder> <marker file> [unpack|replace]\n");
    return 2;
  }
  const std::string marker = argv[2];
  if (stop == "replace") {
    vl::fs::testing::set_replace_hook([marker](std::string_view, std::string_view) -> vl::Result<void> {
      mark_and_wait(marker, "replacing");
    });
  }
  StopMidUnpack sink(stop == "unpack" ? marker : std::string());
  vl::Result<void> result = vl::run_install(sink, argv[1], false, false);
  std::fprintf(stderr, "install ended: %s\n", result.ok() ? "ok" : result.error().c_str());
  return 1;
}
