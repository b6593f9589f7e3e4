// SPDX-License-Identifier: MIT
// The token and line rules of text-file input.
#include "machine/text_scan.h"

#include <cerrno>

namespace demolib::detail {
namespace {

// Reads whole numbers and skips lines in a byte stream, taking each byte through Fill, which
// reloads the caller's TextBuffer when it runs dry. The position stays in that buffer between
// calls, so a scan resumes where the last one stopped. Code 26 is never consumed by the skipping
// loops, so later scans stop at it again.
constexpr uint8_t kEndOfText = 26;
constexpr size_t kMaxToken = 32;

// Makes the byte at buffer.pos available: true when there is one, false at
// the end of the file or when the read failed (error set).
bool Fill(TextBuffer& buffer, ByteSource source, int& error) {
  if (buffer.pos < buffer.end) return true;
  if (buffer.at_end) return false;
  // offset sums the lengths of earlier fills, so it must grow before end is cleared.
  buffer.offset += buffer.end;
  buffer.pos = buffer.end = 0;
  const ssize_t n = source.read(source.context, buffer.bytes.data(), buffer.bytes.size());
  if (n < 0) {
    // Callers tell a failure from the end of the file by a nonzero error, so errno 0 becomes EIO.
    error = errno != 0 ? errno : EIO;
    return false;
  }
  if (n == 0) {
    buffer.at_end = true;
    return false;
  }
  buffer.end = static_cast<size_t>(n);
  return true;
}

ScanResult ReadFailed(int error) {
  ScanResult result;
  result.fault = ScanFault::kReadFailed;
  result.error = error;
  return result;
}

ScanResult BadNumber(std::string token) {
  ScanResult result;
  result.fault = ScanFault::kBadNumber;
  result.token = std::move(token);
  return result;
}

}  // namespace

ScanResult ScanInteger(TextBuffer& buffer, ByteSource source) {
  int error = 0;
  for (;;) {
    if (!Fill(buffer, source, error)) return error ? ReadFailed(error) : ScanResult{};
    const uint8_t b = buffer.bytes[buffer.pos];
    if (b == kEndOfText) return ScanResult{};
    if (b > ' ') break;
    ++buffer.pos;
  }
  std::string token;
  // A longer run is cut at 32 characters; the rest stays in the buffer for the next scan.
  while (token.size() < kMaxToken) {
    if (!Fill(buffer, source, error)) {
      if (error) return ReadFailed(error);
      break;
    }
    const uint8_t b = buffer.bytes[buffer.pos];
    if (b <= ' ') break;
    token += static_cast<char>(b);
    ++buffer.pos;
  }

  size_t i = 0;
  bool negative = false;
  // The skipping loop stopped at a byte above 32, so token has at least one character here.
  if (token[i] == '+' || token[i] == '-') negative = token[i++] == '-';
  const bool hex = i < token.size() && token[i] == '$';
  if (hex) ++i;
  if (i == token.size()) return BadNumber(std::move(token));
  uint64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return BadNumber(std::move(token));
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Checking after each digit bounds magnitude to 32 bits, so the next multiply by 16 cannot
    // overflow 64.
    if (magnitude > 0xFFFFFFFFull) return BadNumber(std::move(token));
  }
  // Decimal numbers must fit a signed 32-bit value; hex digits give the
  // 32-bit pattern, so $FFFFFFFF is -1.
  if (!hex && magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull))
    return BadNumber(std::move(token));
  uint32_t bits = static_cast<uint32_t>(magnitude);
  // Unsigned negation wraps: -2147483648 keeps the pattern 0x80000000, and -$1 gives 0xFFFFFFFF,
  // which is -1.
  if (negative) bits = 0u - bits;
  ScanResult result;
  result.value = static_cast<int32_t>(bits);
  return result;
}

ScanResult SkipLine(TextBuffer& buffer, ByteSource source) {
  int error = 0;
  for (;;) {
    if (!Fill(buffer, source, error)) return error ? ReadFailed(error) : ScanResult{};
    const uint8_t b = buffer.bytes[buffer.pos];
    if (b == kEndOfText) return ScanResult{};
    ++buffer.pos;
    if (b == '\r') break;
  }
  // The line feed may lie in the next fill; a file ending right after the carriage return is no
  // fault.
  if (!Fill(buffer, source, error)) return error ? ReadFailed(error) : ScanResult{};
  if (buffer.bytes[buffer.pos] == '\n') ++buffer.pos;
  return ScanResult{};
}

std::string EscapeToken(const std::string& token) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : token) {
    const auto b = static_cast<uint8_t>(c);
    // Byte 0x1B becomes \x1B, while those four characters in the token become \x5Cx1B, so the two
    // stay distinct.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace demolib::detail
