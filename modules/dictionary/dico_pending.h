// What the protocol exports hand on to the rest of the dictionary module: the window, the
// lookups, the working files, the preferences and the games link. Each is declared here with
// the call form the protocol uses and defined by the part that owns it.
#pragma once
#include <cstdint>

namespace dico {

// The dictionary window: opened or brought forward (0 when none); its events.
uint32_t OpenWindow(intptr_t context, const char* word, int32_t openFlags);
int16_t DictionaryWindowEvent(uint32_t window, intptr_t libraryWindow, int16_t item,
                              int16_t subCode, int16_t event);
// The library window of a dictionary window found by ftWW.
intptr_t LibraryWindowOf(uint32_t window);
// A random word looked up in the window.
int32_t RandomLookup(intptr_t libraryWindow);
// Games: loads and binds the companion games module (sDLL's answer), plays a game.
int32_t LinkGamesModule();
void UnloadGamesModule();
void PlayGame(uint32_t window, int32_t kind);
// Preferences: loaded at iDLL, the panel (ldPf) and its events, the window placement saved
// when the window closes.
void LoadPrefs();
intptr_t OpenPreferencesPanel(int16_t kind, intptr_t parent, int16_t item);
int16_t PanelEvent(intptr_t panel, int16_t item, int16_t subCode, int16_t event);
void SavePlacement(uint32_t window, intptr_t libraryWindow);
// Working files: the working folder removed and the XML library released, at eDLL.
void RemoveWorkFolder();  // defined with the start's join (dico_join.cpp)

}  // namespace dico
