// The install job's unpack of the embedded payload into a file, timed:
//
//   unpack_bench <output file>
//
// Prints the elapsed seconds, the bytes written and the peak resident size of the process.
// benchmarks/unpack_bench.sh runs it side by side with `brotli -d` of the same stream.

#include <chrono>
#include <cstdio>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "install_job.hpp"
#include "payload.hpp"
#include "records.hpp"
#include "system/fs.hpp"

namespace {
class NullSink : public vl::EventSink {
 public:
  void emit(std::string_view, const std::string&) override { ++events; }
  int events = 0;
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: unpack_bench <output file>\n");
    return 2;
  }
  NullSink sink;
  auto start = std::chrono::steady_clock::now();
  vl::Result<void> done = vl::unpack_program(sink, vl::embedded_payload(), argv[1]);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!done) {
    std::fprintf(stderr, "unpack failed: %s\n", done.error().c_str());
    return 1;
  }
  long peak_kib = 0;
#ifndef _WIN32
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  peak_kib = usage.ru_maxrss;
#endif
  std::printf("seconds=%.4f bytes=%llu stream=%zu events=%d peak_kib=%ld\n", seconds,
              static_cast<unsigned long long>(vl::payload_unpacked_size()),
              vl::embedded_payload().size(), sink.events, peak_kib);
  return 0;
}
