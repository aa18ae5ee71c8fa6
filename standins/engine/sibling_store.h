// The dictionary store as the sibling stand-ins find it (dind_store_format.h): the script's
// "[dind]" line "store <path>", else the store beside the library that asks. Read once and
// kept while its file stays the same. Any thread.
#pragma once
#include <memory>
#include <string>

#include "standins/engine/dind_store.h"

namespace dind_store {

// The store's path for the library holding `anchor` (any address inside it).
std::string SiblingStorePath(const void* anchor);

// The store at path, read or kept; null (with a reason) when it is missing or malformed.
std::shared_ptr<const Store> OpenSiblingStore(const std::string& path, std::string* error);

}  // namespace dind_store
