// The selected line of an engine list, kept beside the list (engine_dico_lists.cpp) for the
// window library and the list names gLobj/sLobj. Calls on one list come from one thread.
#pragma once
#include <cstdint>

struct EngineList;

namespace engine_standin {

// The selected line (0 when none, or past the list's end).
int32_t SelectedLine(EngineList* list);
void SelectLine(EngineList* list, int32_t line);
// Forgets the selection of a list about to be freed.
void ForgetSelection(EngineList* list);

}  // namespace engine_standin
