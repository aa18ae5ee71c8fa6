#include "standins/engine/wordnet_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "standins/engine/dind_store_format.h"

namespace wordnet_store {
namespace {

// WordNet's parts of speech: the file suffix and the store's category letter.
struct PartOfSpeech {
  const char* file;
  char letter;
  const char* nature;  // what the spelling lines show after the letter
  const char* code;    // the spelling lines' grammatical code (the analyses' kind byte)
};
constexpr PartOfSpeech kParts[] = {{"noun", 'n', "noun", "0x40"},
                                   {"verb", 'v', "verb", "0x80"},
                                   {"adj", 'a', "adjective", "0x10"},
                                   {"adv", 'r', "adverb", "0x08"}};

constexpr const char* kLexicographerFiles[] = {
    "adj.all",          "adj.pert",           "adv.all",
    "noun.Tops",        "noun.act",           "noun.animal",
    "noun.artifact",    "noun.attribute",     "noun.body",
    "noun.cognition",   "noun.communication", "noun.event",
    "noun.feeling",     "noun.food",          "noun.group",
    "noun.location",    "noun.motive",        "noun.object",
    "noun.person",      "noun.phenomenon",    "noun.plant",
    "noun.possession",  "noun.process",       "noun.quantity",
    "noun.relation",    "noun.shape",         "noun.state",
    "noun.substance",   "noun.time",          "verb.body",
    "verb.change",      "verb.cognition",     "verb.communication",
    "verb.competition", "verb.consumption",   "verb.contact",
    "verb.creation",    "verb.emotion",       "verb.motion",
    "verb.perception",  "verb.possession",    "verb.social",
    "verb.stative",     "verb.weather",       "adj.ppl"};

constexpr char kAntonym[] = "!";

struct Pointer {
  std::string symbol;
  long offset;
  char pos;
  int source, target;  // word numbers from 1; 0 for the whole synset
};

struct Synset {
  int lexFile = 0;
  std::vector<std::string> words;  // blanks in place of underscores, markers dropped
  std::vector<Pointer> pointers;
  std::string gloss;
};

using SynsetTable = std::map<long, Synset>;

bool ReadLines(const std::string& path, std::vector<std::string>* lines, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) lines->push_back(line);
  return true;
}

std::string Word(std::string text) {
  for (char& c : text)
    if (c == '_') c = ' ';
  // Adjective markers: "(a)", "(p)", "(ip)".
  size_t paren = text.find('(');
  if (paren != std::string::npos && !text.empty() && text.back() == ')') text.resize(paren);
  return text;
}

// One line of a data file (wndb format); false when malformed.
bool ParseSynset(const std::string& line, long* offset, Synset* synset) {
  std::istringstream in(line.substr(0, line.find(" | ")));
  std::string type, hexCount;
  int wordCount = 0, pointerCount = 0;
  if (!(in >> *offset >> synset->lexFile >> type >> hexCount)) return false;
  wordCount = int(std::strtol(hexCount.c_str(), nullptr, 16));
  for (int i = 0; i < wordCount; ++i) {
    std::string word, lexId;
    if (!(in >> word >> lexId)) return false;
    synset->words.push_back(Word(word));
  }
  if (!(in >> pointerCount)) return false;
  for (int i = 0; i < pointerCount; ++i) {
    Pointer p;
    std::string pos, sourceTarget;
    if (!(in >> p.symbol >> p.offset >> pos >> sourceTarget) || sourceTarget.size() != 4)
      return false;
    p.pos = pos[0];
    p.source = int(std::strtol(sourceTarget.substr(0, 2).c_str(), nullptr, 16));
    p.target = int(std::strtol(sourceTarget.substr(2).c_str(), nullptr, 16));
    synset->pointers.push_back(p);
  }
  size_t bar = line.find(" | ");
  if (bar != std::string::npos) {
    synset->gloss = line.substr(bar + 3);
    while (!synset->gloss.empty() && synset->gloss.back() == ' ') synset->gloss.pop_back();
  }
  return true;
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// A gloss: definitions and "quoted" examples separated by "; ".
void SplitGloss(const std::string& gloss, std::string* definition,
                std::vector<std::string>* examples) {
  std::vector<std::string> parts;
  std::string part;
  bool quoted = false;
  for (size_t i = 0; i < gloss.size(); ++i) {
    char c = gloss[i];
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) {
      parts.push_back(part);
      part.clear();
      while (i + 1 < gloss.size() && gloss[i + 1] == ' ') ++i;
      continue;
    }
    part.push_back(c);
  }
  parts.push_back(part);
  for (std::string& p : parts) {
    while (!p.empty() && p.back() == ' ') p.pop_back();
    if (p.empty()) continue;
    if (p.front() == '"') {
      std::string example = p.substr(1);
      size_t close = example.rfind('"');
      if (close != std::string::npos) example.resize(close);
      examples->push_back(example);
    } else {
      if (!definition->empty()) *definition += "; ";
      *definition += p;
    }
  }
}

// The words of the synset the pointer names (one word, or all for a whole-synset pointer).
void PointedWords(const std::map<char, SynsetTable>& all, const Pointer& p,
                  std::vector<std::string>* words) {
  char table = p.pos == 's' ? 'a' : p.pos;
  auto t = all.find(table);
  if (t == all.end()) return;
  auto s = t->second.find(p.offset);
  if (s == t->second.end()) return;
  if (p.target == 0) {
    for (const std::string& w : s->second.words) words->push_back(w);
  } else if (size_t(p.target) <= s->second.words.size()) {
    words->push_back(s->second.words[size_t(p.target) - 1]);
  }
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// The words of a lemma that make it a compound: those of a lemma of several words.
std::vector<std::string> Parts(const std::string& lemma) {
  std::vector<std::string> words;
  std::istringstream in(lemma);
  std::string w;
  while (in >> w) words.push_back(w);
  if (words.size() < 2) words.clear();
  return words;
}

bool EndsWith(const std::string& word, const char* end) {
  const size_t n = std::char_traits<char>::length(end);
  return word.size() >= n && word.compare(word.size() - n, n, end) == 0;
}

bool IsVowel(char c) { return std::string("aeiou").find(c) != std::string::npos; }

// The regular forms of a one-word lemma of a part of speech: plurals of nouns; third
// persons, past forms and present participles of verbs. Adjectives and adverbs take only
// their exceptions (WordNet cannot tell which compare with -er).
std::vector<std::string> RegularForms(const std::string& lemma, char letter) {
  std::vector<std::string> forms;
  if (lemma.size() < 2 ||
      lemma.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
    return forms;
  const char last = lemma.back(), before = lemma[lemma.size() - 2];
  std::string s;
  if (EndsWith(lemma, "s") || EndsWith(lemma, "x") || EndsWith(lemma, "z") ||
      EndsWith(lemma, "ch") || EndsWith(lemma, "sh")) {
    s = lemma + "es";
  } else if (last == 'y' && !IsVowel(before)) {
    s = lemma.substr(0, lemma.size() - 1) + "ies";
  } else {
    s = lemma + "s";
  }
  if (letter == 'n') {
    forms.push_back(EndsWith(lemma, "man") ? lemma.substr(0, lemma.size() - 3) + "men" : s);
  } else if (letter == 'v') {
    forms.push_back(s);
    if (last == 'e') {
      forms.push_back(lemma + "d");
      if (!EndsWith(lemma, "ee"))
        forms.push_back(lemma.substr(0, lemma.size() - 1) + "ing");
      else
        forms.push_back(lemma + "ing");
    } else if (last == 'y' && !IsVowel(before)) {
      forms.push_back(lemma.substr(0, lemma.size() - 1) + "ied");
      forms.push_back(lemma + "ing");
    } else {
      forms.push_back(lemma + "ed");
      forms.push_back(lemma + "ing");
    }
  }
  return forms;
}

// The exception lists "<form> <base> ...": forms by base, for one part of speech. A missing
// list gives none.
std::map<std::string, std::vector<std::string>> Exceptions(const std::string& path) {
  std::map<std::string, std::vector<std::string>> forms;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string form, base;
    if (!(words >> form)) continue;
    while (words >> base) forms[Word(base)].push_back(Word(form));
  }
  return forms;
}

// One head word of the spelling lines: its lines by part of speech and its forms, each with
// the category letters of the lines it is a form of.
struct Head {
  std::vector<std::string> lines;
  std::map<std::string, std::string> forms;
  long tagged = 0;
};

// Index lines sorted by their key (the first column), lines of one key in their order.
std::string SortedLines(std::vector<std::string> lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.find('\t')) < b.substr(0, b.find('\t'));
  });
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// The records of an index, sorted by data key (the map's order).
std::string Records(const std::string& index, const std::map<std::string, std::string>& records) {
  std::string text;
  for (const auto& [key, record] : records)
    text += "[record " + index + " " + key + "]\n" + record + "\n";
  return text;
}

// The store: the licence's comment lines, then a table of contents and the parts it lists, in
// its order (dind_store_format.h). Offsets are written with a fixed width, so that the table's
// own length is known before they are.
std::string WithContents(const std::string& comments,
                         const std::vector<std::pair<std::string, std::string>>& parts) {
  constexpr int kWidth = 12;
  std::string table = "[" + std::string(dind_store::kContentsSection) + "]\n";
  size_t tableSize = table.size();
  for (const auto& [name, text] : parts) tableSize += name.size() + 2 * (1 + kWidth) + 1;
  size_t at = comments.size() + tableSize;
  char number[kWidth + 1];
  for (const auto& [name, text] : parts) {
    table += name;
    std::snprintf(number, sizeof number, "%0*zu", kWidth, at);
    table += std::string("\t") + number;
    at += text.size();
    std::snprintf(number, sizeof number, "%0*zu", kWidth, at);
    table += std::string("\t") + number + "\n";
  }
  std::string store = comments + table;
  for (const auto& [name, text] : parts) store += text;
  return store;
}

}  // namespace

std::string LexicographerFile(int number) {
  constexpr int count = int(sizeof kLexicographerFiles / sizeof kLexicographerFiles[0]);
  return number >= 0 && number < count ? kLexicographerFiles[number] : "";
}

bool Convert(const std::string& folder, std::string* store, std::string* error,
             const std::string& hyphenPatterns) {
  std::map<char, SynsetTable> synsets;
  std::string licence;
  for (const PartOfSpeech& part : kParts) {
    std::vector<std::string> lines;
    if (!ReadLines(folder + "/data." + part.file, &lines, error)) return false;
    for (const std::string& line : lines) {
      if (line.empty()) continue;
      if (line[0] == ' ') {
        // The licence header: "  <n> <text>", the same in every data file.
        if (part.letter == 'n') {
          std::istringstream in(line);
          std::string number;
          in >> number;
          std::string text;
          std::getline(in, text);
          while (!text.empty() && text.back() == ' ') text.pop_back();
          licence += "#" + text + "\n";
        }
        continue;
      }
      long offset = 0;
      Synset s;
      if (!ParseSynset(line, &offset, &s)) {
        *error = std::string("malformed line in data.") + part.file + ": " + line.substr(0, 40);
        return false;
      }
      synsets[part.letter][offset] = std::move(s);
    }
  }
  if (licence.empty()) {
    *error = "no licence notice in data.noun";
    return false;
  }

  std::vector<std::string> defsIndex, synoIndex;
  std::map<std::string, std::string> defsRecords, synoRecords;  // by data key
  std::map<std::string, Head> heads;  // the spelling lines, in the lemmas' order
  for (const PartOfSpeech& part : kParts) {
    std::vector<std::string> lines;
    if (!ReadLines(folder + "/index." + part.file, &lines, error)) return false;
    const auto exceptions = Exceptions(folder + "/" + part.file + ".exc");
    const SynsetTable& table = synsets[part.letter];
    const std::string letter(1, part.letter);
    for (const std::string& line : lines) {
      if (line.empty() || line[0] == ' ') continue;
      std::istringstream in(line);
      std::string lemmaText, pos;
      int senseCount = 0, pointerCount = 0;
      if (!(in >> lemmaText >> pos >> senseCount >> pointerCount)) continue;
      for (int i = 0; i < pointerCount; ++i) in >> pos;
      int tagged = 0;
      in >> senseCount >> tagged;
      const std::string lemma = Word(lemmaText);
      const std::string key = lemma + "." + letter;
      // The lemma as its first sense writes it ("British House of Commons"): the index files
      // hold lemmas in lower case.
      std::string display;
      std::string body;
      int sense = 0;
      long offset;
      while (in >> offset) {
        auto it = table.find(offset);
        if (it == table.end()) continue;
        const Synset& s = it->second;
        ++sense;
        for (const std::string& w : s.words)
          if (display.empty() && Lower(w) == lemma) display = w;
        int own = 0;  // the lemma's word number in the synset
        for (size_t w = 0; w < s.words.size(); ++w)
          if (own == 0 && Lower(s.words[w]) == lemma) own = int(w) + 1;
        std::string definition;
        std::vector<std::string> examples;
        SplitGloss(s.gloss, &definition, &examples);
        body += "<sense field=\"" + Escape(LexicographerFile(s.lexFile)) + "\"><def>" +
                Escape(definition) + "</def>";
        for (const std::string& e : examples) body += "<ex>" + Escape(e) + "</ex>";
        std::set<std::string> seen;
        for (const Pointer& p : s.pointers) {
          if (p.symbol != kAntonym || (p.source != 0 && p.source != own)) continue;
          std::vector<std::string> words;
          PointedWords(synsets, p, &words);
          for (const std::string& w : words)
            if (seen.insert(w).second) body += "<ref kind=\"antonym\">" + Escape(w) + "</ref>";
        }
        body += "</sense>";
        // The synset's other words, as this sense's synonyms.
        std::vector<std::string> others;
        for (const std::string& w : s.words)
          if (Lower(w) != lemma) others.push_back(w);
        if (!others.empty()) {
          const std::string synoKey = key + "." + std::to_string(sense);
          synoIndex.push_back(lemma + "\th\t" + letter + "\t0x00\t" + synoKey);
          std::string what;
          for (const std::string& w : others) what += (what.empty() ? "" : " / ") + Escape(w);
          synoRecords.emplace(synoKey, "<syno><what>" + what + "</what></syno>");
        }
      }
      if (sense == 0) continue;
      if (display.empty()) display = lemma;
      defsIndex.push_back(lemma + "\th key2=" + letter + "\t" + letter + "\t0x00\t" + key);
      for (const std::string& w : Parts(lemma))
        defsIndex.push_back(w + "\tc key2=" + letter + "\t" + letter + "\t0x00\t" + key);
      defsRecords.emplace(key, "<entry><what>" + Escape(display) + "</what>" + body + "</entry>");
      Head& head = heads[lemma];
      // No synonym keys: the spelling stand-in's synonyms are words looked up in every index,
      // and WordNet's synonyms have their own index (syno-fr) under the lemma.
      // The fourth column is the key the module looks the entry's records up with: the lemma,
      // as the indexes hold it (so a page shows the lemma's every part of speech).
      head.lines.push_back(display + "\t" + letter + part.nature + "\t" + part.code + "\t" +
                           lemma);
      head.tagged += tagged;
      auto own = exceptions.find(lemma);
      if (own != exceptions.end())
        for (const std::string& f : own->second) head.forms[f] += part.letter;
      if (own == exceptions.end() || part.letter == 'v') {
        for (const std::string& f : RegularForms(lemma, part.letter)) head.forms[f] += part.letter;
      }
    }
  }
  std::string orth, frequencies;
  std::vector<std::pair<std::string, std::string>> forms;  // form, its line
  for (const auto& [lemma, head] : heads) {
    for (const std::string& line : head.lines) orth += line + "\n";
    for (const auto& [f, letters] : head.forms)
      if (f != lemma) forms.emplace_back(Lower(f), f + "\t" + lemma + "\t" + letters + "\n");
    if (head.tagged > 0) frequencies += lemma + "\t" + std::to_string(head.tagged * 100) + "\n";
  }
  std::stable_sort(forms.begin(), forms.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string formLines;
  for (const auto& [key, line] : forms) formLines += line;

  std::string fields = "<fields>";
  for (int i = 0; LexicographerFile(i) != ""; ++i) {
    const std::string name = LexicographerFile(i);
    fields += "<field code=\"" + Escape(name) + "\">" + Escape(name.substr(name.find('.') + 1)) +
              "</field>";
  }
  fields += "</fields>";

  std::vector<std::pair<std::string, std::string>> parts = {
      {"index defs-fr", "[index defs-fr]\n" + SortedLines(defsIndex)},
      {"index syno-fr", "[index syno-fr]\n" + SortedLines(synoIndex)},
      {"index common",
       "[index common]\nfields\t\tz\t0x00\tfields\nregisters\t\tz\t0x00\tregisters\n"},
      {"record defs-fr", Records("defs-fr", defsRecords)},
      {"record syno-fr", Records("syno-fr", synoRecords)},
      {"record common", Records("common", {{"fields", fields}, {"registers", "<registers/>"}})},
      {"orth", "[orth]\n" + orth},
      {"orth forms", "[orth forms]\n" + formLines},
      {"freq", "[freq]\n" + frequencies},
  };
  if (!hyphenPatterns.empty())
    parts.emplace_back("hyphen", "[hyphen]\npatterns " + hyphenPatterns + "\n");
  // A part without anything to list is left out of the table (an index without lines keeps
  // its section line, so it stays in).
  std::vector<std::pair<std::string, std::string>> kept;
  for (auto& part : parts)
    if (!part.second.empty()) kept.push_back(std::move(part));
  *store = WithContents(
      "# A dictionary store converted from WordNet 3.0 (Princeton University), under its\n"
      "# licence:\n" +
          licence + "\n",
      kept);
  return true;
}

}  // namespace wordnet_store
