// The part of the mail client's object model the mail adapter reads to find a window's menu
// bar: the application's explorers and inspectors, each with a caption (the bound window's
// title, as wide text; a missing caption is a null string) and its command bars, of which
// one is the active menu bar. Implemented by the mail client (the hosts stand-in), called by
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

struct CommandBar : objects::Unknown {
  virtual HResult get_Name(Bstr* out) = 0;
};

struct CommandBars : objects::Unknown {
  // NULL (and kOk) when there is no active menu bar.
  virtual HResult get_ActiveMenuBar(CommandBar** out) = 0;
  virtual HResult get_Count(int32_t* out) = 0;
  virtual HResult Item(const Variant& index, CommandBar** out) = 0;
};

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

}  // namespace office
