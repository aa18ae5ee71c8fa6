// The window library, host-document, preference and toolbox functions the dictionary window
// calls, in the call forms of interfaces/window_library.h and interfaces/engine_toolbox.h,
// taken from the module's name-bound slots (null while unbound). Thread of the window.
#pragma once
#include <cstdint>

#include "interfaces/engine_toolbox.h"
#include "interfaces/window_library.h"
#include "modules/dictionary/brev_dictionary_bindings/bound_functions.h"

namespace dico::wl {

// Casts a bound slot to the function type F*. An unbound (null) slot gives null, so each accessor
// below returns null until bound, and every caller must check before calling.
template <typename F>
F* Slot(BoundFunction slot) {
  return reinterpret_cast<F*>(slot);
}

// The slot is read on every call and nothing is cached, so a binding made later is seen by the
// next call.
inline WlOpenWindowFn* OpenWindow() { return Slot<WlOpenWindowFn>(bound::ozWL); }
inline WlOpenChildFn* OpenChild() { return Slot<WlOpenChildFn>(bound::opCW); }
inline WlLibraryWindowFn* LibraryOf() { return Slot<WlLibraryWindowFn>(bound::fiWL); }
inline WlWindowOfFn* WindowOf() { return Slot<WlWindowOfFn>(bound::GetWHandle); }
inline WlShowWindowFn* ShowWindow() { return Slot<WlShowWindowFn>(bound::myShowWindow); }
inline WlWindowFn* SelectWindow() { return Slot<WlWindowFn>(bound::mySelectWindow); }
// BringUp and SelectWindow share the WlWindowFn form and differ only in their slot.
inline WlWindowFn* BringUp() { return Slot<WlWindowFn>(bound::uKBO); }
inline WlBringUpFn* BringUpEx() { return Slot<WlBringUpFn>(bound::dKBO); }
inline WlWindowFn* InsideFrame() { return Slot<WlWindowFn>(bound::WindowInsideFrame); }
inline WlMoveSizeFn* MoveSize() { return Slot<WlMoveSizeFn>(bound::myMoveSizeWindow); }
inline WlLibraryFn* Resized() { return Slot<WlLibraryFn>(bound::RSWL); }
inline WlCreatorFn* Creator() { return Slot<WlCreatorFn>(bound::GwCr); }
inline WlTitleFn* SetTitle() { return Slot<WlTitleFn>(bound::sKbo); }
inline WlCursorHandlerFn* AttachHandler() { return Slot<WlCursorHandlerFn>(bound::AWWP); }
inline WlCoveringFn* Covering() { return Slot<WlCoveringFn>(bound::ImSEWL); }
inline WlOwnerFn* Owner() { return Slot<WlOwnerFn>(bound::fRWL); }
inline WlModalFn* Modal() { return Slot<WlModalFn>(bound::mSEWL); }
inline WlGetItemFn* GetItem() { return Slot<WlGetItemFn>(bound::gCwT); }
inline WlSetItemFn* SetItem() { return Slot<WlSetItemFn>(bound::SetCwT); }
inline WlPutTextFn* PutText() { return Slot<WlPutTextFn>(bound::pDwT); }
inline WlShowItemFn* ShowItem() { return Slot<WlShowItemFn>(bound::ShwT); }
inline WlSelectFn* Select() { return Slot<WlSelectFn>(bound::SelCwT); }
inline WlGetObjFn* GetObj() { return Slot<WlGetObjFn>(bound::gObj); }
inline WlSetObjFn* SetObj() { return Slot<WlSetObjFn>(bound::sObj); }
inline WlIdOfIndexFn* IdOf() { return Slot<WlIdOfIndexFn>(bound::fTwI); }
inline WlSetSwitchFn* SetSwitch() { return Slot<WlSetSwitchFn>(bound::sSwT); }
inline WlSelectedSwitchFn* SelectedSwitch() { return Slot<WlSelectedSwitchFn>(bound::fSelCwT); }
inline WlMoveItemFn* MoveItem() { return Slot<WlMoveItemFn>(bound::AlWIt); }
inline WlListValueFn* ListValue() { return Slot<WlListValueFn>(bound::gLobj); }
inline WlSetListValueFn* SetListValue() { return Slot<WlSetListValueFn>(bound::sLobj); }
inline WlPutListFn* PutList() { return Slot<WlPutListFn>(bound::pDiL); }
inline WlInsertLineFn* InsertLine() { return Slot<WlInsertLineFn>(bound::iDiL); }
inline WlDeleteLinesFn* DeleteLines() { return Slot<WlDeleteLinesFn>(bound::dDiL); }
inline WlNextEventFn* NextEvent() { return Slot<WlNextEventFn>(bound::isNextEvent); }
inline WlFreeEventFn* FreeEvent() { return Slot<WlFreeEventFn>(bound::freeEvent); }
inline WlNewMenuFn* NewMenu() { return Slot<WlNewMenuFn>(bound::myNewMenuEx); }
inline WlAppendMenuFn* AppendMenu() { return Slot<WlAppendMenuFn>(bound::myAppendMenuEx); }
inline WlPopupFn* Popup() { return Slot<WlPopupFn>(bound::myPopupMenuSelectEx); }
inline WlDisposeMenuFn* DisposeMenu() { return Slot<WlDisposeMenuFn>(bound::myDisposeMenuEx); }
inline WlGetMouseFn* GetMouse() { return Slot<WlGetMouseFn>(bound::myGetMouse); }
inline WlLocalToGlobalFn* LocalToGlobal() {
  return Slot<WlLocalToGlobalFn>(bound::myLocalToGlobalEx);
}
inline WlGetPortFn* GetPort() { return Slot<WlGetPortFn>(bound::myGetPort); }
inline WlSetPortFn* SetPort() { return Slot<WlSetPortFn>(bound::mySetPort); }
inline WlSetCursorFn* SetCursor() { return Slot<WlSetCursorFn>(bound::mySetCursor); }
// These accessors reach the host document: its selection count, information and place, paragraph
// text, and text changes.
inline DocSelectionCountFn* SelectionCount() { return Slot<DocSelectionCountFn>(bound::ipNOS); }
inline DocSelectionInfoFn* SelectionInfo() { return Slot<DocSelectionInfoFn>(bound::ipGSI); }
inline DocSelectionPlaceFn* SelectionPlace() { return Slot<DocSelectionPlaceFn>(bound::ipGSP); }
inline DocParagraphTextFn* ParagraphText() { return Slot<DocParagraphTextFn>(bound::ipAP2A); }
inline DocFreeTextFn* FreeText() { return Slot<DocFreeTextFn>(bound::ipFP2A); }
inline DocSelectSpanFn* SelectSpan() { return Slot<DocSelectSpanFn>(bound::ipSSP); }
inline DocChangeTextFn* ChangeText() { return Slot<DocChangeTextFn>(bound::ipChT); }
// These engine calls post messages and run menu commands; the Menu buttons use MenuCommand with
// fixed arguments.
inline EngineMessageFn* Message() { return Slot<EngineMessageFn>(bound::paXRwM); }
inline EngineMenuCommandFn* MenuCommand() { return Slot<EngineMenuCommandFn>(bound::meXR); }

// Convenience over the item calls (nothing when unbound).
inline EngineList* ItemList(intptr_t window, int32_t item) {
  // Returns the item's list object as an EngineList*, or null when GetObj is unbound.
  auto f = GetObj();
  return f != nullptr ? reinterpret_cast<EngineList*>(f(window, item, kObjItem, kObjList))
                      : nullptr;
}
inline int32_t ItemValue(intptr_t window, int32_t item) {
  // The item's value is truncated to int32; the result is 0 when unbound.
  auto f = GetObj();
  return f != nullptr ? int32_t(f(window, item, kObjItem, kObjValue)) : 0;
}
inline void Show(intptr_t window, int32_t item, bool shown) {
  // Passes 1 or 0 for shown, with a fixed 4 as the last argument.
  if (auto f = ShowItem()) f(window, item, shown ? 1 : 0, 4);
}
inline void Put(intptr_t window, int32_t item, const char* text, int32_t mode) {
  // The mode is passed through unchanged; the window uses 3 when looking up and 0 for link text.
  if (auto f = PutText()) f(window, item, text, mode);
}
inline int32_t SelectedLineOf(EngineList* list) {
  auto f = ListValue();
  return f != nullptr && list != nullptr ? f(list, kEngineListSelectedLine) : 0;
}
inline void SelectLineOf(EngineList* list, int32_t line) {
  // Does nothing when the list is null or SetListValue is unbound.
  if (auto f = SetListValue(); f != nullptr && list != nullptr) {
    f(list, kEngineListSelectedLine, line);
  }
}

}  // namespace dico::wl
