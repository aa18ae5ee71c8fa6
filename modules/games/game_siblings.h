// The functions of the sibling modules a game session binds by name: the spelling module's
// search, analysis, base-form and form exports and the dictionary data module's look-ups.
#pragma once
#include <cstdint>
#include <type_traits>

#include "interfaces/english_exports.h"
#include "interfaces/english_records.h"
#include "interfaces/games_module.h"
#include "interfaces/orth_module.h"

// SpFd as the spelling modules export it: the pattern is writable (the search may rewrite it).
using GameSearchFn = int16_t (*)(int16_t session, char* pattern, TextBuffer* out, int32_t mode);
// BdFLwO as the spelling modules export it: the word is writable (a final hyphen may be cut
// off in it). The English module and the French one ('Orth') take it alike, so a session
// reaches either through the same type.
using GameBaseFormFn = english_exports::BdFLwOFn;
static_assert(std::is_same_v<GameBaseFormFn, orth::BdFLwOFn>);
using GameAnalysisFn = uint8_t* (*)(AnalysisRequest request);
using GameKindTestFn = int16_t (*)(int16_t dictionary, const uint8_t* codes, const int16_t* kind,
                                   int32_t flags);

struct GameSiblings {
  GameSearchFn SpFd;
  GameAnalysisFn gSfA;
  GameBaseFormFn BdFLwO;
  GameKindTestFn okFT;
  orth::FAWsFn FAWs;
  DicSearchFunction DIC_Search;
  DicRetrieveFunction DIC_Retrieve;
};
