// The resources of loaded modules as the window system finds them by default: a module
// handle (a loader handle, or an address inside a module; null for the program) leads to
// its file, whose resources are read as data by the resource stand-in.
#pragma once
#include <string>

#include "standins/winsys/winsys_shell.h"

namespace winsys {

// The provider used while no other one is registered.
const ResourceProvider* FileResourceProvider();

// The file of a module handle; empty when the handle names no loaded module.
STANDIN_API std::string ModuleFilePath(Instance module);

}  // namespace winsys
