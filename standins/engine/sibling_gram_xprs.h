// The grammar stand-in's side of the proper-name module: the module registered with ifDL
// (-1002, 0, item), whose owner mark is the registration answer + 1, is handed each sentence GrVe
// receives (CsmTC once, CsmIS, CsmPV, then CsmCELD and CsmGCI for each word that carries one of its
// items), and each group found is logged as an error with its key, place and length
// ("Gram.Xprs.error ..."). GrES ends its session (CsmES). The module's TeVe and fEiC go to this
// stand-in's, which record them and answer the script's lines. Engine thread.
#pragma once
#include <cstdint>

#include "interfaces/english_module.h"

// Registers the 'Xprs' module of the item with the registration the grammar answered it.
void GramXprs_Register(const SiblingModuleItem* item, intptr_t registration);
// Hands one sentence's records (at the stride of the grammar's word record) to the module.
void GramXprs_Sentence(void* records, int16_t count);
// Ends the module's check session.
void GramXprs_End();
