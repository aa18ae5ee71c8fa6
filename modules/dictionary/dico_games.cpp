// The companion word-games module ("Verbomage-Letterplay.dll"): loaded and bound at sDLL,
// games started from buttons 129 and 130 of the dictionary window, their results shown in the
// window's result panel.
#include <algorithm>
#include <cstring>
#include <string>

#include "interfaces/dictionary_module.h"
#include "modsupport/folder_atom.h"
#include "modules/dictionary/dico_engine.h"
#include "modules/dictionary/dico_pending.h"
#include "modules/dictionary/dico_state.h"
#include "modules/dictionary/dico_window.h"
#include "modules/dictionary/dico_window_calls.h"
#include "platform/system/sys_path.h"

namespace dico {
namespace {

// Sent through ifXR with folder kind 4 to get the games module's folder as an atom.
constexpr int32_t kFolderQuery = 89;
constexpr int32_t kGamesFolderKind = 4;
constexpr char kGamesName[] = "Verbomage-Letterplay";
constexpr int32_t kGamesList = 400;
constexpr int32_t kGameWords = 129;
// InGS's answer when no slot is free. It is shown with text item 5 alone.
constexpr int16_t kNoFreeSlot = -3;
constexpr int32_t kCollectionNameCode = 38;
constexpr int32_t kCollectionKind = 2;
constexpr int32_t kCollectionId = 257;
constexpr int32_t kPathSize = 1024;
constexpr int32_t kTextSize = 256;

using GamesStartFn = int16_t (*)(int32_t, int32_t, int32_t, int32_t);
using InGSFn = int16_t (*)(GameRequest* request);
using EnGSFn = int16_t (*)(int16_t slot);
using GamesCallbackFn = int16_t (*)(uint32_t window, const void* result, int32_t word);
using PlayFn = int16_t (*)(int16_t slot, intptr_t libraryWindow, GamesCallbackFn callback,
                           int32_t flags);
using RootFolderFn = int32_t (*)(char* path, int32_t size);

// The loaded games module and its four entry points: either all four are bound or none are.
// collectionPath holds the text that collection points into, so both live in this global until
// UnloadGamesModule resets it.
struct Games {
  intptr_t module = 0;
  InGSFn InGS = nullptr;
  EnGSFn EnGS = nullptr;
  PlayFn Fcws = nullptr;
  PlayFn Fwgs = nullptr;
  char collectionPath[kPathSize] = {};
  DocCollectionSpec collection{};
} g_games;

// Item `item` of string list 400 from the module's resources. It is empty when myGetIndString is
// not bound.
std::string HostText(int32_t item) {
  char text[kTextSize] = {};
  if (bound::myGetIndString != nullptr) {
    bound::myGetIndString(g_state.resources, text, kGamesList, item);
  }
  return text;
}

void Alert(const std::string& text) {
  if (bound::alXR != nullptr) bound::alXR(g_state.resources, 1, 0, 0, text.c_str());
}

// Answers 0 with the handle stored, or 1 when the folder cannot be found or named or the module
// cannot be opened. The current volume is set to the games folder so myOuvrirDLL finds the module
// there. It is set back before the open's result is checked, so it is restored on failure too, but
// only if it could be read first.
int32_t DICO_LoadGamesModule() {
  if (bound::ifXR == nullptr || bound::myOuvrirDLL == nullptr) return 1;
  FolderAtom atom = 0;
  reinterpret_cast<EngineQueryAddressFn*>(reinterpret_cast<void (*)()>(bound::ifXR))(
      kFolderQuery, kGamesFolderKind, reinterpret_cast<intptr_t>(&atom));
  SysPath* folder = atom != 0 ? ATOM_ToPath(&atom) : nullptr;
  if (folder == nullptr) return 1;
  char path[kPathSize] = {};
  const bool named = PATH_ToUtf8(folder, path, kPathSize) == 0;
  PATH_Free(folder);
  if (!named) return 1;
  char saved[kVolumeSize] = {};
  const bool haveSaved = bound::myGetVol != nullptr && bound::myGetVol(saved) == 0;
  if (bound::mySetVol != nullptr) bound::mySetVol(path);
  const std::string name = std::string(kGamesName) + ".dll";
  intptr_t handle = 0;
  const int32_t opened = bound::myOuvrirDLL(name.c_str(), &handle, 0);
  if (haveSaved && bound::mySetVol != nullptr) bound::mySetVol(saved);
  if (opened != 0 || handle == 0) return 1;
  auto start = reinterpret_cast<GamesStartFn>(verbomage::SiblingExport(handle, "iDLL"));
  const int16_t answer = start != nullptr ? start(0, 256, 0, 0) : 1;
  // A nonzero iDLL answer closes the module and is passed back to the caller.
  if (answer != 0) {
    if (bound::myFermerDLL != nullptr) bound::myFermerDLL(handle);
    return answer;
  }
  g_games.module = handle;
  return 0;
}

// Answers 1 when bound. If any of the four exports is missing it clears them all and answers 0,
// and the module stays loaded with its handle kept.
int32_t DICO_BindGamesModule(intptr_t handle) {
  g_games.InGS = reinterpret_cast<InGSFn>(verbomage::SiblingExport(handle, "InGS"));
  g_games.EnGS = reinterpret_cast<EnGSFn>(verbomage::SiblingExport(handle, "EnGS"));
  g_games.Fcws = reinterpret_cast<PlayFn>(verbomage::SiblingExport(handle, "Fcws"));
  g_games.Fwgs = reinterpret_cast<PlayFn>(verbomage::SiblingExport(handle, "Fwgs"));
  if (g_games.InGS == nullptr || g_games.EnGS == nullptr || g_games.Fcws == nullptr ||
      g_games.Fwgs == nullptr) {
    g_games.InGS = nullptr, g_games.EnGS = nullptr, g_games.Fcws = nullptr, g_games.Fwgs = nullptr;
    return 0;
  }
  char path[kPathSize] = {};
  auto root = reinterpret_cast<RootFolderFn>(bound::RDPp);
  if (root != nullptr) root(path, 64);
  char name[kTextSize] = {};
  // The collection path is the root folder's text, then the gLFl name and a backslash when that
  // name is not empty, then "FU Sens". A name "Fr" gives root + "Fr\FU Sens".
  std::string collection = path;
  if (bound::gLFl != nullptr && bound::gLFl(kCollectionNameCode, name) != 0 && name[0] != 0) {
    collection += std::string(name) + "\\";
  }
  collection += "FU Sens";
  // The last byte is never written and stays zero, so a cut path is still terminated.
  std::strncpy(g_games.collectionPath, collection.c_str(), kPathSize - 1);
  g_games.collection = DocCollectionSpec{g_state.collectionFolder, g_games.collectionPath};
  if (auto registerCollection = reinterpret_cast<DocServiceFunction>(bound::HmlDsr)) {
    registerCollection(kCollectionKind, 0, &g_games.collection, kCollectionId);
  }
  return 1;
}

}  // namespace

// Load failures pass the load's nonzero answer. Otherwise the answer is the bind's: 1 when bound,
// 0 when the exports are missing.
int32_t LinkGamesModule() {
  const int32_t loaded = DICO_LoadGamesModule();
  if (loaded != 0) return loaded;
  return DICO_BindGamesModule(g_games.module);
}

void UnloadGamesModule() {
  if (g_games.module != 0 && bound::myFermerDLL != nullptr) bound::myFermerDLL(g_games.module);
  // Clears the handle, the entry points and the collection, so DICO_PlayGame then alerts instead
  // of playing.
  g_games = Games{};
}

// Results with a nonzero count go to the window's games list and panel text, and the title takes
// base + 20 and the count. A zero count shows alert item 4 of list 400. A null result shows
// nothing.
int16_t DICO_GamesCallback(uint32_t window, const void* result, int32_t word) {
  const auto* r = static_cast<const GameResult*>(result);
  if (r != nullptr && r->count != 0) {
    auto libraryOf = wl::LibraryOf();
    const intptr_t library = libraryOf != nullptr ? libraryOf(window) : 0;
    DictionaryWindowRecord* record = library != 0 ? DICO_GetWindowRecord(library) : nullptr;
    if (record != nullptr && record->gamesList != nullptr && r->results != nullptr &&
        *r->results != nullptr) {
      if (auto put = wl::PutList()) put(record->gamesList, *r->results, -1);
      wl::Put(library, kItemPanelText, *r->results, 0);
      DICO_ShowPatternPanel(library, 1);
      // strnlen bounds the text to its array, which need not hold a terminating zero.
      const std::string text(r->text, strnlen(r->text, sizeof r->text));
      DICO_SetPatternTitle(library, int16_t(r->titleBase + 20), text.c_str(), r->count);
    }
  } else if (r != nullptr) {
    if (bound::alXR != nullptr) bound::alXR(g_state.resources, 1, kGamesList, 4, nullptr);
  }
  // The slot is in the high 16 bits of word, so 0x00030000 ends slot 3. The game is ended on every
  // path through here.
  return g_games.EnGS != nullptr ? g_games.EnGS(int16_t(uint32_t(word) >> 16)) : 0;
}

void DICO_PlayGame(uint32_t window, int32_t kind) {
  // Kind 129 plays Fcws with text item 2. Every other kind plays Fwgs with item 3.
  const int32_t kindItem = kind == kGameWords ? 2 : 3;
  PlayFn play = kind == kGameWords ? g_games.Fcws : g_games.Fwgs;
  if (play == nullptr || g_games.InGS == nullptr) {
    Alert(HostText(1) + HostText(kindItem));
    return;
  }
  GameRequest request{};
  request.three = 3;
  request.kind = int16_t(kind);
  request.spellingModule = g_state.spelling;
  request.one = 1;
  request.session = g_state.session;
  request.tail = kGameRequestTail;
  const int16_t slot = g_games.InGS(&request);
  if (slot < 0) {
    // A missing free slot shows item 5 alone. Any other negative answer shows item 6 followed by
    // the game's item.
    Alert(slot == kNoFreeSlot ? HostText(5) : HostText(6) + HostText(kindItem));
    return;
  }
  auto libraryOf = wl::LibraryOf();
  const intptr_t library = libraryOf != nullptr ? libraryOf(window) : 0;
  const int16_t answer = play(slot, library, &DICO_GamesCallback, kind == kGameWords ? 14 : 22);
  // The first "%d" of item 7 is replaced by the answer, so an answer of 12 puts "12" there. The
  // slot is then ended here, because DICO_GamesCallback ends it only for a game that started.
  if (answer != 0) {
    std::string text = HostText(7);
    const size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(answer));
    Alert(text);
    g_games.EnGS(slot);
  }
}

}  // namespace dico
