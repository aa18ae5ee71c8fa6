// The proper-name module's process-global state (one instance): what iDLL keeps of its start,
// the bound exports of the spelling and grammar modules, the registration with the grammar
// module, the switch and word lists of ifDL -500, and the 512-byte character block (class
// table then fold table) the engine receives through ifDL 53. Engine thread only; nothing is
// locked.
#pragma once
#include <cstddef>
#include <cstdint>

#include "interfaces/english_module.h"
#include "interfaces/english_search.h"
#include "interfaces/propernames_module.h"
#include "modules/english/capitalisation.h"
#include "modules/wordlist/word_query.h"

// Character classes of the class table the module's code tests.
enum : int8_t {
  kPnClassOther = 0,
  kPnClassLower = 1,
  kPnClassUpper = 2,
  kPnClassApostrophe = 3,
  kPnClassHyphen = 4,
  kPnClassMark = 5,
  kPnClassDigit = 6,
  kPnClassSeparator = -1,
  kPnClassTab = -2,
  kPnClassStop = -3,
  kPnClassExclamation = -4,
  kPnClassLineEnd = -5,
};
// A class byte of the engine's pairs stored as the tab class.
constexpr uint8_t kPnPairTabClass = 0x40;

struct PnCharBlock {
  int8_t classes[256];
  uint8_t fold[256];
};
static_assert(sizeof(PnCharBlock) == 512);

// The spelling module's exports in their exact forms.
using PnInWLS = decltype(&InWLS);
using PnRdLi = decltype(&RdLi);
using PnEnWLS = decltype(&EnWLS);
using PnPSCs = decltype(&PSCs);
using PnANPCs = decltype(&CAP_ApplyCaseMode);
using PnFAWs = int16_t (*)(int16_t index, const char* word, FormsRequest* request, int32_t unused,
                           int32_t options);

struct PnSpelling {
  intptr_t module;
  PnFAWs FAWs;
  PnPSCs PSCs;
  PnANPCs ANPCs;
  PnInWLS InWLS;
  PnRdLi RdLi;
  PnEnWLS EnWLS;
};

// The grammar module's registration before it is made.
constexpr int16_t kPnNotRegistered = -1;
// The binding flag's values within one iDLL call.
constexpr int32_t kPnBindingUnset = 100;
constexpr int32_t kPnBindingMade = 1;

struct TypopressState {
  int8_t mode;
  uint8_t dialectIndex;
  int16_t dialectCode;  // first character in the low byte
  int32_t bindingFlag;
  intptr_t resourceReference;
  NameResolver resolver;
  PnSpelling spelling;
  intptr_t grammarModule;
  ModuleInfoEntry grammarInfo;
  FEiCFunction grammarFEiC;
  int16_t grammarRegistration;
  int16_t enabled;
  XprsDictParams lists;
  bool myAnSeen;
  PnCharBlock chars;
};

TypopressState& PN_State();
// Empties the state (no module bound, not registered, not enabled) and restores the default
// class and fold tables.
void PN_ResetState();

inline int8_t PN_Class(uint8_t c) { return PN_State().chars.classes[c]; }
inline uint8_t PN_Fold(uint8_t c) { return PN_State().chars.fold[c]; }
// The default tables before the engine's pairs.
void PN_DefaultCharBlock(PnCharBlock* block);

// The particles of names, framed and separated by '/' (0x92 is the right single quote).
extern const char kPnParticles[];
// 1 when "/" + the word (folded) + "/" occurs in the particle list folded the same way.
bool PN_IsListedParticle(const char* word, size_t length);

// The word list that proper names are looked up in (the second of the announced lists), or
// null while no list was announced.
const WordList* PN_NameList();

// An engine text buffer made with NwBP and freed with FrBP when it goes.
class PnTextBuffer {
 public:
  PnTextBuffer();
  ~PnTextBuffer();
  PnTextBuffer(const PnTextBuffer&) = delete;
  PnTextBuffer& operator=(const PnTextBuffer&) = delete;
  TextBuffer* get() { return &buffer_; }
  // The text so far ("" for an empty or unmade buffer).
  const char* text() const;
  void clear();

 private:
  TextBuffer buffer_{};
  bool made_ = false;
};
