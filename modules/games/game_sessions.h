// Letterplay's module protocol and its game sessions: at most two sessions (slots 0 and 1),
// process-global, each opened for one game mode with that mode's lexicon and the sibling
// functions it binds by name. Exports are extern "C"; the engine calls them on one thread at a
// time and the module keeps no lock.
#pragma once
#include <cstdint>

#include "interfaces/games_module.h"
#include "modsupport/module_records.h"
#include "modules/games/game_siblings.h"
#include "platform/system/export.h"

struct TextBuffer;
struct WordList;

// Results of the game exports.
enum GameResult : int16_t {
  kGameOk = 0,
  kGameBadSlot = -1,  // also GSOp without a record
  kGameNoMemory = -2,
  kGameUnbound = -4,    // a needed function is missing
  kGameNoLexicon = -5,  // the game lexicon could not be read
  kGameNoFreeSlot = int16_t(0xFFFD),
  kGameFreeSlot = int16_t(0xFFFE),
  kGameSessionNotClosed = 0xFC,
};

// Play actions of GPly besides the puzzles'.
enum GameAction : int32_t {
  kActionBaseForm = 2,
  kActionHint = 3,
  kActionCheckWord = 4,
};
// Flags of the actions.
enum : int32_t {
  kBaseFormWider = 1,            // action 2: BdFLwO options 0x8018 instead of 0x8010
  kHintNumberMask = 0xFF,        // action 3: the hint number
  kHintWholeDefinition = 0x100,  // hint 5: no cut at 200 bytes
};
inline constexpr int kGameSlots = 2;
inline constexpr int32_t kDefinitionHintMax = 200;

// One game session.
struct GameSession {
  GameOpenRecord record;
  WordList* lexicon;
  int16_t letters;
  int32_t (*play)(GameSession* session, int32_t action, int32_t flags, const char* text,
                  TextBuffer* output);
  int32_t (*solve)(GameSession* session, const int16_t* dictionaries, int32_t flags,
                   const char* pattern, TextBuffer* output);
  intptr_t spellingModule;
  intptr_t dictionaryModule;
  int32_t dictionarySession;
  GameSiblings siblings;
};

// The definitions (//def) of a dictionary entry given as UTF-16 XML, each as Windows-1252 text
// and a line feed appended to output; answers how many.
int32_t DefinitionHint(const TextBuffer* entry, TextBuffer* output);
// The lexicon's path: the data folder, the two-character folder, "Letterplay <mode>"; false
// when the folder name is not two letters or digits.
bool GameLexiconPath(const char* dataFolder, const char folder[2], int16_t mode, char* path,
                     int32_t size);

BREV_EXPORT int16_t iDLL(int32_t engine, int32_t modeWord, ModuleInitRecord* record,
                         const uint8_t* pseudoPairs);
BREV_EXPORT int32_t eDLL();
BREV_EXPORT int16_t pDLL();
BREV_EXPORT intptr_t ifDL(int16_t selector, int32_t kind, intptr_t third);
BREV_EXPORT void sDLL(int16_t count, SiblingModuleItem* items);
BREV_EXPORT int16_t VeSi(void* out);
BREV_EXPORT int16_t ANPCs(char* text, const char* listText, int16_t mode);
BREV_EXPORT int16_t GSOp(const GameOpenRecord* record);
BREV_EXPORT int16_t GCgG(int16_t slot, int16_t mode);
BREV_EXPORT int32_t GPly(int16_t slot, int32_t action, int32_t flags, const char* text,
                         TextBuffer* output);
BREV_EXPORT int32_t GSlv(int16_t slot, const int16_t* dictionaries, int32_t flags,
                         const char* pattern, TextBuffer* output);
BREV_EXPORT int16_t GSCl(int16_t slot);
