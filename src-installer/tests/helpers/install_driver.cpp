// Runs the install job into a folder, in a process of its own, for the test that ends an
// installer in the middle of the unpack:
//
//   install_driver <install folder> <marker file>
//
// Once the unpack has written a third of the program the driver creates the marker file
// and stops there, blocked inside the progress report, until it is ended from outside.
// Without being ended it never finishes.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "install_job.hpp"
#include "records.hpp"
#include "system/fs.hpp"

namespace {

class StopMidway : public vl::EventSink {
 public:
  explicit StopMidway(std::string marker) : marker_(std::move(marker)) {}
  void emit(std::string_view event, const std::string& json) override {
    if (event != "setup-progress" || json.find("\"stage\":\"正在写入主程序\"") == std::string::npos)
      return;
    // {"percent":NN,...}: stop once past a third.
    int percent = std::stoi(json.substr(json.find(':') + 1));
    if (percent < 35) return;
    (void)vl::fs::write_file(marker_, "unpacking");
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
  }

 private:
  std::string marker_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: install_driver <install folder> <marker file>\n");
    return 2;
  }
  StopMidway sink(argv[2]);
  vl::Result<void> result = vl::run_install(sink, argv[1], false, false);
  std::fprintf(stderr, "install ended: %s\n", result.ok() ? "ok" : result.error().c_str());
  return 1;
}
