/*
 * Compiles a text resource description into a binary image. Tokenize splits the text into words,
 * strings and braces with their line numbers; ParseAll walks the tokens statement by statement,
 * collecting Items and, for a version block, the fixed info, translations and string tables;
 * BuildImage lays everything out as a header, an entry table and aligned data. Only the first
 * error is kept: Fail records its message and returns false, and every parsing step passes that
 * false up. Files read along the way are listed in inputs_ for DepfileText, and ImageToSource
 * wraps the finished image in assembly for a source file.
 */
#include "standins/resources/resource_compiler.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "interfaces/terminal_text.h"
#include "standins/resources/resource_format.h"

namespace resources {
namespace {

// A word, path or character of the description as a message shows it.
std::string Shown(const std::string& text) { return terminal_text::Escaped(text); }

struct Token {
  // kEnd is always the last token, and Next never moves past it, so reading beyond the end keeps
  // answering kEnd.
  enum Kind { kWord, kString, kOpen, kClose, kEnd } kind = kEnd;
  std::string text;
  int line = 0;
};

// A type is either a nonzero typeNumber or, with typeNumber 0, a typeName; an id is either a
// number or, when idName is set, a name.
struct Item {
  uint32_t typeNumber = 0;
  std::string typeName;
  uint32_t id = 0;
  std::string idName;  // a named resource
  std::vector<uint8_t> data;
};

// The key holds eight hex digits; pairs keep their order of appearance.
struct StringTable {
  std::string key;
  std::vector<std::pair<std::string, std::string>> strings;
};

class Compiler {
 public:
  Compiler(const std::string& text, const std::string& baseDir, const std::string& name)
      : text_(text), baseDir_(baseDir), name_(name) {}

  CompileResult Run() {
    CompileResult r;
    if (!Tokenize() || !ParseAll()) {
      r.error = error_;
      return r;
    }
    r.ok = true;
    r.image = BuildImage();
    r.inputs = inputs_;
    return r;
  }

 private:
  // Later errors are dropped, so the message names the first problem as "<escaped name>:<line>:
  // <msg>".
  bool Fail(int line, const std::string& msg) {
    if (error_.empty())
      error_ = terminal_text::Escaped(name_) + ":" + std::to_string(line) + ": " + msg;
    return false;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // A '#' starts a comment that runs to the line end; line counts only advance on '\n'.
  bool Tokenize() {
    int line = 1;
    size_t i = 0;
    while (i < text_.size()) {
      char c = text_[i];
      if (c == '\n') {
        ++line;
        ++i;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (c == '#') {
        while (i < text_.size() && text_[i] != '\n') ++i;
      } else if (c == '{' || c == '}') {
        tokens_.push_back({c == '{' ? Token::kOpen : Token::kClose, std::string(1, c), line});
        ++i;
      } else if (c == '"') {
        Token t{Token::kString, {}, line};
        ++i;
        bool closed = false;
        while (i < text_.size()) {
          char d = text_[i++];
          if (d == '"') {
            closed = true;
            break;
          }
          // Strings cannot span lines.
          if (d == '\n') return Fail(line, "line end inside a string");
          if (d != '\\') {
            t.text.push_back(d);
            continue;
          }
          // A backslash as the last character of the text ends the loop with the string unclosed.
          if (i >= text_.size()) break;
          char e = text_[i++];
          switch (e) {
            case '\\': t.text.push_back('\\'); break;
            case '"': t.text.push_back('"'); break;
            case 'n': t.text.push_back('\n'); break;
            case 'r': t.text.push_back('\r'); break;
            case 't': t.text.push_back('\t'); break;
            case '0': t.text.push_back('\0'); break;
            case 'x': {
              int hi = i < text_.size() ? HexDigit(text_[i]) : -1;
              int lo = i + 1 < text_.size() ? HexDigit(text_[i + 1]) : -1;
              if (hi < 0 || lo < 0) return Fail(line, "\\x needs two hex digits");
              // Two hex digits form one byte: "\x41" gives 65.
              t.text.push_back(static_cast<char>(hi * 16 + lo));
              i += 2;
              break;
            }
            default: return Fail(line, "unknown escape \\" + Shown(std::string(1, e)));
          }
        }
        if (!closed) return Fail(line, "unterminated string");
        tokens_.push_back(std::move(t));
      } else {
        // A word runs up to a blank, '#', quote or brace, so "a#b" is the word "a" followed by a
        // comment.
        Token t{Token::kWord, {}, line};
        while (i < text_.size()) {
          char d = text_[i];
          if (d == ' ' || d == '\t' || d == '\r' || d == '\n' || d == '#' || d == '"' || d == '{' ||
              d == '}') {
            break;
          }
          t.text.push_back(d);
          ++i;
        }
        tokens_.push_back(std::move(t));
      }
    }
    // The end token carries the last line, so errors at the end point there.
    tokens_.push_back({Token::kEnd, {}, line});
    return true;
  }

  const Token& Peek() const { return tokens_[pos_]; }
  const Token& Next() {
    const Token& t = tokens_[pos_];
    if (t.kind != Token::kEnd) ++pos_;
    return t;
  }

  bool Number(const Token& t, uint32_t* out) {
    if (t.kind != Token::kWord || t.text.empty()) return Fail(t.line, "number expected");
    uint64_t v = 0;
    size_t i = 0;
    int base = 10;
    // Hex needs at least one digit after "0x"; a bare "0x" is read as decimal and fails at 'x'.
    if (t.text.size() > 2 && t.text[0] == '0' && (t.text[1] == 'x' || t.text[1] == 'X')) {
      base = 16;
      i = 2;
    }
    for (; i < t.text.size(); ++i) {
      int d = HexDigit(t.text[i]);
      // Any digit at or above the base fails, so the decimal "1a" is rejected.
      if (d < 0 || d >= base) return Fail(t.line, "bad number '" + Shown(t.text) + "'");
      v = v * uint64_t(base) + uint64_t(d);
      // Checked after each digit in 64 bits, so it cannot wrap first: "0x100000000" is too large.
      if (v > 0xFFFFFFFFu) return Fail(t.line, "number too large '" + Shown(t.text) + "'");
    }
    *out = uint32_t(v);
    return true;
  }

  // One or more joined strings.
  bool Strings(std::string* out) {
    if (Peek().kind != Token::kString) return Fail(Peek().line, "string expected");
    out->clear();
    while (Peek().kind == Token::kString) *out += Next().text;
    return true;
  }

  bool ReadInputFile(const Token& t, const std::string& rel, std::vector<uint8_t>* out) {
    // Relative paths are taken from baseDir_.
    std::string path = (!rel.empty() && rel[0] == '/') ? rel : baseDir_ + "/" + rel;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(t.line, "cannot read '" + Shown(path) + "'");
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Recorded only on success, so the depfile lists just the files actually read.
    inputs_.push_back(path);
    return true;
  }

  bool Version(const Token& t, uint32_t* ms, uint32_t* ls) {
    if (t.kind != Token::kWord) return Fail(t.line, "version expected");
    uint32_t parts[4] = {0, 0, 0, 0};
    int n = 0;
    std::stringstream ss(t.text);
    std::string piece;
    while (std::getline(ss, piece, '.')) {
      // Checked before parsing, so it is the fifth piece that fails.
      if (n == 4) return Fail(t.line, "at most four version numbers");
      // An empty piece, as in "1..2", fails in Number as "number expected".
      Token p{Token::kWord, piece, t.line};
      if (!Number(p, &parts[n])) return false;
      if (parts[n] > 0xFFFF) return Fail(t.line, "version number above 65535");
      ++n;
    }
    if (n == 0) return Fail(t.line, "version expected");
    *ms = parts[0] << 16 | parts[1];
    *ls = parts[2] << 16 | parts[3];
    return true;
  }

  bool ParseVersion() {
    // A second version block is refused.
    if (haveVersion_) return Fail(Peek().line, "second version block");
    haveVersion_ = true;
    if (Next().kind != Token::kOpen) return Fail(Peek().line, "'{' expected after version");
    for (;;) {
      const Token& t = Next();
      if (t.kind == Token::kClose) return true;
      if (t.kind != Token::kWord) return Fail(t.line, "version field expected");
      if (t.text == "fileversion") {
        if (!Version(Next(), &fixed_.fileVersionMS, &fixed_.fileVersionLS)) return false;
      } else if (t.text == "productversion") {
        if (!Version(Next(), &fixed_.productVersionMS, &fixed_.productVersionLS)) return false;
      } else if (t.text == "filetype") {
        const Token& v = Next();
        if (v.text == "dll") {
          fixed_.fileType = 2;
        } else if (v.text == "app") {
          fixed_.fileType = 1;
        } else {
          return Fail(v.line, "filetype is dll or app");
        }
      } else if (t.text == "translation") {
        uint32_t lang, cp;
        if (!Number(Next(), &lang) || !Number(Next(), &cp)) return false;
        if (lang > 0xFFFF || cp > 0xFFFF) return Fail(t.line, "translation values are 16-bit");
        translations_.emplace_back(uint16_t(lang), uint16_t(cp));
      } else if (t.text == "strings") {
        const Token& k = Next();
        if (k.kind != Token::kString && k.kind != Token::kWord) return Fail(k.line, "key expected");
        if (k.text.size() != kTableKeySize) return Fail(k.line, "key is eight hex digits");
        for (char c : k.text) {
          if (HexDigit(c) < 0) return Fail(k.line, "key is eight hex digits");
        }
        StringTable table{k.text, {}};
        if (Next().kind != Token::kOpen) return Fail(k.line, "'{' expected after the key");
        for (;;) {
          const Token& n = Next();
          if (n.kind == Token::kClose) break;
          if (n.kind != Token::kWord) return Fail(n.line, "string name expected");
          std::string name = n.text, value;
          if (!Strings(&value)) return false;
          // Values are stored zero-terminated, so an inner zero would cut them short.
          if (value.find('\0') != std::string::npos) return Fail(n.line, "zero byte in a value");
          // Lengths are stored as size + 1 in 16 bits by BuildVersionBlock, so 0xFFFF and above
          // cannot fit.
          if (name.size() >= 0xFFFF || value.size() >= 0xFFFF) return Fail(n.line, "too long");
          table.strings.emplace_back(name, value);
        }
        tables_.push_back(std::move(table));
      } else {
        return Fail(t.line, "unknown version field '" + Shown(t.text) + "'");
      }
    }
  }

  bool Type(const Token& t, Item* item) {
    if (t.kind != Token::kWord) return Fail(t.line, "type expected");
    static const std::map<std::string, uint32_t> kNames = {
        {"BITMAP", kTypeBitmap}, {"ICON", kTypeIcon},     {"MENU", kTypeMenu},
        {"DIALOG", kTypeDialog}, {"STRING", kTypeString}, {"VERSION", kTypeVersion}};
    // A leading digit means a type number; 0 is refused because typeNumber 0 marks a named type.
    if (t.text[0] >= '0' && t.text[0] <= '9') {
      if (!Number(t, &item->typeNumber)) return false;
      if (item->typeNumber == 0) return Fail(t.line, "type number 0 is not allowed");
      return true;
    }
    // The lookup is case-sensitive: "bitmap" becomes a named type, not kTypeBitmap.
    auto it = kNames.find(t.text);
    if (it != kNames.end()) {
      item->typeNumber = it->second;
    } else {
      if (t.text.size() > 255) return Fail(t.line, "type name too long");
      item->typeName = t.text;
    }
    return true;
  }

  bool Add(Item item, int line) {
    for (const Item& e : items_) {
      // Two numbered types match by number; two named types match by name, ignoring case; a
      // numbered type never matches a named one.
      bool sameType =
          e.typeNumber != 0
              ? e.typeNumber == item.typeNumber
              : item.typeNumber == 0 && EqualsNoCase(e.typeName.data(), e.typeName.size(),
                                                     item.typeName.data(), item.typeName.size());
      // Numbered resources have an empty idName and named ones id 0, so "FOO" and "foo" of the
      // same type clash, as do two uses of the same number.
      if (sameType && e.id == item.id &&
          EqualsNoCase(e.idName.data(), e.idName.size(), item.idName.data(), item.idName.size()))
        return Fail(line, "duplicate resource");
    }
    items_.push_back(std::move(item));
    return true;
  }

  bool ParseAll() {
    for (;;) {
      const Token& t = Next();
      if (t.kind == Token::kEnd) return true;
      if (t.kind != Token::kWord) return Fail(t.line, "statement expected");
      const int line = t.line;
      if (t.text == "version") {
        if (!ParseVersion()) return false;
      } else if (t.text == "string") {
        Item item;
        item.typeNumber = kTypeString;
        std::string s;
        if (!Number(Next(), &item.id) || !Strings(&s)) return false;
        // A string statement stores the joined bytes with no terminator.
        item.data.assign(s.begin(), s.end());
        if (!Add(std::move(item), line)) return false;
      } else if (t.text == "icon" || t.text == "bitmap") {
        Item item;
        item.typeNumber = t.text == "icon" ? kTypeIcon : kTypeBitmap;
        std::string path;
        if (!Number(Next(), &item.id)) return false;
        // Taken before Strings moves on, so a read failure reports the line of the path token.
        const Token& p = Peek();
        if (!Strings(&path) || !ReadInputFile(p, path, &item.data)) return false;
        if (!Add(std::move(item), line)) return false;
      } else if (t.text == "resource") {
        Item item;
        if (!Type(Next(), &item) || !Number(Next(), &item.id)) return false;
        // The version resource is built from the version block only.
        if (item.typeNumber == kTypeVersion) return Fail(line, "use a version block");
        if (Peek().kind == Token::kWord && Peek().text == "file") {
          Next();
          const Token& p = Peek();
          std::string path;
          if (!Strings(&path) || !ReadInputFile(p, path, &item.data)) return false;
        } else {
          if (Peek().kind != Token::kString) return Fail(line, "strings or file expected");
          while (Peek().kind == Token::kString) {
            const std::string& s = Next().text;
            item.data.insert(item.data.end(), s.begin(), s.end());
            // Each string gets its own zero: "a" "b" gives 'a', 0, 'b', 0, unlike the joined text
            // of a string statement.
            item.data.push_back(0);
          }
        }
        if (!Add(std::move(item), line)) return false;
      } else if (t.text == "menu") {
        Item item;
        item.typeNumber = kTypeMenu;
        if (!Id(Next(), &item) || !MenuLevel(&item.data, false)) return false;
        if (!Add(std::move(item), line)) return false;
      } else if (t.text == "accelerators") {
        Item item;
        item.typeNumber = kTypeAccelerator;
        if (!Id(Next(), &item) || !Accelerators(&item.data)) return false;
        if (!Add(std::move(item), line)) return false;
      } else {
        return Fail(line, "unknown statement '" + Shown(t.text) + "'");
      }
    }
  }

  // A resource id: a number, or a name.
  bool Id(const Token& t, Item* item) {
    if (t.kind != Token::kWord) return Fail(t.line, "resource id expected");
    // A leading digit means a numeric id, else a name of at most 255 characters.
    if (t.text[0] >= '0' && t.text[0] <= '9') return Number(t, &item->id);
    if (t.text.size() > 255) return Fail(t.line, "resource name too long");
    item->idName = t.text;
    return true;
  }

  // Each item takes 6 bytes plus its text, which has no terminator: kind, flags, 16-bit id, 16-bit
  // length.
  static void MenuItem(std::vector<uint8_t>& out, uint8_t kind, uint8_t flags, uint16_t id,
                       const std::string& text) {
    out.push_back(kind);
    out.push_back(flags);
    PutLe16(out, id);
    PutLe16(out, uint16_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
  }

  // "{ item TEXT ID [grayed] | separator | popup TEXT { ... } }"; a popup's level ends with
  // an end item.
  bool MenuLevel(std::vector<uint8_t>* out, bool popup) {
    if (Next().kind != Token::kOpen) return Fail(Peek().line, "'{' expected");
    for (;;) {
      const Token& t = Next();
      if (t.kind == Token::kClose) break;
      if (t.kind != Token::kWord) return Fail(t.line, "menu item expected");
      std::string text;
      if (t.text == "separator") {
        MenuItem(*out, kMenuSeparator, 0, 0, "");
      } else if (t.text == "item") {
        uint32_t id = 0;
        if (!Strings(&text) || !Number(Next(), &id)) return false;
        // 0 is refused along with values above 16 bits.
        if (id == 0 || id > 0xFFFF) return Fail(t.line, "command ids are 1 to 65535");
        if (text.size() > 0xFFFF) return Fail(t.line, "text too long");
        uint8_t flags = 0;
        if (Peek().kind == Token::kWord && Peek().text == "grayed") {
          Next();
          flags = kMenuGreyed;
        }
        MenuItem(*out, kMenuCommand, flags, uint16_t(id), text);
      } else if (t.text == "popup") {
        if (!Strings(&text)) return false;
        if (text.size() > 0xFFFF) return Fail(t.line, "text too long");
        MenuItem(*out, kMenuPopup, 0, 0, text);
        // Recursion handles nested popups, each closed with its own end item.
        if (!MenuLevel(out, true)) return false;
      } else {
        return Fail(t.line, "unknown menu item '" + Shown(t.text) + "'");
      }
    }
    // The top level has no end item; it ends where the menu data does.
    if (popup) MenuItem(*out, kMenuEnd, 0, 0, "");
    return true;
  }

  // "{ key KEY COMMAND [virtkey] [shift] [control] [alt] ... }"; KEY is one character or a
  // number.
  bool Accelerators(std::vector<uint8_t>* out) {
    if (Next().kind != Token::kOpen) return Fail(Peek().line, "'{' expected");
    for (;;) {
      const Token& t = Next();
      if (t.kind == Token::kClose) return true;
      if (t.kind != Token::kWord || t.text != "key") return Fail(t.line, "key expected");
      const Token& k = Next();
      uint32_t key = 0, command = 0;
      // A single non-digit character stands for its byte value, so "A" is 65, while "5" is read as
      // the number 5.
      if (k.kind == Token::kWord && k.text.size() == 1 && !(k.text[0] >= '0' && k.text[0] <= '9')) {
        key = static_cast<unsigned char>(k.text[0]);
      } else if (!Number(k, &key)) {
        return false;
      }
      if (!Number(Next(), &command)) return false;
      if (key > 0xFFFF || command > 0xFFFF) return Fail(t.line, "key and command are 16-bit");
      uint8_t flags = 0;
      static const std::map<std::string, uint8_t> kFlags = {
          {"virtkey", 1}, {"shift", 4}, {"control", 8}, {"alt", 16}};
      // Flags combine: "shift control" gives 4 | 8 = 12.
      while (Peek().kind == Token::kWord && kFlags.count(Peek().text))
        flags |= kFlags.at(Next().text);
      // Each entry takes 8 bytes: flags, a zero byte, key, command, and a zero 16-bit field.
      out->push_back(flags);
      out->push_back(0);
      PutLe16(*out, uint16_t(key));
      PutLe16(*out, uint16_t(command));
      PutLe16(*out, 0);
    }
  }

  static void Pad(std::vector<uint8_t>& out, size_t align) {
    while (out.size() % align != 0) out.push_back(0);
  }

  std::vector<uint8_t> BuildVersionBlock() const {
    std::vector<uint8_t> b(kVersionMagic, kVersionMagic + 4);
    // A size placeholder, filled in once the block is complete.
    PutLe32(b, 0);
    EncodeFixedInfo(fixed_, b);
    PutLe32(b, uint32_t(translations_.size()));
    for (auto [lang, cp] : translations_) {
      PutLe16(b, lang);
      PutLe16(b, cp);
    }
    PutLe32(b, uint32_t(tables_.size()));
    for (const StringTable& t : tables_) {
      b.insert(b.end(), t.key.begin(), t.key.end());
      PutLe32(b, uint32_t(t.strings.size()));
      for (const auto& [name, value] : t.strings) {
        PutLe16(b, uint16_t(name.size() + 1));
        PutLe16(b, uint16_t(value.size() + 1));
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(0);
        b.insert(b.end(), value.begin(), value.end());
        b.push_back(0);
        // Keeps the running block size at a multiple of 4 after each pair.
        Pad(b, 4);
      }
    }
    // Writes the final block size into the placeholder at offset 4.
    SetLe32(b, 4, uint32_t(b.size()));
    return b;
  }

  std::vector<uint8_t> BuildImage() {
    if (haveVersion_) {
      Item v;
      v.typeNumber = kTypeVersion;
      v.id = kVersionId;
      v.data = BuildVersionBlock();
      // Inserted first, so the version resource is the image's first entry.
      items_.insert(items_.begin(), std::move(v));
    }
    // Version 1 unless a resource has a name.
    bool named = false;
    for (const Item& it : items_) named = named || !it.idName.empty();
    // The wider entry has room for the id name fields at offsets 24 and 28, so they exist only in
    // the named format.
    const size_t entrySize = named ? kEntrySizeNamed : kEntrySize;
    std::vector<uint8_t> out(kImageMagic, kImageMagic + 4);
    PutLe32(out, named ? kFormatVersionNamed : kFormatVersion);
    PutLe32(out, uint32_t(items_.size()));
    // Total size, filled in at offset 12 once everything is laid out.
    PutLe32(out, 0);
    const size_t table = out.size();
    // The table is zero-filled here; each entry's name and data go after it, and fields of an
    // entry without names stay zero.
    out.resize(table + items_.size() * entrySize);
    for (size_t i = 0; i < items_.size(); ++i) {
      Item& it = items_[i];
      const size_t e = table + i * entrySize;
      if (!it.idName.empty()) {
        // All offsets count from the image start; out.size() before each insert is where that name
        // begins.
        SetLe32(out, e + 24, uint32_t(out.size()));
        SetLe32(out, e + 28, uint32_t(it.idName.size()));
        out.insert(out.end(), it.idName.begin(), it.idName.end());
      }
      SetLe32(out, e, it.typeNumber);
      if (it.typeNumber == 0) {
        SetLe32(out, e + 4, uint32_t(out.size()));
        SetLe32(out, e + 8, uint32_t(it.typeName.size()));
        out.insert(out.end(), it.typeName.begin(), it.typeName.end());
      }
      SetLe32(out, e + 12, it.id);
      // Names go in unaligned, but each resource's data starts on a kDataAlign boundary.
      Pad(out, kDataAlign);
      SetLe32(out, e + 16, uint32_t(out.size()));
      SetLe32(out, e + 20, uint32_t(it.data.size()));
      out.insert(out.end(), it.data.begin(), it.data.end());
    }
    Pad(out, kDataAlign);
    // The total includes the final padding.
    SetLe32(out, 12, uint32_t(out.size()));
    return out;
  }

  // Only a reference: the text must outlive the Compiler, as in CompileDescription, where it is
  // built and run within one expression.
  const std::string& text_;
  std::string baseDir_, name_, error_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  bool haveVersion_ = false;
  FixedFileInfo fixed_;
  std::vector<std::pair<uint16_t, uint16_t>> translations_;
  std::vector<StringTable> tables_;
  std::vector<Item> items_;
  std::vector<std::string> inputs_;
};

}  // namespace

// Each call builds a fresh Compiler, so no state carries over between descriptions.
CompileResult CompileDescription(const std::string& text, const std::string& baseDir,
                                 const std::string& name) {
  return Compiler(text, baseDir, name).Run();
}

namespace {

// Make-style depfiles separate names with blanks and start comments with '#'; a '$' is
// doubled, as ninja reads it.
std::string DepName(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '#') out.push_back('\\');
    if (c == '$') out.push_back('$');
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string DepfileText(const std::string& output, const std::string& description,
                        const std::vector<std::string>& inputs) {
  // One rule, "output: description input...", ended with a newline.
  std::string text = DepName(output) + ": " + DepName(description);
  for (const std::string& f : inputs) text += " " + DepName(f);
  return text + "\n";
}

std::string ImageToSource(const std::vector<uint8_t>& image) {
  // Top-level assembly keeps the bytes exactly as they are (no padding or instrumentation by
  // the compiler) in a section without the alloc flag: it stays in the file, never in memory.
  std::string s = "// Generated by rescomp: the resources of this module.\n";
  s += "__asm__(\".pushsection ";
  s += kSectionName;
  s += ",\\\"\\\",@progbits\\n\"\n        \".balign 8\\n\"\n";
  // Sixteen bytes per directive, written in decimal.
  for (size_t i = 0; i < image.size(); i += 16) {
    s += "        \".byte ";
    for (size_t j = i; j < image.size() && j < i + 16; ++j) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%s%u", j == i ? "" : ",", unsigned(image[j]));
      s += buf;
    }
    s += "\\n\"\n";
  }
  s += "        \".popsection\\n\");\n";
  return s;
}

}  // namespace resources
