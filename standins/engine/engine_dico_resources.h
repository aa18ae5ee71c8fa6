// The resources of the dictionary module the engine stand-in started: myGetResource and
// myGetResourceSize look in that module's own resources (engine_dico_resources.cpp).
#pragma once
#include <string>

namespace engine_standin {

// The file of the dictionary module being served (empty: none); set when it starts.
void SetDictionaryModuleFile(const std::string& path);

}  // namespace engine_standin
