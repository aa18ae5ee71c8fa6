// The request for one head entry of the dictionary window: which entry was selected and how
// to look its texts up. Built by the dictionary window and read by content retrieval and the
// result document, inside the dictionary module; kept with the engine's other in-process
// records, field order fixed, native pointers.
#pragma once
#include <cstdint>

#include "interfaces/engine_services.h"

struct EntryRequest {
  const char* word;  // column 4 of the selected line, each '+' replaced by '-' (Windows-1252)
  int16_t session;   // the spelling module's DiSv session
  EngineList* list;  // the window's list that holds the selected line
  int32_t line;      // the selected line's number in that list, from 1
  int32_t optionB;   // option B of the index lookups (0 as built)
  int32_t optionA;   // option A of the index lookups (0 as built)
};
