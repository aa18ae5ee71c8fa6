// Call forms of the engine's window library as the dictionary module calls it, and of the
// host-document functions (ip...) the engine serves through the host adapters. Function types
// (not pointers); the engine stand-in's headless window library serves them
// (standins/engine/engine_dico_window.cpp, engine_dico_document.cpp).
//
// A window has two handles: the window (what the toolbox and the module protocol take) and its
// library window (what item calls take); fiWL and GetWHandle turn one into the other. Items are
// named by id (the template's numbers); events name them by index, fTwI and fIwT convert.
// Each item holds an engine list (its rows, TAB-separated columns) with a selected line, a
// value (switch state), visibility, a rectangle, numbered properties and one pointer-sized
// datum. All calls come from the thread that owns the window.
#pragma once
#include <cstdint>

struct EngineList;

// The texts gCwT copies are at most this many bytes with their zero.
inline constexpr int32_t kItemTextSize = 256;
// An item that does not exist (fIwT, fTwI).
inline constexpr int32_t kNoItemIndex = 0xFFFF;

// gLobj/sLobj selector of a list's selected line (0 when none).
inline constexpr int32_t kEngineListSelectedLine = 1021;

// gObj selectors: (item 0, kObjWindow, 0) the window's scale in percent, (item 0,
// kObjWindow, 1) the window-library value kept with its placement; (item, kObjItem,
// kObjValue) the item's value (a list item's selected line, a switch's state), (item,
// kObjItem, kObjList) the item's engine list; (item, kObjRect, side) one side of its rectangle
// (0 top, 1 left, 2 bottom, 3 right; item 0: the window's, in global coordinates); a selector of
// 1000 or more is a numbered property.
inline constexpr int32_t kObjWindow = -2;
inline constexpr int32_t kObjItem = -1;
inline constexpr int32_t kObjRect = -3;
inline constexpr int32_t kObjValue = 3;
inline constexpr int32_t kObjList = 4;

// An item's handler of window events, as the window library calls a module's stdA.
using WlEventFn = int16_t(uint32_t window, intptr_t libraryWindow, int32_t item, int32_t subCode,
                          int32_t event);

// Windows.
using WlOpenWindowFn = uint32_t(intptr_t reference, int32_t id, int32_t flags, int32_t kind,
                                int16_t v1, int16_t v2, int16_t v3, intptr_t parent);  // ozWL
using WlOpenChildFn = intptr_t(intptr_t reference, int32_t id, intptr_t parent,
                               int32_t item);                    // opCW: a library window
using WlLibraryWindowFn = intptr_t(uint32_t window);             // fiWL
using WlWindowOfFn = uint32_t(intptr_t libraryWindow);           // GetWHandle
using WlWindowFn = int32_t(uint32_t window);                     // uKBO, mySelectWindow
using WlShowWindowFn = int32_t(uint32_t window, int32_t shown);  // myShowWindow
using WlMoveSizeFn = int32_t(uint32_t window, int32_t left, int32_t top, int32_t width,
                             int32_t height);                              // myMoveSizeWindow
using WlBringUpFn = int32_t(uint32_t window, int32_t a, int32_t b);        // dKBO
using WlTitleFn = int32_t(intptr_t libraryWindow, const char* title);      // sKbo
using WlCursorHandlerFn = int32_t(intptr_t libraryWindow, void* handler);  // AWWP
using WlLibraryFn = int32_t(intptr_t libraryWindow);                       // RSWL
using WlCoveringFn = int32_t(uint32_t window, uint32_t* other);            // ImSEWL
using WlOwnerFn = intptr_t(uint32_t window);  // fRWL: the owner's reference
using WlCreatorFn = int32_t();                // GwCr
using WlModalFn = int32_t(intptr_t libraryWindow, void* handler, int32_t a, int32_t item,
                          char* buffer, int32_t b, int32_t* choice);  // mSEWL

// Items.
using WlGetItemFn = intptr_t(intptr_t libraryWindow, int32_t item, int32_t row, int32_t column,
                             char* out);  // gCwT: column 0 the datum, else the cell's length
using WlSetItemFn = int32_t(intptr_t libraryWindow, int32_t item, int32_t row, int32_t column,
                            const char* text, int32_t kind);  // SetCwT: column 0 sets the datum
using WlPutTextFn = int32_t(intptr_t libraryWindow, int32_t item, const char* text,
                            int32_t mode);  // pDwT: the item's whole text
using WlShowItemFn = int32_t(intptr_t libraryWindow, int32_t item, int32_t shown,
                             int32_t mode);  // ShwT
using WlSelectFn = int32_t(intptr_t libraryWindow, int32_t item, int32_t line, int32_t a,
                           int32_t b);  // SelCwT
using WlGetObjFn = intptr_t(intptr_t libraryWindow, int32_t item, int32_t selector,
                            int32_t which);  // gObj
using WlSetObjFn = int32_t(intptr_t libraryWindow, int32_t item, int32_t selector, int32_t which,
                           intptr_t value);                            // sObj
using WlIdOfIndexFn = int32_t(intptr_t libraryWindow, int32_t index);  // fTwI
using WlSetSwitchFn = int32_t(intptr_t libraryWindow, int32_t item, int32_t state,
                              int32_t mode);  // sSwT
using WlSelectedSwitchFn = int32_t(intptr_t libraryWindow, int32_t group,
                                   int32_t zero);  // fSelCwT: the index of the set switch
using WlMoveItemFn = int32_t(intptr_t libraryWindow, int32_t item,
                             const int16_t* rect);  // AlWIt: top, left, bottom, right

// Lists beyond those of interfaces/engine_services.h.
using WlListValueFn = int32_t(EngineList* list, int32_t selector);                     // gLobj
using WlSetListValueFn = int32_t(EngineList* list, int32_t selector, int32_t value);   // sLobj
using WlPutListFn = int32_t(EngineList* list, const char* text, int32_t length);       // pDiL
using WlInsertLineFn = int32_t(EngineList* list, const char* line, int32_t position);  // iDiL
using WlDeleteLinesFn = int32_t(EngineList* list, int32_t first, int32_t count);       // dDiL

// Events.
using WlNextEventFn = int32_t(int32_t eventClass, void** event, int32_t zero);  // isNextEvent
using WlFreeEventFn = int32_t(void* event, int32_t mode);                       // freeEvent

// Pop-up menus and the mouse.
using WlNewMenuFn = intptr_t();  // myNewMenuEx
using WlAppendMenuFn = int32_t(intptr_t menu, int32_t zero, const char* text, int32_t id);
using WlPopupFn = int32_t(intptr_t menu, int32_t x, int32_t y);  // answers an id
using WlDisposeMenuFn = int32_t(intptr_t menu);
using WlGetMouseFn = int32_t(int16_t* point);  // myGetMouse: v, h
using WlLocalToGlobalFn = int32_t(uint32_t window, int16_t* point);
using WlGetPortFn = intptr_t();
using WlSetPortFn = int32_t(intptr_t port);
using WlSetCursorFn = int32_t(int32_t cursor);

// The host document (through the engine's ip... calls).
using DocSelectionCountFn = int32_t(intptr_t libraryWindow, intptr_t context, int32_t zero);
using DocSelectionInfoFn = int32_t(intptr_t libraryWindow, intptr_t* document, intptr_t* textHandle,
                                   int32_t zero);  // ipGSI
using DocSelectionPlaceFn = int32_t(intptr_t document, intptr_t* textHandle, int32_t* paragraph,
                                    int32_t* start, int32_t* end);  // ipGSP
using DocParagraphTextFn = int32_t(intptr_t document, intptr_t textHandle, int32_t paragraph,
                                   int32_t start, const char** text, int32_t* length,
                                   int32_t* base);                   // ipAP2A
using DocFreeTextFn = int32_t(intptr_t document, const char* text);  // ipFP2A
using DocSelectSpanFn = int32_t(intptr_t document, intptr_t textHandle, int32_t paragraph,
                                int32_t start, int32_t end, int32_t zero,
                                const char* expected);  // ipSSP
using DocChangeTextFn = int32_t(intptr_t document, intptr_t textHandle, int32_t paragraph,
                                int32_t start, int32_t end, const char* text, int32_t length,
                                int32_t mode);  // ipChT
// The host's message box with a text and a message (paXRwM).
using EngineMessageFn = int32_t(const char* text, const char* message, int32_t kind);
// Engine menu commands (meXR).
using EngineMenuCommandFn = int32_t(int32_t a, int32_t command, int32_t b);
