// The grammar stand-in's side of the proper-name module: the module registered with ifDL
// (-1002, 0, item), whose owner mark is the registration answer + 1, is handed each sentence GrVe
// receives (CsmTC once, CsmIS, CsmPV, then CsmCELD and CsmGCI for each word that carries one of its
// items), and each group found is logged as an error with its key, place and length
// ("Gram.Xprs.error ..."). GrES ends its session (CsmES). The module's TeVe goes to this
// stand-in's, which runs the check of the spelling module the script's "[Gram.spelling]" names
// in grammar mode (else it answers the script's lines); its fEiC is recorded and answered by the
// script. Engine thread.
#pragma once
#include <cstdint>

#include "interfaces/english_module.h"

// Registers the 'Xprs' module of the item with the registration the grammar answered it.
void GramXprs_Register(const SiblingModuleItem* item, intptr_t registration);
// Hands one sentence's records (at the stride of the grammar's word record) to the module.
void GramXprs_Sentence(void* records, int16_t count);
// Ends the module's check session.
void GramXprs_End();

// One group the registered module reported, kept from its session's start until the next one's: its key
// ("first names_surname"), its place in the sentence's text and its length, in bytes.
struct GramXprsError {
  char key[256];
  int32_t place;
  int32_t length;
  int32_t words;
};
// Export "GramXprs_Error" of the grammar stand-in: (index from 0, out) -> 1 while an error is
// kept at that index, else 0. The engine stand-in reads them to ask the module for its
// explanations.
using GramXprsErrorFunction = int32_t (*)(int32_t index, GramXprsError* out);
