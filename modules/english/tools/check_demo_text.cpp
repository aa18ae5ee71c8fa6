#include "modules/english/tools/check_demo_text.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace check_demo {
namespace {

// Unicode of Windows-1252 0x80-0x9F (0 where the code page has no character).
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
// A character the code page lacks: no letter, so the word around it is cut there.
constexpr char kNotInCodePage = 0x1A;
constexpr uint32_t kReplacement = 0xFFFD;

// Byte-order marks: a UTF-8 one is skipped, a UTF-16 one says how the rest is read.
constexpr uint8_t kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
constexpr uint8_t kUtf16LeBom[] = {0xFF, 0xFE};
constexpr uint8_t kUtf16BeBom[] = {0xFE, 0xFF};

constexpr size_t kBlock = 1 << 16;

char ToCp1252(uint32_t u) {
  if (u < 0x80 || (u >= 0xA0 && u < 0x100)) return char(u);
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] == u && u != 0) return char(0x80 + k);
  return kNotInCodePage;
}

uint32_t FromCp1252(uint8_t c) {
  const uint32_t u = c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c;
  return u != 0 ? u : kReplacement;
}

std::string Hex(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

const char* EncodingName(Encoding e) { return e == Encoding::kUtf16Be ? "UTF-16BE" : "UTF-16LE"; }

// Decodes the bytes of one encoding into characters, a block at a time (a character may lie
// across two blocks). Line ends are left as they are.
class Decoder {
 public:
  Decoder(Encoding encoding, uint64_t offset) : encoding_(encoding), offset_(offset) {}

  // Calls emit(character) for each character the bytes complete. False at the first fault of
  // the encoding; nothing is emitted from there on.
  template <typename Emit>
  bool Feed(const uint8_t* bytes, size_t n, Emit&& emit) {
    for (size_t k = 0; k < n; ++k, ++offset_) {
      const uint8_t b = bytes[k];
      switch (encoding_) {
        case Encoding::kCp1252: emit(FromCp1252(b)); break;
        case Encoding::kUtf8:
          if (!Utf8(b, emit)) return false;
          break;
        case Encoding::kUtf16Le:
        case Encoding::kUtf16Be:
          if (!Utf16(b, emit)) return false;
          break;
      }
    }
    return true;
  }
  // The end of the bytes: false when a character was left unfinished.
  bool End() {
    if (need_ != 0) return Fault("", lead_, leadAt_);
    if (highAt_ >= 0) return Fault("a high surrogate without its low one", 0, uint64_t(highAt_));
    if (haveByte_) return Fault("an odd last byte", 0, byteAt_);
    return true;
  }

  // The fault: what is wrong (UTF-16), its byte offset and first byte (UTF-8).
  const std::string& fault() const { return fault_; }
  uint64_t faultAt() const { return faultAt_; }
  uint8_t faultByte() const { return faultByte_; }

 private:
  bool Fault(const char* what, uint8_t byte, uint64_t at) {
    fault_ = what;
    faultByte_ = byte;
    faultAt_ = at;
    return false;
  }

  template <typename Emit>
  bool Utf8(uint8_t b, Emit& emit) {
    if (need_ == 0) {
      if (b < 0x80) {
        emit(uint32_t(b));
        return true;
      }
      if ((b & 0xE0) == 0xC0) {
        u_ = b & 0x1F, need_ = 2;
      } else if ((b & 0xF0) == 0xE0) {
        u_ = b & 0x0F, need_ = 3;
      } else if ((b & 0xF8) == 0xF0) {
        u_ = b & 0x07, need_ = 4;
      } else {
        return Fault("", b, offset_);
      }
      lead_ = b;
      leadAt_ = offset_;
      have_ = 1;
      return true;
    }
    if ((b & 0xC0) != 0x80) return Fault("", lead_, leadAt_);
    u_ = u_ << 6 | (b & 0x3F);
    if (++have_ < need_) return true;
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (u_ < kLeast[need_] || u_ > 0x10FFFF || (u_ >= 0xD800 && u_ <= 0xDFFF))
      return Fault("", lead_, leadAt_);
    need_ = 0;
    emit(u_);
    return true;
  }

  template <typename Emit>
  bool Utf16(uint8_t b, Emit& emit) {
    if (!haveByte_) {
      byte_ = b;
      byteAt_ = offset_;
      haveByte_ = true;
      return true;
    }
    haveByte_ = false;
    const uint32_t unit =
        encoding_ == Encoding::kUtf16Be ? uint32_t(byte_) << 8 | b : uint32_t(b) << 8 | byte_;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (highAt_ >= 0) {
      if (!low) return Fault("a high surrogate without its low one", 0, uint64_t(highAt_));
      emit(0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
      highAt_ = -1;
      return true;
    }
    if (low) return Fault("a low surrogate without its high one", 0, byteAt_);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
      highAt_ = int64_t(byteAt_);
      return true;
    }
    emit(unit);
    return true;
  }

  Encoding encoding_;
  uint64_t offset_;  // of the next byte in the input
  // UTF-8: the character begun, its bytes needed and had, its first byte and where that is.
  uint32_t u_ = 0;
  int need_ = 0, have_ = 0;
  uint8_t lead_ = 0;
  uint64_t leadAt_ = 0;
  // UTF-16: the first byte of a unit and where it is; a high surrogate and where it is.
  uint8_t byte_ = 0;
  bool haveByte_ = false;
  uint64_t byteAt_ = 0;
  uint32_t high_ = 0;
  int64_t highAt_ = -1;

  std::string fault_;
  uint64_t faultAt_ = 0;
  uint8_t faultByte_ = 0;
};

// Line ends as the module reads them: CR LF, LF and CR alone each one '\n'.
class LineEnds {
 public:
  // False when the character is the LF of a CR LF, which is no character of its own.
  bool Fold(uint32_t* u) {
    if (*u == '\n' && afterCr_) {
      afterCr_ = false;
      return false;
    }
    afterCr_ = *u == '\r';
    if (afterCr_) *u = '\n';
    return true;
  }

 private:
  bool afterCr_ = false;
};

// A blank line holds nothing but these; it ends a paragraph.
bool Blank(uint32_t u) { return u == ' ' || u == '\t'; }

// Where the next character of a text stands, and the first of its lines or paragraphs longer
// than kLongest, counted as the characters come, without keeping them.
class Extent {
 public:
  void Add(uint32_t u) {
    if (!ends_.Fold(&u)) return;
    if (u == '\n') {
      if (content_) {
        paragraph_ = open_ ? paragraph_ + 1 + column_ : column_;
        if (!open_) paragraphLine_ = line_;
        open_ = true;
      } else {
        open_ = false;
      }
      ++line_;
      column_ = 0;
      content_ = false;
      return;
    }
    ++column_;
    if (!Blank(u)) content_ = true;
    if (overLine_ != 0) return;
    if (column_ > kLongest) {
      overLine_ = line_;
      overIsLine_ = true;
    } else if (content_ && (open_ ? paragraph_ + 1 : 0) + column_ > kLongest) {
      overLine_ = open_ ? paragraphLine_ : line_;
    }
  }

  // "line L, column C" of the next character.
  std::string Here() const {
    return "line " + std::to_string(line_) + ", column " + std::to_string(column_ + 1);
  }
  // Whether a line or a paragraph is too long.
  bool over() const { return overLine_ != 0; }
  // What is too long, or "" while nothing is.
  std::string Over() const {
    if (overLine_ == 0) return "";
    const std::string most = std::to_string(kLongest) + " characters, the most a ";
    if (overIsLine_)
      return "line " + std::to_string(overLine_) + " is longer than " + most + "line may have";
    return "the paragraph that begins at line " + std::to_string(overLine_) + " is longer than " +
           most + "paragraph may have";
  }

 private:
  LineEnds ends_;
  uint64_t line_ = 1;
  size_t column_ = 0;     // characters of the line so far
  bool content_ = false;  // the line so far is not blank
  bool open_ = false;     // a paragraph runs up to the line before
  size_t paragraph_ = 0;  // its characters, its line breaks counted
  uint64_t paragraphLine_ = 0;
  uint64_t overLine_ = 0;  // where the first line or paragraph too long begins
  bool overIsLine_ = false;
};

// Gathers the characters into paragraphs and hands each one over when it ends.
class Gatherer {
 public:
  explicit Gatherer(const std::function<bool(Paragraph&)>& each) : each_(each) {}

  // False once the paragraphs are not wanted any more, or one is too long.
  bool Add(uint32_t u) {
    if (!ends_.Fold(&u)) return true;
    Paragraph& p = paragraph_;
    if (u == '\n') {
      if (content_) {
        if (p.lineStarts.empty()) p.firstLine = line_;
        p.lineStarts.push_back(uint32_t(lineBegin_));
        p.text.push_back('\n');
      } else {
        p.text.resize(lineBegin_);
        if (!Hand()) return false;
      }
      ++line_;
      lineBegin_ = p.text.size();
      content_ = false;
      return true;
    }
    if (!Blank(u)) content_ = true;
    const char c = ToCp1252(u);
    if (FromCp1252(uint8_t(c)) != u) p.unlike.emplace_back(uint32_t(p.text.size()), u);
    p.text.push_back(c);
    if (p.text.size() - lineBegin_ > kLongest || (content_ && p.text.size() > kLongest)) {
      tooLong_ = true;
      return false;
    }
    return true;
  }
  // The end of the text: its last paragraph.
  bool End() {
    if (content_) {
      if (paragraph_.lineStarts.empty()) paragraph_.firstLine = line_;
      paragraph_.lineStarts.push_back(uint32_t(lineBegin_));
      paragraph_.text.push_back('\n');
    } else {
      paragraph_.text.resize(lineBegin_);
    }
    return Hand();
  }
  bool tooLong() const { return tooLong_; }

 private:
  // Hands the paragraph that ended (if one did, its last line break dropped) and starts the
  // next one, keeping the room it had.
  bool Hand() {
    Paragraph& p = paragraph_;
    bool more = true;
    if (!p.lineStarts.empty()) {
      p.text.pop_back();
      more = each_(p);
    }
    p.text.clear();
    p.lineStarts.clear();
    p.unlike.clear();
    lineBegin_ = 0;
    return more;
  }

  const std::function<bool(Paragraph&)>& each_;
  LineEnds ends_;
  Paragraph paragraph_;
  uint64_t line_ = 1;
  size_t lineBegin_ = 0;  // where the line being read begins in the paragraph's text
  bool content_ = false;  // that line so far is not blank
  bool tooLong_ = false;
};

void AppendUtf8(uint32_t u, std::string* out) {
  if (u < 0x80) {
    out->push_back(char(u));
  } else if (u < 0x800) {
    out->push_back(char(0xC0 | u >> 6));
    out->push_back(char(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out->push_back(char(0xE0 | u >> 12));
    out->push_back(char(0x80 | (u >> 6 & 0x3F)));
    out->push_back(char(0x80 | (u & 0x3F)));
  } else {
    out->push_back(char(0xF0 | u >> 18));
    out->push_back(char(0x80 | (u >> 12 & 0x3F)));
    out->push_back(char(0x80 | (u >> 6 & 0x3F)));
    out->push_back(char(0x80 | (u & 0x3F)));
  }
}

bool StartsWith(const std::string& head, const uint8_t* mark, size_t n) {
  return head.size() >= n && std::memcmp(head.data(), mark, n) == 0;
}

// The encoding the first bytes of a text name (at least three of them, or all there are), and
// the bytes of its byte-order mark.
size_t ByteOrderMark(const std::string& head, Encoding* encoding) {
  if (StartsWith(head, kUtf16BeBom, 2) || StartsWith(head, kUtf16LeBom, 2)) {
    *encoding = head[0] == char(kUtf16BeBom[0]) ? Encoding::kUtf16Be : Encoding::kUtf16Le;
    return 2;
  }
  *encoding = Encoding::kUtf8;
  return StartsWith(head, kUtf8Bom, 3) ? 3 : 0;
}

// What the user is told of a text that is not UTF-8, at the place `here` (as Extent::Here).
std::string NotUtf8(const std::string& name, const std::string& here, const Decoder& decoder) {
  return name + " is not UTF-8: the first invalid sequence is at " + here + " (byte offset " +
         std::to_string(decoder.faultAt()) + ", " + Hex(decoder.faultByte()) +
         "); read as Windows-1252";
}

// Why a UTF-16 text is refused.
std::string NotUtf16(const std::string& name, Encoding encoding, const std::string& here,
                     const Decoder& decoder) {
  return name + ": not valid " + EncodingName(encoding) +
         " (it begins with its byte-order mark): " + decoder.fault() + " at " + here +
         " (byte offset " + std::to_string(decoder.faultAt()) + ")";
}

// The most bytes of an input read once that are kept before they are decoded: one paragraph
// (kLongest characters of at most four bytes each) and the line after it. Beyond that the
// paragraph or the line is too long whichever way it is read, and decoding says which.
constexpr size_t kMostKept = 8 * kLongest + 16;

// Gathers an input's first bytes in *head until its byte-order mark is known: false while
// more are wanted (and the input goes on). Then *encoding and *skip say what the mark says,
// *decoder starts after it, and *bytes and *n point at what follows it in the bytes gathered.
bool TakeHead(std::string* head, bool end, Encoding* encoding, size_t* skip, Decoder* decoder,
              const uint8_t** bytes, size_t* n) {
  head->append(reinterpret_cast<const char*>(*bytes), *n);
  if (head->size() < sizeof kUtf8Bom && !end) return false;
  *skip = ByteOrderMark(*head, encoding);
  *decoder = Decoder(*encoding, *skip);
  *bytes = reinterpret_cast<const uint8_t*>(head->data()) + *skip;
  *n = head->size() - *skip;
  return true;
}

}  // namespace

std::string Cp1252ToUtf8(const char* text) {
  std::string out;
  for (const char* p = text; *p != 0; ++p) AppendUtf8(FromCp1252(uint8_t(*p)), &out);
  return out;
}

void Paragraph::Place(size_t i, uint64_t* line, size_t* column) const {
  const size_t k = size_t(std::upper_bound(lineStarts.begin(), lineStarts.end(), uint32_t(i)) -
                          lineStarts.begin()) -
                   1;
  *line = firstLine + k;
  *column = i - lineStarts[k] + 1;
}

std::string Paragraph::Shown(size_t first, size_t end) const {
  std::string out;
  auto odd = std::lower_bound(unlike.begin(), unlike.end(), std::make_pair(uint32_t(first), 0u));
  auto next = std::upper_bound(lineStarts.begin(), lineStarts.end(), uint32_t(first));
  for (size_t i = first; i < end && i < text.size(); ++i) {
    while (next != lineStarts.end() && *next <= i) ++next;
    if (next != lineStarts.end() && *next == i + 1) {
      out.push_back('\n');
    } else if (odd != unlike.end() && odd->first == i) {
      AppendUtf8(odd->second, &out);
    } else {
      AppendUtf8(FromCp1252(uint8_t(text[i])), &out);
    }
    if (odd != unlike.end() && odd->first <= i) ++odd;
  }
  return out;
}

Input::~Input() {
  if (ownFd_) ::close(fd_);
}

bool Input::Open(const std::string& file, std::string* why) {
  name_ = file == "-" ? "standard input" : file;
  if (file == "-") {
    fd_ = STDIN_FILENO;
  } else {
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
      *why = file + ": " + std::strerror(EISDIR);
      return false;
    }
    // A FIFO waits for its writer: a stop ends the wait, another signal does not.
    do {
      fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR && (stop_ == nullptr || *stop_ == 0));
    if (fd_ < 0) {
      *why = file + ": " + std::strerror(errno);
      return false;
    }
    ownFd_ = true;
  }
  // A file is read twice where it is; anything else once, as it comes.
  struct stat st {};
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  once_ = !(::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && at >= 0);
  start_ = once_ ? 0 : at;
  return true;
}

bool Input::ReadBlock(int fd, uint8_t* block, size_t size, size_t* got, std::string* why) {
  for (;;) {
    if (stop_ != nullptr && *stop_ != 0) {
      *why = name_ + ": reading stopped";
      return false;
    }
    const ssize_t n = ::read(fd, block, size);
    if (n >= 0) {
      *got = size_t(n);
      return true;
    }
    if (errno != EINTR) break;
  }
  *why = name_ + ": read error";
  return false;
}

bool Input::Survey(std::string* notice, std::string* why) {
  if (once_) return true;
  std::vector<uint8_t> block(kBlock);
  std::string head;  // the first bytes, until the byte-order mark is known
  bool known = false;
  Decoder decoder(Encoding::kUtf8, 0);
  Extent asRead;   // the text in the encoding it is read in
  Extent asBytes;  // the same as Windows-1252, should UTF-8 fail
  auto feed = [&](const uint8_t* bytes, size_t n) {
    if (encoding_ == Encoding::kUtf8 || encoding_ == Encoding::kCp1252)
      for (size_t k = 0; k < n; ++k) asBytes.Add(FromCp1252(bytes[k]));
    return encoding_ == Encoding::kCp1252 ||
           decoder.Feed(bytes, n, [&](uint32_t u) { asRead.Add(u); });
  };
  // A fault of the encoding: UTF-16 is refused; a text that is not UTF-8 is Windows-1252.
  auto fault = [&]() {
    if (encoding_ != Encoding::kUtf8) {
      *why = NotUtf16(name_, encoding_, asRead.Here(), decoder);
      return false;
    }
    *notice = NotUtf8(name_, asRead.Here(), decoder);
    encoding_ = Encoding::kCp1252;
    return true;
  };
  auto over = [&]() {
    const std::string what = (encoding_ == Encoding::kCp1252 ? asBytes : asRead).Over();
    if (!what.empty()) *why = name_ + ": " + what;
    return !what.empty();
  };
  for (bool end = false; !end;) {
    size_t n = 0;
    if (!ReadBlock(fd_, block.data(), block.size(), &n, why)) return false;
    end = n == 0;
    size_ += n;
    const uint8_t* bytes = block.data();
    if (!known) {
      if (!TakeHead(&head, end, &encoding_, &skip_, &decoder, &bytes, &n)) continue;
      known = true;
    }
    if (!feed(bytes, n) && !fault()) return false;
    if (end && encoding_ != Encoding::kCp1252 && !decoder.End() && !fault()) return false;
    if (over()) return false;
  }
  return true;
}

bool Input::ForEachParagraph(const std::function<bool(Paragraph&)>& each,
                             const std::function<void(const std::string&)>& notice,
                             std::string* why) {
  if (once_) return ReadOnce(each, notice, why);
  const off_t from = off_t(start_) + off_t(skip_);
  if (::lseek(fd_, from, SEEK_SET) != from) {
    *why = name_ + ": read error";
    return false;
  }
  std::vector<uint8_t> block(kBlock);
  Decoder decoder(encoding_, skip_);
  Gatherer gather(each);
  bool more = true, same = true;
  auto add = [&](uint32_t u) {
    if (more) more = gather.Add(u);
  };
  for (uint64_t left = size_ - skip_; left > 0 && more && same;) {
    size_t n = 0;
    if (!ReadBlock(fd_, block.data(), size_t(std::min<uint64_t>(block.size(), left)), &n, why))
      return false;
    left -= n;
    same = n > 0 && decoder.Feed(block.data(), n, add);
  }
  if (more && same) {
    same = decoder.End();
    more = gather.End();
  }
  if (!same || gather.tooLong()) {
    // Only a file written to between the two readings gets here.
    *why = name_ + ": changed while it was read";
    return false;
  }
  return true;
}

// An input read once. UTF-16 is decoded as it comes. UTF-8 is kept from the end of one blank
// line to the end of the next, bytes where line ends and blank lines are the same whichever
// way the text is read: so a paragraph is known to be UTF-8 before any of it is handed over,
// and the paragraph where it is not is read as Windows-1252, as is all that follows.
bool Input::ReadOnce(const std::function<bool(Paragraph&)>& each,
                     const std::function<void(const std::string&)>& notice, std::string* why) {
  std::vector<uint8_t> block(kBlock);
  std::string head;
  bool known = false;
  Decoder decoder(Encoding::kUtf8, 0);
  Extent extent;
  Gatherer gather(each);
  bool more = true;  // the paragraphs are still wanted
  // Decodes bytes into the paragraphs; false when the text is refused or no more is wanted.
  auto decode = [&](const uint8_t* bytes, size_t n) {
    bool over = false;
    const bool fine = decoder.Feed(bytes, n, [&](uint32_t u) {
      if (!more || over) return;
      extent.Add(u);
      over = extent.over();
      if (!over) more = gather.Add(u);
    });
    if (over) {
      *why = name_ + ": " + extent.Over();
      return false;
    }
    if (!fine) {
      *why = NotUtf16(name_, encoding_, extent.Here(), decoder);
      return false;
    }
    return more;
  };
  // Hands over what is kept: first made sure it is UTF-8 while the text is read as such.
  std::vector<uint8_t> kept;
  auto flush = [&](bool end) {
    if (encoding_ == Encoding::kUtf8) {
      Decoder probe = decoder;
      if (!probe.Feed(kept.data(), kept.size(), [](uint32_t) {}) || (end && !probe.End())) {
        Extent where = extent;
        probe = decoder;
        probe.Feed(kept.data(), kept.size(), [&](uint32_t u) { where.Add(u); });
        if (end) probe.End();
        notice(NotUtf8(name_, where.Here(), probe));
        encoding_ = Encoding::kCp1252;
        decoder = Decoder(Encoding::kCp1252, 0);
      }
    }
    const bool fine = decode(kept.data(), kept.size());
    kept.clear();
    if (fine && end && !decoder.End()) {
      *why = NotUtf16(name_, encoding_, extent.Here(), decoder);
      return false;
    }
    return fine;
  };
  bool blank = true;  // the line so far holds only blanks
  for (bool end = false; !end;) {
    size_t n = 0;
    if (!ReadBlock(fd_, block.data(), block.size(), &n, why)) return false;
    end = n == 0;
    const uint8_t* bytes = block.data();
    if (!known) {
      if (!TakeHead(&head, end, &encoding_, &skip_, &decoder, &bytes, &n)) continue;
      known = true;
    }
    if (encoding_ == Encoding::kUtf16Le || encoding_ == Encoding::kUtf16Be) {
      if (!decode(bytes, n)) return !more;
      if (end && !decoder.End()) {
        *why = NotUtf16(name_, encoding_, extent.Here(), decoder);
        return false;
      }
      continue;
    }
    for (size_t k = 0; k < n; ++k) {
      const uint8_t b = bytes[k];
      kept.push_back(b);
      if (b == '\n' || b == '\r') {
        if (blank && !flush(false)) return !more;
        blank = true;
      } else if (b != ' ' && b != '\t') {
        blank = false;
      }
      if (kept.size() > kMostKept && !flush(false)) return !more;
    }
    if (end && !flush(true)) return !more;
  }
  gather.End();
  return true;
}

}  // namespace check_demo
