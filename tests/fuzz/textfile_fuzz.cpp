// SPDX-License-Identifier: MIT
// Fuzz target: the text-file token and line rules, checked value by value,
// fault by fault and position by position against a model written directly
// from the rules over the whole input, with the bytes delivered in short
// pieces and an optional read failure at any offset.
//
// Input: one byte N (ops, at most 64), N op bytes (even: read a number,
// odd: skip a line), one byte seeding the piece sizes, two bytes choosing
// the offset of a read failure (little-endian; past the end: none), then
// the file's bytes.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/text_scan.h"

namespace {

using demolib::TextBuffer;
using demolib::detail::ByteSource;
using demolib::detail::ScanFault;
using demolib::detail::ScanResult;

[[noreturn]] void Mismatch(const char* what) {
  std::fprintf(stderr, "mismatch: %s\n", what);
  std::abort();
}

void Expect(bool ok, const char* what) {
  if (!ok) Mismatch(what);
}

// Delivers the file in pieces of 1 to 17 bytes, and fails with EIO once
// everything before the failure offset has been delivered.
struct PieceSource {
  const std::string* bytes;
  size_t delivered = 0;
  size_t fail_at;  // >= size: never
  uint32_t state;

  static ssize_t Read(void* self, uint8_t* into, size_t size) {
    auto* s = static_cast<PieceSource*>(self);
    const size_t limit = std::min(s->fail_at, s->bytes->size());
    if (s->delivered == limit) {
      if (s->fail_at < s->bytes->size()) {
        errno = EIO;
        return -1;
      }
      return 0;
    }
    s->state = s->state * 1103515245u + 12345u;
    size_t n = 1 + (s->state >> 16) % 17;
    n = std::min({n, size, limit - s->delivered});
    std::memcpy(into, s->bytes->data() + s->delivered, n);
    s->delivered += n;
    return static_cast<ssize_t>(n);
  }
};

// The rules, over the whole file. Every byte looked at is "seen"; seeing
// the failure offset is the read failure.
struct Model {
  const std::string& s;
  size_t fail_at;
  size_t pos = 0;

  enum class Peek { kByte, kEnd, kFailed };
  Peek See(size_t p) const {
    if (p == fail_at && p < s.size()) return Peek::kFailed;
    return p < s.size() ? Peek::kByte : Peek::kEnd;
  }
  uint8_t At(size_t p) const { return static_cast<uint8_t>(s[p]); }

  static bool IsDigits(const std::string& t, size_t from, bool hex) {
    if (from >= t.size()) return false;
    for (size_t i = from; i < t.size(); ++i)
      if (!(hex ? std::isxdigit(static_cast<unsigned char>(t[i]))
                : std::isdigit(static_cast<unsigned char>(t[i]))))
        return false;
    return true;
  }

  // The value of a token, or false when it is no whole number of 32 bits.
  static bool Value(const std::string& t, int32_t& value) {
    const size_t sign = t[0] == '+' || t[0] == '-' ? 1 : 0;
    const bool negative = t[0] == '-';
    if (sign < t.size() && t[sign] == '$') {
      if (!IsDigits(t, sign + 1, true)) return false;
      errno = 0;
      const unsigned long long v = std::strtoull(t.c_str() + sign + 1, nullptr, 16);
      if (errno == ERANGE || v > 0xFFFFFFFFull) return false;
      const uint32_t bits = static_cast<uint32_t>(v);
      value = static_cast<int32_t>(negative ? 0u - bits : bits);
      return true;
    }
    if (!IsDigits(t, sign, false)) return false;
    errno = 0;
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
  }

  ScanResult ReadInteger() {
    ScanResult r;
    for (;; ++pos) {
      const Peek peek = See(pos);
      if (peek == Peek::kFailed) return Failed();
      if (peek == Peek::kEnd || At(pos) == 26) return r;
      if (At(pos) > 32) break;
    }
    const size_t start = pos;
    while (pos - start < 32) {
      const Peek peek = See(pos);
      if (peek == Peek::kFailed) return Failed();
      if (peek == Peek::kEnd || At(pos) <= 32) break;
      ++pos;
    }
    const std::string token = s.substr(start, pos - start);
    if (!Value(token, r.value)) {
      r.fault = ScanFault::kBadNumber;
      r.token = token;
      r.value = 0;
    }
    return r;
  }

  ScanResult NextLine() {
    for (;;) {
      const Peek peek = See(pos);
      if (peek == Peek::kFailed) return Failed();
      if (peek == Peek::kEnd || At(pos) == 26) return {};
      if (At(pos++) == 13) break;
    }
    const Peek peek = See(pos);
    if (peek == Peek::kFailed) return Failed();
    if (peek == Peek::kByte && At(pos) == 10) ++pos;
    return {};
  }

  static ScanResult Failed() {
    ScanResult r;
    r.fault = ScanFault::kReadFailed;
    r.error = EIO;
    return r;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t ops = std::min<size_t>(data[0], 64);
  if (size < 1 + ops + 3) return 0;
  const uint8_t* op = data + 1;
  const uint8_t seed = data[1 + ops];
  const size_t fail = data[2 + ops] | size_t{data[3 + ops]} << 8;
  const std::string file(reinterpret_cast<const char*>(data + 4 + ops), size - 4 - ops);

  PieceSource source{&file, 0, fail, seed};
  const ByteSource from{&PieceSource::Read, &source};
  TextBuffer buffer;
  Model model{file, fail};
  for (size_t i = 0; i < ops; ++i) {
    const bool read = op[i] % 2 == 0;
    const ScanResult got =
        read ? demolib::detail::ScanInteger(buffer, from) : demolib::detail::SkipLine(buffer, from);
    const ScanResult want = read ? model.ReadInteger() : model.NextLine();
    Expect(got.fault == want.fault, "fault");
    if (want.fault == ScanFault::kReadFailed) {
      Expect(got.error == EIO, "error");
      return 0;  // the run stops here
    }
    if (want.fault == ScanFault::kBadNumber) {
      Expect(got.token == want.token, "token");
      return 0;
    }
    Expect(got.value == want.value, "value");
    Expect(buffer.Position() == model.pos, "position");
  }
  // What is shown of a token is printable ASCII only.
  for (const char c : demolib::detail::EscapeToken(file))
    Expect(c >= 0x20 && c < 0x7F, "escaped token");
  return 0;
}
