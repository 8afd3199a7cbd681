// White space, UTF conversion and error texts.

#include <gtest/gtest.h>

#include <regex>

#include "system/error_text.hpp"
#include "system/utf.hpp"
#include "white_space.hpp"

namespace vl {
namespace {

// Trimming follows the Unicode White_Space property and only on well-formed UTF-8. ASCII blanks,
// NEL, NBSP, the U+2000 range, the line and paragraph separators and the ideographic space are
// removed. Zero-width space, BOM, U+180E and NUL stay, and a byte sequence that is not valid UTF-8
// stops the trim at that end.
TEST(WhiteSpace, TrimsTheUnicodeWhiteSpacePropertyAtBothEnds) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {" \t\n\v\f\r a b \r\n", "a b"},
      {"\u0085x\u00A0", "x"},
      {"\u1680\u2000\u2005\u200Ax\u2028\u2029\u202F\u205F\u3000", "x"},
      {"\u3000C:\\Users\\张三\u3000", "C:\\Users\\张三"},
      // Not White_Space: zero width space, BOM, U+180E, NUL.
      {"\u200Bx\u200B", "\u200Bx\u200B"},
      {"\uFEFFx\uFEFF", "\uFEFFx\uFEFF"},
      {"\u180Ex", "\u180Ex"},
      {std::string("\0x\0", 3), std::string("\0x\0", 3)},
      // Inner white space stays.
      {" a\u3000b ", "a\u3000b"},
      // Ill-formed bytes (an overlong blank, a lone continuation byte) are not trimmed.
      {"\xC0\xA0x", "\xC0\xA0x"},
      {"x\x80", "x\x80"},
      {" \xE3\x80", "\xE3\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << "input: " << c.in;
}

// Quotes are stripped repeatedly from each end, not one pair only, and inner quotes stay. For
// example, three leading and two trailing quotes go from the first input, giving a"b, while blanks
// inside the quotes are kept.
TEST(WhiteSpace, TrimsEveryDoubleQuoteAtBothEndsOnly) {
  EXPECT_EQ(trim_double_quotes("\"\"\"a\"b\"\""), "a\"b");
  EXPECT_EQ(trim_double_quotes("\"\"\""), "");
  EXPECT_EQ(trim_double_quotes("\" a \""), " a ");
}

// U+1F600 converts to the surrogate pair D83D DE00. An unpaired high or low surrogate, including a
// reversed pair, becomes U+FFFD in the lossy form, while the strict form fails with one fixed
// message.
TEST(Utf, RoundTripsAndReplacesUnpairedSurrogates) {
  const std::string text = "Vorlane 安装程序 \U0001F600 é";
  EXPECT_EQ(utf16_to_utf8_lossy(utf8_to_utf16(text)), text);
  EXPECT_EQ(utf8_to_utf16("\U0001F600"), std::u16string({0xD83D, 0xDE00}));

  struct Case {
    std::u16string in;
    std::string lossy;
  };
  const Case cases[] = {
      {std::u16string({u'a', 0xD800, u'b'}), "a\uFFFDb"},
      {std::u16string({0xDC00, u'x'}), "\uFFFDx"},
      {std::u16string({u'x', 0xD83D}), "x\uFFFD"},
      {std::u16string({0xDE00, 0xD83D}), "\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_to_utf8_lossy(c.in), c.lossy);
    auto strict = utf16_to_utf8_strict(c.in);
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(strict.error(), "invalid utf-16: lone surrogate found");
  }
  auto ok = utf16_to_utf8_strict(utf8_to_utf16(text));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), text);
}

// Each bad input must be rejected, and the lossy repair must both insert U+FFFD and produce valid
// UTF-8.
TEST(Utf, RejectsIllFormedUtf8) {
  const std::string bad[] = {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8",
                             "a\x80"};
  for (const auto& b : bad) {
    EXPECT_FALSE(is_valid_utf8(b)) << b;
    EXPECT_NE(utf8_lossy(b).find("\uFFFD"), std::string::npos) << b;
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(b)));
  }
  EXPECT_TRUE(is_valid_utf8("plain 张三 \U0001F600"));
  // The literal is split so that b is not read as part of the \xFF hex escape. Conversion to
  // UTF-16 repairs the bad byte rather than failing.
  EXPECT_EQ(utf8_to_utf16("a\xFF" "b"), u"a\uFFFDb");
}

// For codes 2 and 5 the text is the system message, trimmed and non-empty, followed by " (os error
// N)". Only the shape is checked, except off Windows, where the full text for code 2 is pinned.
TEST(ErrorText, OsErrorIsTheTrimmedSystemMessageAndTheCode) {
  for (std::uint32_t code : {2u, 5u}) {
    const std::string text = os_error_text(code);
    const std::string tail = " (os error " + std::to_string(code) + ")";
    ASSERT_GT(text.size(), tail.size()) << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const std::string message = text.substr(0, text.size() - tail.size());
    EXPECT_EQ(trim_white_space(message), message) << "untrimmed: [" << message << "]";
    EXPECT_FALSE(message.empty());
  }
#ifndef _WIN32
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
#endif
}

// The code is written as 0x and eight upper-case hex digits, zero-padded, so 1 becomes 0x00000001,
// after the description and a blank.
TEST(ErrorText, ComErrorIsTheDescriptionAndEightUpperCaseHexDigits) {
  EXPECT_EQ(com_error_text(static_cast<std::int32_t>(0x800704C7), "操作已取消"),
            "操作已取消 (0x800704C7)");
  EXPECT_EQ(com_error_text(0x1, "x"), "x (0x00000001)");
  const std::string plain = com_error_text(static_cast<std::int32_t>(0x80004005));
  // Either form is accepted, since the code may or may not have a system message on the platform.
  // When it has one, the message must not end in a blank before the code.
  EXPECT_TRUE(std::regex_match(plain, std::regex("(.*[^ ] \\(0x80004005\\)|0x80004005)"))) << plain;
  // A code with no system message at all: the HRESULT alone.
  EXPECT_EQ(com_error_text(static_cast<std::int32_t>(0xA0EEDEAD)), "0xA0EEDEAD");
}

}  // namespace
}  // namespace vl
