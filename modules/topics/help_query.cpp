#include "modules/topics/help_query.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/text/char_database.h"

namespace {

// Folded forms of U+00C0 to U+00FF: lower case, accents removed; ×, ß, ÷, æ and þ stay.
constexpr char16_t kLatin1Folds[64] = {
    u'a', u'a', u'a', u'a', u'a', u'a', u'\u00E6', u'c',  // À Á Â Ã Ä Å Æ Ç
    u'e', u'e', u'e', u'e', u'i', u'i', u'i', u'i',       // È É Ê Ë Ì Í Î Ï
    u'd', u'n', u'o', u'o', u'o', u'o', u'o', u'\u00D7',  // Ð Ñ Ò Ó Ô Õ Ö ×
    u'o', u'u', u'u', u'u', u'u', u'y', u'\u00FE', u'\u00DF',  // Ø Ù Ú Û Ü Ý Þ ß
    u'a', u'a', u'a', u'a', u'a', u'a', u'\u00E6', u'c',       // à á â ã ä å æ ç
    u'e', u'e', u'e', u'e', u'i', u'i', u'i', u'i',            // è é ê ë ì í î ï
    u'd', u'n', u'o', u'o', u'o', u'o', u'o', u'\u00F7',       // ð ñ ò ó ô õ ö ÷
    u'o', u'u', u'u', u'u', u'u', u'y', u'\u00FE', u'y',       // ø ù ú û ü ý þ ÿ
};

char16_t Fold(char16_t u) {
  if (u >= u'A' && u <= u'Z') return char16_t(u - u'A' + u'a');
  if (u >= 0xC0 && u <= 0xFF) return kLatin1Folds[u - 0xC0];
  switch (u) {
    case u'\u0152': return u'\u0153';  // Œ
    case u'\u0160': case u'\u0161': return u's';  // Š š
    case u'\u017D': case u'\u017E': return u'z';  // Ž ž
    case u'\u0178': return u'y';       // Ÿ
    case u'\u2019': return u'\'';      // right single quotation mark
    default: return u;
  }
}

// Small words in their folded form: articles, prepositions, pronouns and the words of a
// question.
const char16_t* const kSmallWords[] = {
    u"a",      u"au",    u"aux",      u"avec",  u"c",     u"ce",    u"ces",   u"comment",
    u"d",      u"dans",  u"de",       u"des",   u"du",    u"elle",  u"en",    u"est",
    u"et",     u"faire", u"il",       u"j",     u"je",    u"l",     u"la",    u"le",
    u"les",    u"m",     u"ma",       u"me",    u"mes",   u"mon",   u"n",     u"ne",
    u"nous",   u"on",    u"ou",       u"par",   u"pas",   u"peut",  u"pour",  u"pourquoi",
    u"puis",   u"qu",    u"quand",    u"que",   u"quel",  u"quelle", u"quelles", u"quels",
    u"qui",    u"quoi",  u"s",        u"sa",    u"se",    u"ses",   u"son",   u"sur",
    u"t",      u"tu",    u"un",       u"une",   u"vous",  u"y",
};

bool IsWordUnit(char16_t u) { return TXT_IsLetterClass(u) || (u >= u'0' && u <= u'9'); }

struct Token {
  std::u16string folded;
  size_t begin;
  size_t end;
};

std::vector<Token> Tokens(const std::u16string& text) {
  std::vector<Token> out;
  for (size_t i = 0; i < text.size();) {
    if (!IsWordUnit(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && IsWordUnit(text[j])) ++j;
    out.push_back({FoldHelpText(text.substr(i, j - i)), i, j});
    i = j;
  }
  return out;
}

// The texts the viewer's search compares with: the title and each keyword of every topic.
void CollectTexts(const TopicNode* node, std::vector<std::u16string>* out) {
  if (node == nullptr) return;
  if (node->id[0] != 0) {
    out->push_back(node->title);
    const std::u16string keywords(node->keywords);
    for (size_t start = 0; start <= keywords.size();) {
      const size_t tab = std::min(keywords.find(u'\t', start), keywords.size());
      if (tab > start) out->push_back(keywords.substr(start, tab - start));
      start = tab + 1;
    }
  }
  for (int32_t i = 0; i < node->childCount; ++i) CollectTexts(node->children[i], out);
}

void TreeOrder(const TopicNode* node, std::map<const TopicNode*, size_t>* order) {
  if (node == nullptr) return;
  order->emplace(node, order->size());
  for (int32_t i = 0; i < node->childCount; ++i) TreeOrder(node->children[i], order);
}

void AddUnique(std::vector<std::u16string>* list, const std::u16string& s) {
  if (!s.empty() && std::find(list->begin(), list->end(), s) == list->end()) list->push_back(s);
}

// The texts' words, and where each folded word stands, so that a run of query words is only
// compared where its first word is.
struct TextWords {
  std::vector<std::vector<Token>> tokens;  // per text
  std::unordered_map<std::u16string, std::vector<std::pair<size_t, size_t>>> places;
  size_t longest = 0;  // the most words of one text: no longer run can match

  explicit TextWords(const std::vector<std::u16string>& texts) {
    for (size_t t = 0; t < texts.size(); ++t) {
      tokens.push_back(Tokens(texts[t]));
      longest = std::max(longest, tokens.back().size());
      for (size_t k = 0; k < tokens.back().size(); ++k)
        places[tokens.back()[k].folded].emplace_back(t, k);
    }
  }
};

// A query word with the forms it matches. Small words match any small word.
struct QueryWord {
  bool small;
  std::vector<std::u16string> forms;
};

bool WordMatches(const QueryWord& word, const Token& token) {
  if (word.small) return IsSmallHelpWord(token.folded);
  return std::find(word.forms.begin(), word.forms.end(), token.folded) != word.forms.end();
}

// The spellings of the texts whose tokens match the run of words (never starting with a small
// word), in text order.
void RunSpellings(const QueryWord* run, size_t length, const std::vector<std::u16string>& texts,
                  const TextWords& words, std::vector<std::u16string>* out) {
  std::vector<std::pair<size_t, size_t>> starts;
  for (const std::u16string& form : run[0].forms) {
    const auto found = words.places.find(form);
    if (found != words.places.end())
      starts.insert(starts.end(), found->second.begin(), found->second.end());
  }
  std::sort(starts.begin(), starts.end());
  for (const auto& [t, k] : starts) {
    const std::vector<Token>& tokens = words.tokens[t];
    if (k + length > tokens.size()) continue;
    bool all = true;
    for (size_t m = 1; m < length && all; ++m) all = WordMatches(run[m], tokens[k + m]);
    if (!all) continue;
    const size_t begin = tokens[k].begin, end = tokens[k + length - 1].end;
    AddUnique(out, texts[t].substr(begin, end - begin));
  }
}

// Every place of a text where the folded query occurs, as the text spells it.
void PartSpellings(const std::u16string& query, const std::vector<std::u16string>& texts,
                   std::vector<std::u16string>* out) {
  const std::u16string folded = FoldHelpText(query);
  if (folded.empty()) return;
  for (const std::u16string& text : texts) {
    const std::u16string foldedText = FoldHelpText(text);
    for (size_t at = foldedText.find(folded); at != std::u16string::npos;
         at = foldedText.find(folded, at + 1)) {
      AddUnique(out, text.substr(at, folded.size()));
    }
  }
}

// The query with its blanks reduced to single spaces and trimmed.
std::u16string Normalised(const std::u16string& query) {
  std::u16string out;
  for (char16_t u : query) {
    const bool blank = u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\u00A0';
    if (blank) {
      if (!out.empty() && out.back() != u' ') out += u' ';
    } else {
      out += u;
    }
  }
  while (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

// Asks the viewer's search with each spelling not asked yet and adds the hits up per topic.
void Ask(TopicNode* root, const std::vector<std::u16string>& spellings, HelpSearch* search,
         std::map<TopicNode*, float>* scores) {
  for (const std::u16string& spelling : spellings) {
    if (std::find(search->asked.begin(), search->asked.end(), spelling) != search->asked.end())
      continue;
    search->asked.push_back(spelling);
    const std::vector<TopicHit> hits = SearchTopics(root, spelling);
    if (!hits.empty()) search->found.push_back(spelling);
    for (const TopicHit& hit : hits) (*scores)[hit.node] += hit.score;
  }
}

}  // namespace

std::u16string FoldHelpText(const std::u16string& text) {
  std::u16string out(text);
  for (char16_t& u : out) u = Fold(u);
  return out;
}

bool IsSmallHelpWord(const std::u16string& folded) {
  for (const char16_t* w : kSmallWords)
    if (folded == w) return true;
  return false;
}

std::vector<std::u16string> HelpWordForms(const std::u16string& folded) {
  std::vector<std::u16string> forms = {folded};
  const size_t n = folded.size();
  auto endsWith = [&](const std::u16string& end) {
    return n > end.size() && folded.compare(n - end.size(), end.size(), end) == 0;
  };
  if (endsWith(u"aux")) AddUnique(&forms, folded.substr(0, n - 3) + u"al");
  if (endsWith(u"al")) AddUnique(&forms, folded.substr(0, n - 2) + u"aux");
  if (n > 2 && (folded.back() == u's' || folded.back() == u'x')) {
    AddUnique(&forms, folded.substr(0, n - 1));
  } else if (n > 1) {
    AddUnique(&forms, folded + u"s");
    AddUnique(&forms, folded + u"x");
  }
  return forms;
}

HelpSearch SearchHelp(TopicNode* root, const std::u16string& query) {
  HelpSearch search;
  const std::u16string typed = Normalised(query);
  if (root == nullptr || typed.empty()) return search;
  std::vector<std::u16string> texts;
  CollectTexts(root, &texts);
  std::map<TopicNode*, float> scores;

  // 1. As typed.
  Ask(root, {typed}, &search, &scores);
  // 2. Runs of its words, longest first; a run never starts or ends with a small word. A run
  // longer than every text cannot match, which keeps a long query's work in proportion to it.
  const TextWords textWords(texts);
  std::vector<QueryWord> words;
  for (const Token& t : Tokens(typed)) {
    const bool small = IsSmallHelpWord(t.folded);
    words.push_back({small, small ? std::vector<std::u16string>{} : HelpWordForms(t.folded)});
  }
  for (size_t length = std::min(words.size(), textWords.longest); scores.empty() && length > 0;
       --length) {
    std::vector<std::u16string> spellings;
    for (size_t start = 0; start + length <= words.size(); ++start) {
      if (words[start].small || words[start + length - 1].small) continue;
      RunSpellings(&words[start], length, texts, textWords, &spellings);
    }
    Ask(root, spellings, &search, &scores);
  }
  // 3. Part of a word.
  if (scores.empty()) {
    std::vector<std::u16string> spellings;
    PartSpellings(typed, texts, &spellings);
    Ask(root, spellings, &search, &scores);
  }

  std::map<const TopicNode*, size_t> order;
  TreeOrder(root, &order);
  for (const auto& [node, score] : scores) search.hits.push_back({node, score});
  std::sort(search.hits.begin(), search.hits.end(), [&](const TopicHit& a, const TopicHit& b) {
    if (a.score != b.score) return a.score > b.score;
    return order.at(a.node) < order.at(b.node);
  });
  return search;
}
