/*
 * Finds first name and surname pairs among a phrase's grammar word records and records each as a
 * correction item of the open session. PN_CsmIS opens the session with a zeroed item array,
 * PN_CsmPV runs once per phrase and PN_CsmES frees everything; all state sits in g_session, so a
 * phrase is recorded only while a session is open. PN_CsmPV sets one flag word per word from its
 * analyses and separators, then hands each proper-name or joined-surname word from the second on
 * to CheckWord, which walks back to the first names, looks the surname up and adds an item through
 * PN_AddCorrectionItem. PN_CsmGCI and the accessors read items and flags afterwards.
 */
#include "modules/propernames/name_check.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "modules/propernames/name_forms.h"
#include "modules/propernames/typopress_state.h"

namespace {

struct Session {
  CorrectionItem* items = nullptr;
  // Number of the last item: PN_CsmPV resets it to 1, so a phrase's items are numbered from 2 and
  // overwrite the previous phrase's.
  uint8_t count = 0;
  uint8_t capacity = 0;
  bool open = false;
  uint16_t* work = nullptr;  // one flag word per word, grown to the largest phrase
  int16_t workSize = 0;
  PnPhrase phrase{};  // the records of the last CsmPV
  // The look-up's and FAWs's text buffers, made once per session and cleared before each
  // use.
  std::unique_ptr<PnTextBuffer> lookup, forms, assoc0, assoc1;
};
Session g_session;

// A particle begins with one of these letters and is at most kPnMaxParticle bytes long.
constexpr char kParticleStarts[] = "dtvDTV";
constexpr size_t kPnMaxParticle = 5;

// Empty for a word with missing or reversed pointers.
std::string WordText(const GrammarWordRecord& r) {
  if (r.word.start == nullptr || r.word.end == nullptr || r.word.end < r.word.start) return "";
  return std::string(r.word.start, r.word.end);
}

// The text from the start of word `from` to the end of word `to` (both from 0).
std::string Span(const GrammarWordRecord* w, int from, int to) {
  // The span runs from the first word's start to the last word's end, so what lies between the
  // words belongs to it.
  const char* b = w[from].word.start;
  const char* e = w[to].word.end;
  if (b == nullptr || e == nullptr || e < b) return "";
  return std::string(b, e);
}

// The flag word of one record; the byte after its entries is read only when a word follows.
uint16_t FirstPassFlags(const GrammarWordRecord& r, bool last, bool* separatorAfter) {
  uint16_t f = 0;
  *separatorAfter = false;
  if ((r.word.flags & kWordCapitalFirst) != 0) f |= kPnWordCapital;
  if (const uint8_t* a = r.word.analysis) {
    const int n = a[0];
    for (int k = 0; k < n; ++k) {
      const uint8_t* e = a + 1 + 4 * k;
      if (e[0] == kPnCodeEndScan) break;
      // An entry in the name range marks a first name, and a proper name when its third byte has
      // kPnProperNameBit; any other entry of a capitalised word marks a first name as well.
      if (e[0] >= kPnCodeNameFirst && e[0] <= kPnCodeNameLast) {
        f |= kPnWordFirstName;
        if ((e[2] & kPnProperNameBit) != 0) f |= kPnWordProperName;
      } else if ((f & kPnWordCapital) != 0) {
        f |= kPnWordFirstName;
      }
    }
    *separatorAfter = !last && a[1 + 4 * n] == kPnSeparatorByte;
  }
  const char* b = r.word.start;
  const char* e = r.word.end;
  // strchr also matches the terminating NUL, hence the separate test of *b.
  if (b != nullptr && e != nullptr && e > b && size_t(e - b) <= kPnMaxParticle &&
      std::strchr(kParticleStarts, *b) != nullptr && *b != 0 &&
      PN_IsListedParticle(b, size_t(e - b)))
    f |= kPnWordParticle;
  return f;
}

bool GrowWork(int16_t count) {
  // The array only grows; after a failed realloc the old array and size stay in place.
  if (count <= g_session.workSize) return true;
  auto* grown =
      static_cast<uint16_t*>(std::realloc(g_session.work, size_t(count) * sizeof(uint16_t)));
  if (grown == nullptr) return false;
  g_session.work = grown;
  g_session.workSize = count;
  return true;
}

void FreeWork() {
  std::free(g_session.work);
  g_session.work = nullptr;
  g_session.workSize = 0;
}

// The flag word of word n (from 1).
uint16_t& Flags(int n) { return g_session.work[n - 1]; }

// The word before `r` (numbers from 1), moving one word further back over a particle.
int Before(int r) {
  // The b > 1 test keeps the step from reaching word 0: r = 4 with word 3 a joined particle gives
  // 2.
  int b = r - 1;
  if (b > 1 && (Flags(b) & kPnWordParticle) != 0 && (Flags(b) & kPnWordSeparatorBefore) == 0) --b;
  return b;
}

// i is the number, from 1, of a surname's last word. The word r1 before it must be a first name;
// the surname from r1 + 1 through i is folded and looked up, then matched either through the first
// names among its forms or through a first name's associations, and a match adds an item.
void CheckWord(GrammarWordRecord* w, int count, int i) {
  auto f = [](int n) -> uint16_t& { return Flags(n); };
  if (i < count && (f(i + 1) & kPnWordFirstName) != 0 && (f(i + 1) & kPnWordSeparatorBefore) == 0)
    return;  // the name goes on in the next word
  // One further back when word i is the second half of a joined surname, and then over a joined
  // particle, which thereby joins the surname. r2 and r3 are earlier words, each joined to the
  // next, for first names of two or three words.
  int r1 = i - 1;
  if ((f(i) & kPnWordJoinedSurname) != 0 && (f(r1) & kPnWordSeparatorBefore) == 0) r1 = i - 2;
  if (r1 < 1) return;
  if ((f(r1) & kPnWordParticle) != 0 && (f(r1) & kPnWordSeparatorBefore) == 0 && r1 != 1) --r1;
  int r2 = 0, r3 = 0;
  if (r1 != 1 && (f(r1) & kPnWordSeparatorBefore) == 0) r2 = Before(r1);
  if (r2 >= 1 && r2 != 1 && (f(r2) & kPnWordSeparatorBefore) == 0) r3 = Before(r2);
  if (r2 < 1) r2 = 0;
  if (r3 < 1) r3 = 0;
  if ((f(r1) & kPnWordFirstName) == 0) return;

  // Span counts from 0, so this runs from the word after r1 through word i: in "Jean de Gaulle", i
  // = 3 and r1 = 1 give "de Gaulle".
  std::string surname = Span(w, r1, i - 1);
  if (surname.empty() || surname.size() > kPnMaxSurname) return;
  for (char& c : surname) c = static_cast<char>(PN_Fold(static_cast<uint8_t>(c)));
  const GrammarWordRecord* next =
      i < count && (f(i + 1) & kPnWordSeparatorBefore) == 0 ? &w[i] : nullptr;
  PnTextBuffer lookup;
  const PnLookupResult found =
      PN_LookupProperName(surname.c_str(), next, lookup.get(), kPnLookupSuffix);
  // PN_CsmPV's loop reads flags afresh, so the next word is then checked too, as the second half
  // of this surname.
  if (found == kPnFoundWithNext) f(i + 1) |= kPnWordJoinedSurname;
  if (found != kPnFound) return;

  char listA[kPnFormListSize], listB[kPnFormListSize];
  PN_CollectNameForms(listA, sizeof listA, listB, lookup.text(), kPnCheckFormFlags);
  // The item covers word r1 through word i: "Jean de Gaulle" gives first word 0 and 3 words.
  int span = i - r1;
  uint8_t kind = 0;
  // First way: the written first names among the surname's forms.
  const std::string first = WordText(w[r1 - 1]);
  // A first name holding a separator is looked up in listB, any other in listA.
  bool match = PN_FindNameForm(PN_HasSeparator(first.c_str()) ? listB : listA, first.c_str(),
                               &kind) != nullptr;
  const bool useR2 =
      r2 != 0 && (f(r1) & kPnWordSeparatorBefore) == 0 && (f(r2) & kPnWordFirstName) != 0;
  const bool useR3 =
      useR2 && r3 != 0 && (f(r2) & kPnWordSeparatorBefore) == 0 && (f(r3) & kPnWordFirstName) != 0;
  // A two-word first name from r2 is tried before a three-word one from r3, and a match replaces
  // the single-word result.
  if (useR2) {
    uint8_t k2 = 0;
    if (PN_FindNameForm(listB, Span(w, r2 - 1, r1 - 1).c_str(), &k2) != nullptr) {
      match = true;
      kind = k2;
      span = i - r2;
    } else if (useR3 && PN_FindNameForm(listB, Span(w, r3 - 1, r1 - 1).c_str(), &k2) != nullptr) {
      match = true;
      kind = k2;
      span = i - r3;
    }
  }
  if (match) {
    PN_AddCorrectionItem(w, (i - 1) - span, span + 1, kind, 0);
    return;
  }
  // Second way: the surname among the associations of a first name.
  const PnSpelling& s = PN_State().spelling;
  if (s.FAWs == nullptr) return;
  PnTextBuffer& forms = *g_session.forms;
  PnTextBuffer& assoc0 = *g_session.assoc0;
  PnTextBuffer& assoc1 = *g_session.assoc1;
  FormsRequest request{};
  request.version = kPnFormsRequestVersion;
  request.forms = forms.get();
  request.association0 = assoc0.get();
  request.association1 = assoc1.get();
  bool found2 = false;
  // The first-name starts are tried in turn with cleared buffers; a later match replaces an
  // earlier one, so the widest matching span wins.
  for (int r : {r1, useR2 ? r2 : 0, useR3 ? r3 : 0}) {
    if (r == 0) continue;
    forms.clear();
    assoc0.clear();
    assoc1.clear();
    const std::string word = WordText(w[r - 1]);
    s.FAWs(PN_State().lists.index, word.c_str(), &request, 0, kPnAssociationOptions);
    uint8_t k = 0;
    if (PN_FindNameInList(surname.c_str(), assoc1.text(), listA, listB, &k) != nullptr) {
      found2 = true;
      kind = k;
      span = i - r;
    }
  }
  if (found2) PN_AddCorrectionItem(w, (i - 1) - span, span + 1, kind, 1);
}

}  // namespace

// Returns 1 with a session open, 0 when the check is off or allocation fails; an already open
// session keeps its items.
int16_t PN_CsmIS() {
  if (PN_State().enabled == 0) return 0;
  if (!g_session.open) {
    // Zeroed, so that item 1 and the bytes the check never writes read as 0.
    auto* items =
        static_cast<CorrectionItem*>(std::calloc(kPnItemCapacity, sizeof(CorrectionItem)));
    if (items == nullptr) return 0;
    g_session.items = items;
    g_session.count = 0;
    g_session.capacity = kPnItemCapacity;
    g_session.open = true;
  }
  return 1;
}

// Always 0, and with the check off nothing is freed even if a session is open.
int16_t PN_CsmES() {
  if (PN_State().enabled == 0 || !g_session.open) return 0;
  std::free(g_session.items);
  FreeWork();
  g_session = Session{};  // frees the text buffers too
  return 0;
}

// Always returns 0. The phrase is reset first, so PN_LastPhrase and PN_WordFlags show nothing for
// a phrase that was not recorded.
int16_t PN_CsmPV(int32_t, GrammarWordRecord* words, int16_t count) {
  if (PN_State().enabled == 0 || words == nullptr || count <= 0) return 0;
  g_session.phrase = PnPhrase{};
  if (!g_session.open) return 0;  // nothing could be recorded
  g_session.count = 1;
  // Without a work array nothing is recorded.
  if (!GrowWork(count)) return 0;
  // Made on the first recorded phrase and kept until PN_CsmES.
  if (g_session.lookup == nullptr) {
    g_session.lookup = std::make_unique<PnTextBuffer>();
    g_session.forms = std::make_unique<PnTextBuffer>();
    g_session.assoc0 = std::make_unique<PnTextBuffer>();
    g_session.assoc1 = std::make_unique<PnTextBuffer>();
  }
  g_session.phrase = PnPhrase{words, count};
  uint16_t* f = g_session.work;
  bool separatorAfter = false;
  for (int i = 0; i < count; ++i) {
    // The separator byte read after word i marks word i + 1.
    const bool separatorBefore = separatorAfter;
    f[i] = FirstPassFlags(words[i], i + 1 == count, &separatorAfter);
    if (separatorBefore) f[i] |= kPnWordSeparatorBefore;
  }
  // From word 2, since a surname needs a word before it.
  for (int i = 2; i <= count; ++i) {
    const uint16_t fi = f[i - 1];
    if ((fi & (kPnWordProperName | kPnWordJoinedSurname)) == 0) continue;
    if ((fi & kPnWordSeparatorBefore) != 0) continue;
    CheckWord(words, count, i);
  }
  return 0;
}

int16_t PN_CsmGCI(uint8_t number, CorrectionItem** out) {
  // Number 1 names the slot PN_AddCorrectionItem never fills.
  if (out == nullptr || g_session.items == nullptr || number < 1 || number > g_session.count)
    return 0;
  *out = &g_session.items[number - 1];
  return 1;
}

int32_t PN_AddCorrectionItem(GrammarWordRecord* words, int firstWord, int wordCount, uint8_t kind,
                             uint8_t way) {
  // A full array drops the item and returns 0.
  if (!g_session.open || g_session.items == nullptr || g_session.count >= g_session.capacity)
    return 0;
  CorrectionItem& item = g_session.items[g_session.count];
  item.firstWord = static_cast<uint8_t>(firstWord);
  item.wordCount = static_cast<uint8_t>(wordCount);
  item.one2 = 1;
  item.kind = kind;
  item.one4 = 1;
  item.way = way;
  item.zero6 = 0;
  ++g_session.count;
  // Only the first item on a word marks it, with the grammar registration plus one and that item's
  // number.
  GrammarWordRecord& w = words[firstWord];
  if (w.ownerMark == 0) {
    w.ownerMark = static_cast<uint8_t>(PN_State().grammarRegistration + 1);
    w.itemNumber = g_session.count;
  }
  return 1;
}

PnPhrase PN_LastPhrase() { return g_session.phrase; }
// Counts the unfilled item 1 too once PN_CsmPV has run.
int PN_ItemCount() { return g_session.items != nullptr ? g_session.count : 0; }
const CorrectionItem* PN_Item(int number) {
  if (g_session.items == nullptr || number < 1 || number > g_session.count) return nullptr;
  return &g_session.items[number - 1];
}
uint16_t PN_WordFlags(int index) {
  // Index from 0; any word outside the last recorded phrase gives 0.
  if (index < 0 || index >= g_session.phrase.count || g_session.work == nullptr) return 0;
  return g_session.work[index];
}
