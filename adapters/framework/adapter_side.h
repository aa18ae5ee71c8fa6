// What the adapter framework asks of the adapter side that it is compiled into: one request
// function taking a code and a pointer-sized argument, and the adapter side's own functions
// that the framework calls directly. The adapter side hands them over once, at module entry
// (its constructor), before any other framework call. Process-global; any thread may read.
#pragma once
#include <cstdint>

// Codes of the adapter request function (the argument and answer of each are the caller's).
enum AdapterRequestCode : int32_t {
  kReqWindowEnabled = 0,      // {window, int32 10, enable flag}: non-zero while disabled
  kReqDocumentContainer = 1,  // host main window: the document container, 0 when none
  kReqModuleInfo = 2,         // ifDL's data (selector 34 without a main window)
  kReqFocusDocument = 3,      // window
  kReqUnfocusDocument = 4,    // window
  kReqCurrentDocument = 5,    // 0 or 1: the current document window
  kReqHotKeys = 7,            // NULL: entry count; buffer: entries filled
  kReqDocumentList = 8,       // ExistingDocRequest*: non-zero with a window, or the end
  kReqFocusChild = 9,         // document window: its focus child
  kReqOpenObjects = 10,       // {EngineRecord*, AdapterOpenRecord*}: 0 to go on
  kReqWindowCreated = 11,     // {window, CbtCreateWnd*}
  kReqWindowDestroyed = 12,   // window
  kReqKeyDown = 13,           // KeyEventRecord*
  kReqKeyUp = 14,             // KeyEventRecord*
  kReqKeyReleased = 15,       // posted private code 13
  kReqDocumentSelector = 16,  // posted private code 12
  kReqButtonDown = 17,        // MSG*
  kReqFocusChanging = 18,     // {window gaining the focus, window that has it}
  kReqActivateApp = 19,       // wParam of WM_ACTIVATEAPP
  kReqTrackNewWindow = 20,    // {window, CbtCreateWnd*}: the document window to track, or 0
  kReqIsDocument = 21,        // window: non-zero when it is a document
  kReqModuleDetach = 22,      // module: 0 to go on
  kReqModuleAttach = 23,      // module: 0 to go on
};

using AdapterRequestFn = intptr_t (*)(int32_t code, intptr_t argument);
using AdapterCloseFn = int32_t (*)(int32_t closeFlags);
using AdapterBracketedFn = int32_t (*)(int32_t (*function)(intptr_t), intptr_t argument);
using AdapterCheckDocumentFn = int32_t (*)(int32_t* documentSlot, int32_t command);
using AdapterScopeStatesFn = int32_t (*)(int16_t index);
using AdapterInfosModuleFn = int32_t (*)(int16_t selector, intptr_t first, intptr_t second);
using AdapterExternalRegisterFn = int16_t (*)(int32_t document, int16_t id, int16_t flag);
using AdapterPrintFn = int16_t (*)(intptr_t value);

// The adapter side's table (each entry may be NULL where the adapter has no such function).
struct AdapterSideRecord {
  AdapterRequestFn request;
  AdapterCloseFn close;                        // DOC_Close
  AdapterBracketedFn callBracketed;            // DOC_CallBracketed
  AdapterCheckDocumentFn checkDocument;        // DOC_CheckCurrentDocument
  AdapterScopeStatesFn scopeNameStates;        // DOC_ScopeNameStates
  AdapterInfosModuleFn infosModule;            // InfosModule
  AdapterExternalRegisterFn externalRegister;  // ExternalRegister
  AdapterPrintFn print;                        // ePrt
};

// Reasons of the module entry.
enum ModuleEntryReason : int32_t {
  kModuleDetach = 0,
  kModuleAttach = 1,
};

// The module entry: attach keeps the table and the adapter module's handle (the framework's
// adapter module until an open names another) and asks request 23 with the module; detach
// asks request 22. Answers 1 when the request answered 0, else 0.
int32_t ADAPT_ModuleEntry(const AdapterSideRecord* side, void* module, int32_t reason);

// Sends an adapter request; 0 when no adapter side is known.
intptr_t ADAPT_Request(int32_t code, intptr_t argument);
// The table handed over at module entry (never NULL; empty entries before it).
const AdapterSideRecord& ADAPT_Side();
