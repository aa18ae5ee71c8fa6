/*
 * Builds, once per store, sorted tables of the store's "[orth]" entries and "[orth forms]" lines
 * as views into the store's UTF-8 text, and answers lookups on them. Spelling::Of parses and sorts
 * both sections under g_lock and caches the result per store in g_built. While any caller holds
 * the result, later calls return that same object. Lookups convert the caller's Windows-1252 word
 * with ForStore, binary-search by the folded order and then filter by A-Z case. The free functions
 * convert texts back, build the exports' lines and compare code texts.
 */
#include "standins/engine/sibling_orth_store.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

namespace orth_standin {
namespace {

constexpr char kEntriesSection[] = "orth";
constexpr char kFormsSection[] = "orth forms";
// Lines of "[orth]" with fewer columns than this are skipped by Of.
constexpr size_t kEntryColumns = 4;

// Views into line: n tabs give n+1 parts, so "a\t\tb" gives "a", "", "b" and an empty line gives
// one empty part.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return parts;
    start = tab + 1;
  }
}

// The base letters of U+00C0 to U+00FF (0: kept as it is).
constexpr char kFoldedLatin1[64] = {
    'a', 'a', 'a', 'a', 'a', 'a', 0,   'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',
    'd', 'n', 'o', 'o', 'o', 'o', 'o', 0,   'o', 'u', 'u', 'u', 'u', 'y', 0,   0,
    'a', 'a', 'a', 'a', 'a', 'a', 0,   'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',
    'd', 'n', 'o', 'o', 'o', 'o', 'o', 0,   'o', 'u', 'u', 'u', 'u', 'y', 0,   'y'};

// The next character of UTF-8 text at *i as the order compares it: A-Z lower-cased, the
// accented Latin letters as their base letter, others by their code point.
long NextFolded(std::string_view s, size_t* i) {
  const auto b = static_cast<unsigned char>(s[*i]);
  // Only the 0xC3 lead byte is folded: two bytes are consumed and the low six bits of the second
  // give the table index. For example C3 A9 gives code point 0xE9 and index 0x29.
  if (b == 0xC3 && *i + 1 < s.size()) {
    const auto c = static_cast<unsigned char>(s[*i + 1]);
    *i += 2;
    const long cp = 0xC0 + (c & 0x3F);
    const char base = kFoldedLatin1[cp - 0xC0];
    return base != 0 ? base : cp;
  }
  // Any other byte, including other multibyte leads and continuation bytes, counts alone as its
  // own value.
  ++*i;
  return b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b;
}

// -1, 0 or 1: a against b by the folded characters.
int FoldedCompare(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const long x = NextFolded(a, &i), y = NextFolded(b, &j);
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text runs out first, it sorts first: "ab" against "abc" gives -1.
  return i < a.size() ? 1 : j < b.size() ? -1 : 0;
}

// Only A-Z ignore case, so accented letters must match byte for byte.
bool LowerEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The order of heads and forms: folded, then without regard to A-Z case, then as written.
bool OrderLess(std::string_view a, std::string_view b) {
  // Ties fall through three keys. "Paris" and "paris" fold and lower alike, so the bytes decide
  // and 'P' (0x50) puts "Paris" first.
  if (const int c = FoldedCompare(a, b); c != 0) return c < 0;
  const std::string la = Lower(a), lb = Lower(b);
  return la != lb ? la < lb : a < b;
}

// Windows-1252 lower case of the letters (A-Z and the accented capitals).
std::string LowerCaller(std::string text) {
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Works on Windows-1252 bytes, where adding 0x20 to these capitals gives their lower-case
    // byte.
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) c = char(b + 0x20);
  }
  return text;
}

struct CodeNumbers {
  // Each number stays 0 when the text is too short to hold it.
  long n1 = 0, n2 = 0, n3 = 0;
};

// The numbers of a code text: N1 read with C rules from its start, N2 as hexadecimal from its
// sixth character and N3 from its ninth, when the text is long enough.
CodeNumbers NumbersOf(const std::string& text) {
  CodeNumbers n;
  // Base 0 reads "0x" as hexadecimal, a leading 0 as octal and anything else as decimal. Reading
  // stops at the first byte that is not a digit.
  n.n1 = std::strtol(text.c_str(), nullptr, 0);
  if (text.size() >= 7) n.n2 = std::strtol(text.c_str() + 5, nullptr, 16);
  if (text.size() >= 10) n.n3 = std::strtol(text.c_str() + 8, nullptr, 16);
  return n;
}

std::mutex g_lock;
// Weak references: a Spelling no caller holds expires and is rebuilt by the next Of.
std::map<const dind_store::Store*, std::weak_ptr<const Spelling>> g_built;

}  // namespace

std::string ForCaller(std::string_view utf8) {
  std::string out;
  // Fast path for the whole text. On failure, each UTF-8 sequence is converted alone and those
  // that fail are dropped.
  if (dind_store::Utf8ToCp1252(utf8, &out)) return out;
  // Character by character, leaving out what does not fit.
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 1;
    const auto b = static_cast<unsigned char>(utf8[i]);
    // Sequence length comes from the lead byte. A stray continuation byte counts as length 1.
    if (b >= 0xF0) {
      n = 4;
    } else if (b >= 0xE0) {
      n = 3;
    } else if (b >= 0xC0) {
      n = 2;
    }
    std::string one;
    if (dind_store::Utf8ToCp1252(utf8.substr(i, n), &one)) out += one;
    i += n;
  }
  return out;
}

std::string ForStore(const std::string& cp1252) { return dind_store::Cp1252ToUtf8(cp1252); }

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string Column(const std::string& line, size_t column) {
  const std::vector<std::string_view> c = SplitTabs(line);
  // Column 0 or past the last gives "". For "a\tb", column 2 is "b" and column 3 is "".
  return column >= 1 && column <= c.size() ? std::string(c[column - 1]) : std::string();
}

std::shared_ptr<const Spelling> Spelling::Of(std::shared_ptr<const dind_store::Store> store) {
  if (!store) return nullptr;
  std::lock_guard<std::mutex> hold(g_lock);
  // The lock is held for the whole build, so two threads asking for one store get one Spelling.
  if (auto built = g_built[store.get()].lock()) return built;
  const std::optional<std::vector<std::string_view>> lines = store->Section(kEntriesSection);
  if (!lines) return nullptr;
  auto s = std::make_shared<Spelling>();
  s->entries_.reserve(lines->size());
  for (std::string_view line : *lines) {
    std::vector<std::string_view> c = SplitTabs(line);
    if (c.size() < kEntryColumns) continue;
    s->entries_.push_back(Entry{c[0], c[1], c[2], c[3], c.size() > 4 ? c[4] : std::string_view()});
  }
  const auto byHead = [](const Entry& a, const Entry& b) { return OrderLess(a.head, b.head); };
  // The stable sort keeps the store's order among equal heads, which is the order Heads returns.
  if (!std::is_sorted(s->entries_.begin(), s->entries_.end(), byHead))
    std::stable_sort(s->entries_.begin(), s->entries_.end(), byHead);
  if (const auto forms = store->Section(kFormsSection)) {
    s->forms_.reserve(forms->size());
    for (std::string_view line : *forms) {
      std::vector<std::string_view> c = SplitTabs(line);
      if (c.size() < 2 || c[0].empty()) continue;
      s->forms_.push_back(Form{c[0], c[1], c.size() > 2 ? c[2] : std::string_view()});
    }
    const auto byForm = [](const Form& a, const Form& b) { return OrderLess(a.form, b.form); };
    if (!std::is_sorted(s->forms_.begin(), s->forms_.end(), byForm))
      std::stable_sort(s->forms_.begin(), s->forms_.end(), byForm);
  }
  s->store_ = std::move(store);
  g_built[s->store_.get()] = s;
  return s;
}

// Index of the first entry not ordered before the word; entries_.size() when the word sorts after
// all.
size_t Spelling::Position(const std::string& word) const {
  const std::string w = ForStore(word);
  return size_t(std::lower_bound(entries_.begin(), entries_.end(), std::string_view(w),
                                 [](const Entry& e, std::string_view v) {
                                   return OrderLess(e.head, v);
                                 }) -
                entries_.begin());
}

std::vector<const Entry*> Spelling::Heads(const std::string& word) const {
  const std::string w = ForStore(word);
  std::vector<const Entry*> found;
  // Among the heads that fold alike, those equal but for the case of A-Z.
  auto first = std::lower_bound(
      entries_.begin(), entries_.end(), std::string_view(w),
      [](const Entry& e, std::string_view v) { return FoldedCompare(e.head, v) < 0; });
  // OrderLess sorts by the folded order first, so heads that fold alike stand together from first
  // on. LowerEqual then keeps those equal but for A-Z case, dropping for example "côte" when asked
  // for "cote".
  for (auto e = first; e != entries_.end() && FoldedCompare(e->head, w) == 0; ++e)
    if (LowerEqual(e->head, w)) found.push_back(&*e);
  return found;
}

std::vector<const Entry*> Spelling::EntriesOf(const std::string& word) const {
  std::vector<const Entry*> found = Heads(word);
  const std::string w = ForStore(word);
  auto first = std::lower_bound(
      forms_.begin(), forms_.end(), std::string_view(w),
      [](const Form& f, std::string_view v) { return FoldedCompare(f.form, v) < 0; });
  for (auto f = first; f != forms_.end() && FoldedCompare(f->form, w) == 0; ++f) {
    if (!LowerEqual(f->form, w)) continue;
    // Heads takes Windows-1252, so the form's head is converted back first. The letters column
    // limits the form to those categories.
    for (const Entry* e : Heads(ForCaller(f->head))) {
      if (!f->letters.empty() && f->letters.find(e->Letter()) == std::string_view::npos) continue;
      // The word's own heads stay first, and each entry appears once.
      if (std::find(found.begin(), found.end(), e) == found.end()) found.push_back(e);
    }
  }
  return found;
}

std::vector<std::string> Spelling::FormsOf(const Entry& entry) const {
  // Scans every form. Duplicates are judged by exact bytes, so a form differing from the head only
  // in case is kept.
  std::vector<std::string> forms{std::string(entry.head)};
  for (const Form& f : forms_) {
    if (!LowerEqual(f.head, entry.head)) continue;
    if (!f.letters.empty() && f.letters.find(entry.Letter()) == std::string_view::npos) continue;
    if (std::find(forms.begin(), forms.end(), f.form) == forms.end()) forms.emplace_back(f.form);
  }
  return forms;
}

const Entry* Spelling::EntryOfLine(const std::string& line) const {
  const std::string head = Column(line, 1), code = Column(line, 3), key = Column(line, 4);
  // Candidates are the entries headed by column 1, then those headed by the key.
  std::vector<const Entry*> candidates = Heads(head);
  for (const Entry* e : Heads(key))
    if (std::find(candidates.begin(), candidates.end(), e) == candidates.end())
      candidates.push_back(e);
  const std::string storeKey = ForStore(key), storeCode = ForStore(code);
  // Three passes in falling priority: key and code match, then key alone, then head without regard
  // to A-Z case. An empty key skips the first two.
  for (const Entry* e : candidates)
    if (!key.empty() && e->key == storeKey && e->code == storeCode) return e;
  for (const Entry* e : candidates)
    if (!key.empty() && e->key == storeKey) return e;
  for (const Entry* e : candidates)
    if (LowerEqual(e->head, ForStore(head))) return e;
  return nullptr;
}

const Entry* Spelling::EntryOfLetter(const std::string& head, char letter) const {
  for (const Entry* e : Heads(head))
    if (e->Letter() == letter) return e;
  return nullptr;
}

std::string AnalysisLine(const Entry& e, bool letterColumn) {
  const std::string head = ForCaller(e.head);
  std::string line = head + "\t" + LowerCaller(head) + "\t" + ForCaller(e.code);
  // An entry with no category letter writes a space there.
  if (letterColumn) line += "\t" + std::string(1, e.Letter() != 0 ? e.Letter() : ' ');
  return line;
}

std::string EntryLine(const Entry& e) {
  return ForCaller(e.head) + "\t" + ForCaller(e.Nature()) + "\t" + ForCaller(e.code) + "\t" +
         ForCaller(e.key);
}

bool CodeFits(const std::string& chosen, const std::string& candidate) {
  const CodeNumbers a = NumbersOf(chosen), b = NumbersOf(candidate);
  // Codes with bit 0x80 in N1 fit only such codes. If N2 of the chosen code has bit 0x80 or else
  // 0x08, the candidate's N2 must have it too.
  if (a.n1 & 0x80) {
    if (!(b.n1 & 0x80)) return false;
    if (a.n2 & 0x80) return (b.n2 & 0x80) != 0;
    if (a.n2 & 0x08) return (b.n2 & 0x08) != 0;
    return true;
  }
  // For these codes the texts' first 7 characters must match, or 6 when the sixth is '8'. For
  // "0x41 23 45", N1 is 65 and "0x41 23" is compared.
  if ((a.n1 & 0xC0) == 0x40) {
    const size_t n = chosen.size() > 5 && chosen[5] == '8' ? 6 : 7;
    return chosen.substr(0, n) == candidate.substr(0, n);
  }
  // For N1 from 4 to 7, the candidate's N3 must equal the chosen code's N2.
  if (a.n1 >= 4 && a.n1 <= 7) return b.n1 == a.n1 && b.n3 == a.n2;
  return a.n1 == b.n1;
}

}  // namespace orth_standin
