// The proper-name module's registration with the English module (ifDL -1002): the
// registration kept, the marking and announcement of its dictionaries when they open, and
// the announcement of their last close. Engine thread only.
#pragma once
#include <cstdint>

#include "interfaces/english_records.h"
#include "modules/english/dict_descriptor.h"

struct XprsRegistration {
  int32_t value;  // the registering call's argument
  uint32_t kind;
  intptr_t module;
  ModuleInfoFunction ifDL;  // null when the module has none
};

// ifDL codes the proper-name module is called with.
constexpr int32_t kXprsAnnounce = -500;

// ifDL(-1002): 1 for an item of kind 'Xprs' (replacing any earlier registration), else 0.
int32_t XPRS_Register(int32_t value, const SiblingModuleItem* item);
// The registration serving a dictionary: its number plus 1, or 0.
int16_t XPRS_Lookup(const DictDescriptor* d);
const XprsRegistration* XPRS_Entry(int16_t entry);
// At a dictionary's open: marks and announces it when a registration serves it.
void XPRS_OnOpen(DictDescriptor* d);
// At a close that left the dictionary closed: the registered module is told.
void XPRS_OnLastClose(DictDescriptor* d);
// Frees the registration (module end).
void XPRS_Free();
// Header helpers: the kind tag and language as the module compares them.
uint32_t DICT_KindTag(const DictDescriptor* d);
int16_t DICT_Language(const DictDescriptor* d);
