// The dictionary store as the sibling stand-ins find it (dind_store_format.h): the script's
// "[dind]" line "store <path>", else the store beside the library that asks. This library is
// shared by every sibling stand-in of a process, so that a store is mapped once per process
// whichever of them asks first; a store is kept while its file stays the same. Any thread.
#pragma once
#include <memory>
#include <string>

#include "standins/engine/dind_store.h"
#include "standins/standin_export.h"

namespace dind_store {

// The store's path for the library holding `anchor` (any address inside it).
STANDIN_API std::string SiblingStorePath(const void* anchor);

// The store at path, mapped or kept; null (with a reason) when it is missing or malformed.
STANDIN_API std::shared_ptr<const Store> OpenSiblingStore(const std::string& path,
                                                          std::string* error);

}  // namespace dind_store
