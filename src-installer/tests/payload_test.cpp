// The payload: the embedded stream unpacks to exactly the program it was made from, and
// damaged streams fail with the decoder's text; the unpack report texts and percents.

#include <gtest/gtest.h>

#include <vector>

#include "install_job.hpp"
#include "job_test_support.hpp"
#include "payload.hpp"
#include "records.hpp"

namespace vl {
namespace {

using jobs_test::read_bytes;

// Unpacks the whole stream in reads of UNPACK_CHUNK_SIZE; the bytes, or the error text.
Result<std::vector<std::uint8_t>> unpack_all(std::span<const std::uint8_t> stream) {
  PayloadDecoder decoder(stream);
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> chunk(UNPACK_CHUNK_SIZE);
  for (;;) {
    Result<std::size_t> got = decoder.read(chunk);
    if (!got) return Err(got.error());
    if (got.value() == 0) return out;
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got.value()));
  }
}

TEST(Payload, EmbeddedStreamUnpacksToTheProgramItWasMadeFrom) {
  std::vector<std::uint8_t> program = read_bytes(VL_PAYLOAD_UNPACKED_FILE);
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(payload_unpacked_size(), program.size());

  Result<std::vector<std::uint8_t>> unpacked = unpack_all(embedded_payload());
  ASSERT_TRUE(unpacked) << unpacked.error();
  EXPECT_TRUE(unpacked.value() == program);
}

TEST(Payload, DamagedStreamsFailWithInvalidData) {
  const std::vector<std::uint8_t> good = read_bytes(VL_SMALL_PAYLOAD_STREAM_FILE);
  ASSERT_GT(good.size(), 1000u);
  ASSERT_TRUE(unpack_all(good)) << "the small stream itself must unpack";

  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + n); };
  std::vector<std::uint8_t> flipped = good;
  flipped[flipped.size() / 2] ^= 0x5A;
  flipped[flipped.size() / 2 + 1] ^= 0xA5;
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0x00);
  std::vector<std::uint8_t> doubled = good;
  doubled.insert(doubled.end(), good.begin(), good.end());

  struct Case {
    const char* name;
    std::vector<std::uint8_t> stream;
  } cases[] = {
      {"empty", {}},
      {"cut after one byte", cut(1)},
      {"cut in the middle", cut(good.size() / 2)},
      {"last byte missing", cut(good.size() - 1)},
      {"bytes changed in the middle", flipped},
      {"one byte after the end", trailing},
      {"a second stream after the end", doubled},
      {"not Brotli at all", std::vector<std::uint8_t>(4096, 0xFF)},
  };
  for (const Case& c : cases) {
    Result<std::vector<std::uint8_t>> unpacked = unpack_all(c.stream);
    ASSERT_FALSE(unpacked) << c.name;
    EXPECT_EQ(unpacked.error(), "Invalid Data") << c.name;
  }
}

TEST(Payload, ReadsNeverExceedTheBufferAndFillItUntilTheEnd) {
  const std::vector<std::uint8_t> stream = read_bytes(VL_SMALL_PAYLOAD_STREAM_FILE);
  const std::vector<std::uint8_t> program = read_bytes(VL_SMALL_PAYLOAD_FILE);
  PayloadDecoder decoder(stream);
  std::vector<std::uint8_t> chunk(UNPACK_CHUNK_SIZE);
  std::size_t total = 0;
  for (;;) {
    Result<std::size_t> got = decoder.read(chunk);
    ASSERT_TRUE(got);
    if (got.value() == 0) break;
    ASSERT_LE(got.value(), UNPACK_CHUNK_SIZE);
    total += got.value();
    // Every read but the last hands out a full buffer: progress is counted in whole pieces.
    if (total < program.size()) {
      ASSERT_EQ(got.value(), UNPACK_CHUNK_SIZE);
    }
  }
  EXPECT_EQ(total, program.size());
  // After the end, reads keep answering 0.
  Result<std::size_t> again = decoder.read(chunk);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value(), 0u);
}

TEST(UnpackReport, MegabyteTextsHaveOneDigitRoundedToTheNearest) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0.0"},
      {524288, "0.5"},
      {1048576, "1.0"},
      {37913600, "36.2"},       // 36.1572265625
      {52428, "0.0"},           // 0.04999...
      {52429, "0.1"},           // 0.0500002
      {262144, "0.2"},          // exactly 0.25: the even digit
      {786432, "0.8"},          // exactly 0.75: the even digit
      {1048575, "1.0"},
      {10 * 1048576 - 1, "10.0"},
      {1073741824, "1024.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_mb(c.bytes), c.text) << c.bytes;
}

TEST(UnpackReport, PercentRunsFrom12To82AndRoundsHalvesUp) {
  const std::uint64_t total = 37913600;
  struct Case {
    std::uint64_t written;
    int percent;
  } cases[] = {
      {0, 12},
      {524288, 13},              // 0.968 -> 1
      {total / 2, 47},           // 35 exactly
      {total, 82},
      {total * 2, 82},           // a longer stream stays at 82
      {270811, 12},              // 70 * w / total = 0.49999...
      {270812, 13},              // 0.500001 -> 1
  };
  for (const Case& c : cases) EXPECT_EQ(unpack_percent(c.written, total), c.percent) << c.written;

  // A half exactly: total 140 bytes, 1 byte written -> 70/140 = 0.5 -> 13.
  EXPECT_EQ(unpack_percent(1, 140), 13);
  EXPECT_EQ(unpack_percent(3, 140), 14);  // 1.5 -> 2
}

}  // namespace
}  // namespace vl
