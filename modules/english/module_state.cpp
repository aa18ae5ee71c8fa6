/*
 * Provides the one lazily built module state and its teardown, which closes each dictionary before
 * freeing the table and then releases the other holders.
 */
#include "modules/english/module_state.h"

#include "modules/english/dict_service.h"
#include "modules/english/engine_calls.h"
#include "modules/english/personal_dict.h"
#include "modules/english/proper_names.h"
#include "modules/english/user_lists.h"
#include "modules/english/word_scoring.h"

EnglishModuleState& ENG_State() {
  static EnglishModuleState state{};
  return state;
}

void ENG_ResetModuleState() {
  EnglishModuleState& s = ENG_State();
  DictTable& t = DICT_Table();
  for (int32_t i = 0; i < t.count; ++i) DS_CloseFully(t.items[i]);
  DICT_FreeTable();
  UD_Reset();
  PD_ReleaseCache();
  XPRS_Free();
  SRCH_ResetScorerState();
  // Skipped when the engine's free function is unbound; the following zeroing clears the made flag
  // either way.
  if (s.sharedListingMade && bound::FrBP != nullptr) bound::FrBP(&s.sharedListing);
  s = EnglishModuleState{};
}
