// The result document of one head entry: title, the record groups from the dictionary data
// module and the computed groups from the spelling, grammar and frequency modules, as UTF-16
// little-endian XML in an engine text buffer (no byte-order mark, no declaration). Its
// vocabulary is what the installed stylesheets read. Thread of the window event.
#pragma once
#include <cstdint>
#include <string>

#include "interfaces/dictionary_data.h"
#include "interfaces/dictionary_entry.h"

namespace verbomage {

// Appends the whole document for the request to result (emptied by the caller); 0.
int32_t DICO_BuildResultDoc(DataSession session, EntryRequest* request, TextBuffer* result);

// The computed groups, each composed as Windows-1252 text; empty when the group cannot be
// built. Exposed for the tests of each group.
std::string DICO_GramInfosGroup(EntryRequest* request);
std::string DICO_HyphenationGroup(const EntryRequest* request);
std::string DICO_FrequencyGroup(EntryRequest* request);
std::string DICO_InflectionGroup(EntryRequest* request);

// "%1.1f" and "%1.0f" as the C locale writes them, whatever the process's locale.
std::string DICO_FormatFixed(double value, int decimals);

}  // namespace verbomage
