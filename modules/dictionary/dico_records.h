// Content retrieval: the index lines of a head entry and of its homographs, narrowed by
// category; the records they point to, cleaned ("what" texts rewritten) and appended to the
// result document as UTF-16 XML; the records they refer to; the synonym group. Runs on the
// thread of the window event; sibling calls go through the serialised wrappers.
#pragma once
#include <cstdint>

#include "interfaces/dictionary_data.h"
#include "interfaces/dictionary_entry.h"
#include "modsupport/xml_wrapper.h"

namespace verbomage {

// The index names.
inline constexpr char kDefsIndex[] = "defs-fr";
inline constexpr char kPropIndex[] = "prop-fr";
inline constexpr char kLocsIndex[] = "locs-fr";
inline constexpr char kMiscIndex[] = "misc-fr";
inline constexpr char kSynoIndex[] = "syno-fr";
inline constexpr char kCommonIndex[] = "common";

// Results of DICO_FindEntries.
enum FindResult : int32_t {
  kFindComplete = 0,
  kFindCut = 1,  // complete, but a lookup had more lines than its maximum
  kFindFailed = -1,
};
// Appends to out the index lines of the request's word and of its siblings whose category
// the spelling module selects; *count: in, the maximum per lookup; out, the lines appended.
// A lookup whose maximum is 0 or less is not made.
int32_t DICO_FindEntries(DataSession session, const char* index, const EntryRequest* request,
                         EngineList* out, int32_t* count);

// The most entries of one kind.
inline constexpr int32_t kMaxEntries = 300;
// Appends the records of one kind ("defs", "prop", "locs", "misc", "comp-words") found for
// the request; "prop" records are followed by their referenced records.
void DICO_AppendRecords(TextBuffer* result, DataSession session, const char* index,
                        const EntryRequest* request, const char* kind);

// Results of DICO_AppendRecord.
enum AppendRecordResult : int32_t {
  kRecordAppended = 0,
  kRecordNotParsed = 1,
  kRecordNotDumped = 3,
};
// Parses a UTF-16 record (units long), rewrites its what texts, adds a label (when term and
// nature are given, even empty; Windows-1252 extended) and appends its root element.
int32_t DICO_AppendRecord(TextBuffer* result, const char* record, int32_t units, const char* term,
                          const char* nature);

// Rewrites every "what" element: brace parts dropped, "(qqn)" and "(qqch)" as complement
// elements, "/" as an or element. 0, or 1 when the query fails.
int32_t DICO_RewriteWhat(XmlTreeHandle document);

// Appends "<refs>", the records that the record's ref attributes point to in index, then
// "</refs>".
void DICO_AppendRefs(TextBuffer* result, DataSession session, const char* record, int32_t units,
                     const char* index);

// Builds the synonym group into group (nothing when it cannot be built).
void DICO_AppendSynonymGroup(DataSession session, const EntryRequest* request, TextBuffer* group);

// True when two index lines have the same column 4.
bool DICO_SameKey(const char* a, const char* b);

}  // namespace verbomage
