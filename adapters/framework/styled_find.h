// The styled find: finds again, near an expected position, a text the engine found earlier,
// for adapters whose document layer does not tell a story's length in advance and can
// describe text attributes. The text may be converted by the engine first (with a report of
// its style runs, matched against the document's runs); the document is read through the
// adapter's text reader until it returns fewer bytes than asked; line mode takes LF as well
// as CR as a line end. Windows are 64-bit; the end bound starts at 0xFFFFFFFF.
//
// The adapter side hands over its three services (text reader, position mapper, style
// service); adapters without them use ADAPT_EmptyStyledFindServices, which answer nothing.
// Engine functions come through find_support.h's slots. Host's user-interface thread only.
#pragma once
#include <cstdint>

#include "adapters/framework/find_support.h"

// The adapter's services.
// Reads count bytes from start into buffer; *read receives the count read (fewer than asked:
// the story ends there). 0 when read; any other status is a failure.
using StyledTextReaderFn = int16_t (*)(intptr_t document, uint32_t start, uint32_t count,
                                       char* buffer, uint32_t* read);
// Adjusts a position before the engine's validation sees it (the story slot may change too).
using StyledPositionMapperFn = int32_t (*)(int32_t* story, int32_t position);
// Code 0: the document's style runs over a range (answer: the run count, negative on
// failure); code 1: releases them. The request is a StyleRunRequest.
using StyledStyleServiceFn = int32_t (*)(int32_t code, void* request);

struct StyledFindServices {
  StyledTextReaderFn reader;
  StyledPositionMapperFn positionMapper;
  StyledStyleServiceFn styleService;
};
void ADAPT_SetStyledFindServices(const StyledFindServices& services);
// Services that answer nothing: no bytes, positions unchanged, no runs.
StyledFindServices ADAPT_EmptyStyledFindServices();

enum StyleServiceCode : int32_t {
  kStyleRunsFetch = 0,
  kStyleRunsRelease = 1,
};

// The request of the style service: eight 32-bit words, zero-filled, the last holding the
// service's runs (pointer-sized here).
struct StyleRunRequest {
  int32_t document;
  int32_t position;  // the candidate's
  int32_t length;    // the text's
  int32_t limit;     // kStyleRunLimit
  int32_t reserved[3];
  const struct DocumentStyleRun* runs;  // out: the service's runs
};
inline constexpr int32_t kStyleRunLimit = 0x7FFF;

// One of the document's style runs (28 bytes; the low 16 bits of style count).
struct DocumentStyleRun {
  int32_t start;  // story position
  int32_t length;
  int32_t style;
  int32_t reserved[4];
};
static_assert(sizeof(DocumentStyleRun) == 28);

// One run of the engine's conversion report: 10 bytes, start relative to the text.
#pragma pack(push, 1)
struct ReportStyleRun {
  int32_t start;
  int32_t length;
  int16_t style;
};
#pragma pack(pop)
static_assert(sizeof(ReportStyleRun) == 10);

// Engine functions of the styled find (slots in find_support.h).
// Converts the zero-terminated text in place (within its 512-byte buffer); with a report
// slot it may hand back a report: negative on failure, 0 when no report is needed, else the
// report's run count.
using StyledConvertFn = int32_t (*)(char* text, ReportStyleRun** report);
using StyledReportFreeFn = void (*)(ReportStyleRun* report);
using CursorFn = void (*)(int32_t cursor);
using EnginePendingFn = int32_t (*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
using EngineGlobalFn = intptr_t (*)(int32_t index);

inline constexpr int32_t kStyledTextMax = 512;  // a converted text and its zero
inline constexpr int64_t kStyledChunkMax = 0x80000;
inline constexpr int64_t kStyledEndUnknown = 0xFFFFFFFF;
inline constexpr int64_t kStyledLineEdgeReach = 0x8000;
inline constexpr int32_t kBusyCursor = 4;
inline constexpr int16_t kInfosStyleMask = 8;  // InfosModule selector: styles not compared

// The position found, or -1. scan: look beyond the expected place. *outLength (optional)
// receives the length of the (converted) text when a position is returned.
int32_t ADAPT_StyledFind(FindRecord* record, int32_t expected, int32_t scan, intptr_t document,
                         uint16_t* outLength);

// 1 when the engine has work pending (veXR, then counters 2 - 3 + 27 above 0), else 0.
int32_t ADAPT_EngineHasPending();
