#pragma once
// The payload: the main program, carried as one Brotli stream in the set-up program's own
// read-only data, and the decoder that unpacks it piece by piece.

#include <brotli/decode.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace vl {

// Bytes asked of the decoder per read, and the most input it is given per call.
inline constexpr std::size_t UNPACK_CHUNK_SIZE = 65536;

// The decoder's text for a damaged or cut-off stream, or for bytes after its end.
inline constexpr std::string_view INVALID_DATA_ERROR = "Invalid Data";

// The embedded stream, in place.
std::span<const std::uint8_t> embedded_payload();

// Unpacks a Brotli stream held in memory, without copying it.
class PayloadDecoder {
 public:
  explicit PayloadDecoder(std::span<const std::uint8_t> stream);
  ~PayloadDecoder();
  PayloadDecoder(const PayloadDecoder&) = delete;
  PayloadDecoder& operator=(const PayloadDecoder&) = delete;

  // Fills `out` as far as the stream goes and returns the count of bytes; 0 once the stream
  // is complete. A damaged or cut-off stream, and bytes after its end, fail with
  // INVALID_DATA_ERROR.
  Result<std::size_t> read(std::span<std::uint8_t> out);

 private:
  BrotliDecoderState* state_ = nullptr;
  std::span<const std::uint8_t> rest_;
  bool finished_ = false;
};

}  // namespace vl
