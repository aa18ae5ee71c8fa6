// The word-games module's records handed by pointer inside one process: the caller's record
// of a game session's open, and the records of the two look-ups the module asks of the
// dictionary data module ('DiNd'): a search of the entries of a word and the retrieval of
// one entry. Shared by the games module and the stand-in of the data module. Records belong
// to the caller for the duration of a call; field order as the callers fill them, native
// pointers and pointer-sized module handles.
#pragma once
#include <cstddef>
#include <cstdint>

struct TextBuffer;
struct EngineList;

// GSOp's argument.
struct GameOpenRecord {
  int16_t reserved;           // copied only
  char folder[2];             // the game lexicon's folder under the engine's data folder
  int16_t mode;               // GameMode
  intptr_t spellingModule;    // 'Orth' "FR"; 0 asks the engine
  intptr_t dictionaryModule;  // 'DiNd'; 0 asks the engine
  int32_t unused;             // not kept
  int32_t dictionarySession;  // 0 makes the module open one
};

enum GameMode : int16_t {
  kGamePatternSolver = 0,
  kGameAnagram = 1,
  kGameTwoWordAnagram = 6,
};

// DIC_Search's request: the entries of a word.
struct DicSearchRequest {
  int32_t version;   // kDicSearchVersion
  const char* word;  // Windows-1252
  int32_t reserved1;
  const int32_t* option1;  // points to 1
  int32_t option2;         // 1
  const int32_t* option3;  // points to 1
  int32_t option4;         // 1
};
// DIC_Search's result: one line per entry (first column the entry's key) in the list.
struct DicSearchResult {
  int32_t version;  // kDicSearchVersion
  EngineList* list;
};
inline constexpr int32_t kDicSearchVersion = 0x10000;

// DIC_Retrieve's request and result: the entry of a key as UTF-16 XML in the buffer.
struct DicRetrieveRequest {
  int32_t version;  // kDicRetrieveVersion
  const char* key;
  int32_t maximum;  // 128
};
struct DicRetrieveResult {
  int32_t version;  // kDicRetrieveVersion
  int32_t reserved;
  TextBuffer* buffer;
};
inline constexpr int32_t kDicRetrieveVersion = 1;

// (session, request, result, 0) -> 0 when found (kDataDone of dictionary_data.h).
using DicSearchFunction = int32_t (*)(int32_t session, const DicSearchRequest* request,
                                      DicSearchResult* result, int32_t reserved);
using DicRetrieveFunction = int32_t (*)(int32_t session, const DicRetrieveRequest* request,
                                        DicRetrieveResult* result, int32_t reserved);

static_assert(offsetof(GameOpenRecord, mode) == 4 && offsetof(GameOpenRecord, spellingModule) == 8);
static_assert(offsetof(DicSearchRequest, word) == 8 && offsetof(DicSearchResult, list) == 8);
static_assert(offsetof(DicRetrieveResult, buffer) == 8);
