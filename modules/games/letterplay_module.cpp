// Letterplay.dll: the word-games module the engine loads by kind. Its exports are the module
// protocol and the game functions (game_sessions.h) and the word-list library's functions,
// which the dictionary's companion calls on the game lexicons.
#include "modules/games/game_sessions.h"
#include "modules/wordlist/word_list.h"
#include "modules/wordlist/word_query.h"

namespace {

// The word-list library's exports are kept in the module though nothing here calls them.
[[gnu::used]] const void* const kWordListExports[] = {
    reinterpret_cast<const void*>(&DiCr),  reinterpret_cast<const void*>(&DiFr),
    reinterpret_cast<const void*>(&WdAd),  reinterpret_cast<const void*>(&RxFd),
    reinterpret_cast<const void*>(&InWLS), reinterpret_cast<const void*>(&EnWLS),
    reinterpret_cast<const void*>(&RdLi),
};

}  // namespace
