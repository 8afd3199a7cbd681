// The payload decoder on any stream: it ends with a clear error or with the whole stream
// unpacked, hands out exactly what a one-shot decode of the same bytes gives, never writes
// past the piece it is given, and never loops without progress. The install job's unpack
// writes exactly the decoded bytes to its file, or fails with the decoder's text.

#include <brotli/decode.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_support.hpp"
#include "install_job.hpp"
#include "payload.hpp"

namespace {

// Beyond this much output a stream is not followed further (it would only cost time).
constexpr std::size_t kOutputLimit = 4 << 20;

struct Reference {
  enum class End { Complete, Damaged, TooLarge } end;
  std::vector<std::uint8_t> bytes;
};

// The library's own streaming call over the whole input at once.
Reference reference_decode(const std::uint8_t* data, std::size_t size) {
  Reference ref{Reference::End::Damaged, {}};
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  FUZZ_CHECK(state != nullptr);
  std::size_t available_in = size;
  const std::uint8_t* next_in = data;
  std::vector<std::uint8_t> piece(1 << 16);
  for (;;) {
    std::size_t available_out = piece.size();
    std::uint8_t* next_out = piece.data();
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(
        state, &available_in, &next_in, &available_out, &next_out, nullptr);
    ref.bytes.insert(ref.bytes.end(), piece.data(), next_out);
    if (ref.bytes.size() > kOutputLimit) {
      ref.end = Reference::End::TooLarge;
      break;
    }
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream make it damaged, as the installer counts it.
      ref.end = available_in == 0 ? Reference::End::Complete : Reference::End::Damaged;
      break;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    break;  // an error, or input cut off
  }
  BrotliDecoderDestroyInstance(state);
  return ref;
}

class NullSink final : public vl::EventSink {
 public:
  void emit(std::string_view, const std::string&) override {}
};

std::string scratch;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch = fuzz::scratch_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the size of the pieces asked for, 1 to 65,536 bytes.
  const std::size_t piece = (std::size_t{data[0]} << 8 | data[1]) + 1;
  data += 2;
  size -= 2;
  const Reference ref = reference_decode(data, size);

  vl::PayloadDecoder decoder(std::span<const std::uint8_t>(data, size));
  constexpr std::uint8_t kCanary = 0xA5;
  std::vector<std::uint8_t> buffer(piece + 64, kCanary);
  std::vector<std::uint8_t> out;
  bool failed = false;
  // Each read either hands out bytes or ends: so many reads are more than enough.
  const std::size_t max_reads = kOutputLimit / piece + 4;
  std::size_t reads = 0;
  for (;; ++reads) {
    FUZZ_CHECK(reads <= max_reads);
    std::fill(buffer.begin(), buffer.end(), kCanary);
    auto got = decoder.read(std::span(buffer.data(), piece));
    // Nothing is written past the piece handed to the decoder.
    FUZZ_CHECK(std::all_of(buffer.begin() + piece, buffer.end(),
                           [](std::uint8_t b) { return b == kCanary; }));
    if (!got) {
      FUZZ_CHECK(got.error() == vl::INVALID_DATA_ERROR || got.error() == "out of memory");
      failed = true;
      break;
    }
    FUZZ_CHECK(got.value() <= piece);
    if (got.value() == 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + got.value());
    if (out.size() > kOutputLimit) break;
  }

  if (ref.end == Reference::End::TooLarge) {
    // Both agree on the bytes as far as they went.
    const std::size_t common = std::min(out.size(), ref.bytes.size());
    FUZZ_CHECK(std::equal(out.begin(), out.begin() + common, ref.bytes.begin()));
    return 0;
  }
  // What was handed out is what the stream holds, as far as it holds anything.
  FUZZ_CHECK(out.size() <= ref.bytes.size());
  FUZZ_CHECK(std::equal(out.begin(), out.end(), ref.bytes.begin()));
  if (ref.end == Reference::End::Complete) {
    FUZZ_CHECK(!failed);
    FUZZ_CHECK(out.size() == ref.bytes.size());
    // A finished decoder stays finished.
    auto again = decoder.read(std::span(buffer.data(), piece));
    FUZZ_CHECK(again && again.value() == 0);
  } else {
    FUZZ_CHECK(failed);
  }

  // The job's unpack: exactly the decoded bytes in the file, or the decoder's error.
  if (ref.bytes.size() <= (64 << 10)) {
    NullSink sink;
    const std::string file = scratch + "/vorlane.exe.tmp";
    auto unpacked = vl::unpack_program(sink, std::span<const std::uint8_t>(data, size), file);
    if (ref.end == Reference::End::Complete) {
      FUZZ_CHECK(unpacked.ok());
      std::ifstream in(file, std::ios::binary);
      std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
      FUZZ_CHECK(written == ref.bytes);
    } else {
      FUZZ_CHECK(!unpacked.ok());
      FUZZ_CHECK(unpacked.error() == std::string(vl::MSG_UNPACK) + std::string(vl::INVALID_DATA_ERROR));
    }
  }
  return 0;
}
