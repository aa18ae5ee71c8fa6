// The resources of the dictionary module the engine stand-in started: myGetResource and
// myGetResourceSize look in that module's own resources, and myGetIndString looks in its
// string lists before the host's (engine_dico_resources.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace engine_standin {

// The file of the dictionary module being served (empty: none); set when it starts.
void SetDictionaryModuleFile(const std::string& path);

// Item `item` (from 1) of the started module's string list `list`: its resource of type
// "STRL" and id list, the items one after another, each ending with a zero byte. False when
// no module is served or it has no such list or item. Any thread.
bool ModuleStringItem(int32_t list, int32_t item, std::string* text);

// The bytes of the started module's resource (four-character type, id). False when no module
// is served or it has no such resource. Any thread.
bool ModuleResource(const std::string& type, int32_t id, std::vector<uint8_t>* bytes);

}  // namespace engine_standin
