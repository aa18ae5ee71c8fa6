// Placeholders for the parts of the dictionary module that build on the protocol (window,
// lookups, preferences, games link): each does nothing and answers what
// "nothing happened" means for its caller. Remove each when its owner lands.
#include "modules/dictionary/dico_pending.h"

namespace dico {

uint32_t OpenWindow(intptr_t, const char*, int32_t) { return 0; }
int16_t DictionaryWindowEvent(uint32_t, intptr_t, int16_t, int16_t, int16_t) { return 0; }
intptr_t LibraryWindowOf(uint32_t window) { return intptr_t(window); }
int32_t RandomLookup(intptr_t) { return 0; }
int32_t LinkGamesModule() { return 1; }  // not loaded
void PlayGame(uint32_t, int32_t) {}
void LoadPrefs() {}
intptr_t OpenPreferencesPanel(int16_t, intptr_t, int16_t) { return 0; }
int16_t PanelEvent(intptr_t, int16_t, int16_t, int16_t) { return 0; }
void SavePlacement(uint32_t, intptr_t) {}

}  // namespace dico
