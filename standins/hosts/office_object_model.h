// The part of the mail client's object model the mail adapter reads to find a window's menu
// bar: the application's explorers and inspectors, each with a caption (the bound window's
// title, as wide text; a missing caption is a null string) and its command bars, of which
// one is the active menu bar; a bar's controls (buttons and popups, which the adapter adds
// its product popup to). Implemented by the mail client (the hosts stand-in), called by
// the adapter in the client's process on its user-interface thread. Collection indexes are
// 32-bit integer variants from 1.
#pragma once
#include <cstdint>

#include "standins/objects/objects.h"
#include "standins/objects/objects_values.h"

namespace office {

using objects::Bstr;
using objects::HResult;
using objects::Variant;

struct CommandBarControls;

struct CommandBar : objects::Unknown {
  virtual HResult get_Name(Bstr* out) = 0;
  virtual HResult get_Controls(CommandBarControls** out) = 0;
};

// Control types.
inline constexpr int32_t kControlButton = 1, kControlPopup = 10;

// A control of a command bar. Delete's argument is optional (VT_ERROR kParamNotFound when
// omitted). Buttons fire Click (dispatch id 1: the control, a by-reference cancel flag)
// through their connection-point container for kIidCommandBarButtonEvents.
struct CommandBarControl : objects::Unknown {
  virtual HResult get_Tag(Bstr* out) = 0;
  virtual HResult put_Tag(const char16_t* text) = 0;
  virtual HResult get_Caption(Bstr* out) = 0;
  virtual HResult put_Caption(const char16_t* text) = 0;
  virtual HResult put_TooltipText(const char16_t* text) = 0;
  virtual HResult get_Type(int32_t* out) = 0;
  virtual HResult get_Parameter(Bstr* out) = 0;
  virtual HResult put_Parameter(const char16_t* text) = 0;
  virtual HResult put_BeginGroup(objects::VariantBool value) = 0;
  virtual HResult put_Enabled(objects::VariantBool value) = 0;
  virtual HResult Delete(const Variant& temporary) = 0;
};

// Type, Id, Parameter, Before and Temporary are optional; indexes from 1.
struct CommandBarControls : objects::Unknown {
  virtual HResult get_Count(int32_t* out) = 0;
  virtual HResult Item(const Variant& index, CommandBarControl** out) = 0;
  virtual HResult Add(const Variant& type, const Variant& id, const Variant& parameter,
                      const Variant& before, const Variant& temporary,
                      CommandBarControl** out) = 0;
};

struct CommandBarPopup : objects::Unknown {
  virtual HResult get_Controls(CommandBarControls** out) = 0;
  virtual HResult get_CommandBar(CommandBar** out) = 0;
};

struct CommandBarButton : objects::Unknown {
  virtual HResult put_ShortcutText(const char16_t* text) = 0;
};

inline constexpr objects::Guid kIidCommandBar = {
    0xB7E50002, 0x6D2A, 0x4C1E, {0x9A, 0x41, 0x0B, 0x52, 0x61, 0x7F, 0x30, 0x02}};
inline constexpr objects::Guid kIidCommandBarControl = {
    0xB7E50003, 0x6D2A, 0x4C1E, {0x9A, 0x41, 0x0B, 0x52, 0x61, 0x7F, 0x30, 0x03}};
inline constexpr objects::Guid kIidCommandBarPopup = {
    0xB7E50004, 0x6D2A, 0x4C1E, {0x9A, 0x41, 0x0B, 0x52, 0x61, 0x7F, 0x30, 0x04}};
inline constexpr objects::Guid kIidCommandBarButton = {
    0xB7E50005, 0x6D2A, 0x4C1E, {0x9A, 0x41, 0x0B, 0x52, 0x61, 0x7F, 0x30, 0x05}};
inline constexpr objects::Guid kIidCommandBarButtonEvents = {
    0xB7E50006, 0x6D2A, 0x4C1E, {0x9A, 0x41, 0x0B, 0x52, 0x61, 0x7F, 0x30, 0x06}};
inline constexpr int32_t kDispatchClick = 1;

inline constexpr objects::Guid kIidCommandBars = {
    0xB7E50007, 0x6D2A, 0x4C1E, {0x9A, 0x41, 0x0B, 0x52, 0x61, 0x7F, 0x30, 0x07}};

struct CommandBars : objects::Unknown {
  // NULL (and kOk) when there is no active menu bar.
  virtual HResult get_ActiveMenuBar(CommandBar** out) = 0;
  virtual HResult get_Count(int32_t* out) = 0;
  virtual HResult Item(const Variant& index, CommandBar** out) = 0;
};

inline constexpr objects::Guid kIidWindowItem = {
    0xB7E50008, 0x6D2A, 0x4C1E, {0x9A, 0x41, 0x0B, 0x52, 0x61, 0x7F, 0x30, 0x08}};
inline constexpr objects::Guid kIidWindowItems = {
    0xB7E50009, 0x6D2A, 0x4C1E, {0x9A, 0x41, 0x0B, 0x52, 0x61, 0x7F, 0x30, 0x09}};

// An explorer or an inspector.
struct WindowItem : objects::Unknown {
  virtual HResult get_Caption(Bstr* out) = 0;
  virtual HResult get_CommandBars(CommandBars** out) = 0;
};

// The explorers or the inspectors.
struct WindowItems : objects::Unknown {
  virtual HResult get_Count(int32_t* out) = 0;
  virtual HResult Item(const Variant& index, WindowItem** out) = 0;
};

struct Application : objects::Unknown {
  virtual HResult get_Explorers(WindowItems** out) = 0;
  virtual HResult get_Inspectors(WindowItems** out) = 0;
};

inline constexpr objects::Guid kIidApplication = {
    0xB7E50001, 0x6D2A, 0x4C1E, {0x9A, 0x41, 0x0B, 0x52, 0x61, 0x7F, 0x30, 0x01}};

// Outlook's application object in the running-object table, and its events (Quit: no
// arguments) through its connection-point container.
inline constexpr objects::Guid kClassOutlookApplication = {
    0x0006F03A, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr objects::Guid kIidApplicationEvents = {
    0x0006304E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr int32_t kDispatchQuit = 0xF007;

}  // namespace office
