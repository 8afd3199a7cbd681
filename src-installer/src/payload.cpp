/*
 * Exposes the compressed stream linked into the executable as a span, and unpacks it through a
 * PayloadDecoder that owns one Brotli decoder instance. Each read feeds the decoder from rest_,
 * which shrinks by whatever was consumed, until the caller's buffer is full or the stream ends.
 * Once the decoder reports success, finished_ makes later reads return 0, or fail if bytes remain
 * after the end.
 */
#include "payload.hpp"

#include <algorithm>

#include "payload_constants.hpp"
#include "records.hpp"

extern "C" {
extern const std::uint8_t vl_payload_stream[];
extern const std::uint64_t vl_payload_stream_size;
}

namespace vl {

namespace {

// Running out of memory is told as such; every fault of the stream itself is "Invalid Data".
std::string decoder_error_text(BrotliDecoderErrorCode code) {
  if (code <= BROTLI_DECODER_ERROR_ALLOC_CONTEXT_MODES &&
      code >= BROTLI_DECODER_ERROR_ALLOC_BLOCK_TYPE_TREES)
    return "out of memory";
  return std::string(INVALID_DATA_ERROR);
}

}  // namespace

std::uint64_t payload_unpacked_size() { return EMBEDDED_PAYLOAD_UNPACKED_SIZE; }

std::span<const std::uint8_t> embedded_payload() {
  return {vl_payload_stream, static_cast<std::size_t>(vl_payload_stream_size)};
}

PayloadDecoder::PayloadDecoder(std::span<const std::uint8_t> stream)
    : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)), rest_(stream) {}

PayloadDecoder::~PayloadDecoder() {
  if (state_) BrotliDecoderDestroyInstance(state_);
}

Result<std::size_t> PayloadDecoder::read(std::span<std::uint8_t> out) {
  // A null state means the constructor could not allocate the decoder instance, so every read
  // fails.
  if (!state_) return Err("out of memory");
  if (finished_) {
    if (!rest_.empty()) return Err(std::string(INVALID_DATA_ERROR));
    return std::size_t{0};
  }
  std::size_t available_out = out.size();
  std::uint8_t* next_out = out.data();
  for (;;) {
    // Input is capped per call, so the loop feeds at most 64 KiB at a time while the decoder still
    // has room for output.
    std::size_t available_in = std::min(rest_.size(), UNPACK_CHUNK_SIZE);
    const std::uint8_t* next_in = rest_.data();
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state_, &available_in, &next_in, &available_out, &next_out, nullptr);
    // Moves rest_ past the bytes the decoder consumed, measured by how far next_in advanced.
    rest_ = rest_.subspan(static_cast<std::size_t>(next_in - rest_.data()));
    const std::size_t produced = out.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        finished_ = true;
        if (produced > 0) return produced;  // trailing bytes are reported on the next read
        if (!rest_.empty()) return Err(std::string(INVALID_DATA_ERROR));
        return std::size_t{0};
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        return produced;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (rest_.empty()) {
          // Cut off: hand out what was unpacked; the next read reports the cut.
          if (produced > 0) return produced;
          return Err(std::string(INVALID_DATA_ERROR));
        }
        // The buffer is full while input remains, so return now; the next read resumes from rest_.
        if (available_out == 0) return produced;
        continue;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return Err(decoder_error_text(BrotliDecoderGetErrorCode(state_)));
    }
  }
}

}  // namespace vl
