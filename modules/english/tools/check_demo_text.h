// The text check-demo checks, read from its file or standard input a block at a time and handed
// over a paragraph at a time, so that the memory it takes follows the longest paragraph, never
// the file.
// A file is read twice: once whole to learn its encoding (UTF-8, after its byte-order mark if
// any; UTF-16 after its byte-order mark; Windows-1252 when it is not valid UTF-8) and to refuse
// it, before anything is checked, when it breaks off or holds a line or a paragraph longer than
// kLongest characters; then a paragraph at a time for the check. Standard input, or any file
// that cannot be read twice (a pipe, a device), is read once, as it comes, and nothing of it is
// kept but the paragraph being read: each paragraph is handed over as soon as it ends, a line
// or a paragraph too long is refused when it is reached, and the text is read as Windows-1252
// from the paragraph that holds its first sequence that is not UTF-8 on. Characters are
// counted as the module reads them: LF, CR LF and a CR alone each end a line and count as one
// character.
// One thread; one Input per text.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace check_demo {

// The most characters a line, or a paragraph (a run of non-empty lines, its line breaks
// counted), may have.
inline constexpr size_t kLongest = 1000000;

enum class Encoding { kUtf8, kUtf16Le, kUtf16Be, kCp1252 };

// Windows-1252 text (the module's) as UTF-8.
std::string Cp1252ToUtf8(const char* text);

// A paragraph as the module reads it, and what is needed to show where its reports stand.
struct Paragraph {
  // One Windows-1252 byte per character, a '\n' between lines (the check may turn those into
  // spaces: lineStarts keeps where they were).
  std::string text;
  std::vector<uint32_t> lineStarts;  // where each of its lines begins in text
  // The characters Windows-1252 does not give back as they were (text holds 0x1A for them):
  // (index in text, character), in order. Empty for ASCII.
  std::vector<std::pair<uint32_t, uint32_t>> unlike;
  uint64_t firstLine = 0;  // the line of the file its first line is, from 1

  // The line of the file (from 1) and the column (from 1, in characters) of character i.
  void Place(size_t i, uint64_t* line, size_t* column) const;
  // The characters [first, end) as UTF-8, as the file has them.
  std::string Shown(size_t first, size_t end) const;
};

class Input {
 public:
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();

  // Opens the file ("-": standard input); a FIFO waits for its writer, until a stop. False with
  // *why when it cannot be read, or a stop came.
  bool Open(const std::string& file, std::string* why);
  // Opening and reading stop, failing, when *stop is set (by another thread, which then
  // interrupts this one with a signal) while they wait or between blocks.
  void StopWhen(const std::atomic<int>* stop) { stop_ = stop; }
  // The first reading of a file (nothing for an input read once). *notice receives what the
  // user should know though the text is checked (it is read as Windows-1252, and where its
  // first invalid UTF-8 sequence is). False with *why when the text is refused or cannot be
  // read.
  bool Survey(std::string* notice, std::string* why);
  // The reading for the check: hands each paragraph, in order, to each(paragraph), which
  // answers false to stop. An input read once gives its notice to notice(text) when it is
  // found. False with *why when the input could not be read (again as it was), or, read once,
  // is refused.
  bool ForEachParagraph(const std::function<bool(Paragraph&)>& each,
                        const std::function<void(const std::string&)>& notice, std::string* why);
  // Whether the input is read once, as it comes.
  bool readOnce() const { return once_; }

 private:
  bool ReadBlock(int fd, uint8_t* block, size_t size, size_t* got, std::string* why);
  bool ReadOnce(const std::function<bool(Paragraph&)>& each,
                const std::function<void(const std::string&)>& notice, std::string* why);

  std::string name_;  // as messages name it: the file, or "standard input"
  int fd_ = -1;
  bool ownFd_ = false;
  bool once_ = false;  // an input that cannot be read twice
  const std::atomic<int>* stop_ = nullptr;
  int64_t start_ = 0;  // where the reading of a file read twice starts
  uint64_t size_ = 0;  // the bytes the first reading found
  size_t skip_ = 0;    // the byte-order mark's bytes
  Encoding encoding_ = Encoding::kUtf8;
};

}  // namespace check_demo
