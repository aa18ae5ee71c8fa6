// The mail adapter's e-exports: thin functions that forward to the global adapter object
// (net_adapter_base.h) and turn every exception into a report and a neutral answer. Called
// by the engine on the host's user-interface thread. Documents are pointer-sized handles.
#pragma once
#include <cstdint>

#include "adapters/outlook/doc_interface.h"
#include "interfaces/adapter_find.h"
#include "platform/system/export.h"

extern "C" {
BREV_EXPORT int32_t AuMy(int32_t value);
BREV_EXPORT int16_t ExternalRegister(int32_t window, int16_t status, int16_t reg);
BREV_EXPORT int32_t InfosModule(int16_t selector, intptr_t argument, intptr_t out);
BREV_EXPORT void eCEd(intptr_t ignored, int32_t value);
BREV_EXPORT int32_t eCSC(DocHandle document, int32_t story);
BREV_EXPORT int32_t eCUn();
BREV_EXPORT int32_t eCaT();
BREV_EXPORT int32_t eIBm();
BREV_EXPORT int32_t eMjM();
BREV_EXPORT int32_t eCbV();
BREV_EXPORT int32_t eChT(DocHandle document, int32_t story, int32_t start, int32_t end,
                         const char* text, int32_t lengthAndValue);
BREV_EXPORT int32_t eFiT(FindRecord* request);
BREV_EXPORT void eFrP(char* block);
BREV_EXPORT intptr_t eGDW(DocHandle document);
BREV_EXPORT int32_t eGSP(DocHandle* document, int32_t* story, int32_t* start, int32_t* end);
BREV_EXPORT int32_t eGeT(DocHandle document, char** text, int32_t* length);
BREV_EXPORT void ePal(intptr_t ignored, int32_t show);
BREV_EXPORT int16_t ePrt(intptr_t value);
BREV_EXPORT int32_t eSSP(DocHandle document, int32_t story, int32_t start, int32_t end);
BREV_EXPORT int16_t eScB(DocHandle document, int32_t mode, int32_t ignored);
BREV_EXPORT int32_t eScE(int16_t number);
BREV_EXPORT uint8_t eScN(int16_t type, char* buffer);
BREV_EXPORT void eUpd();
// position {vertical, horizontal}, size {height, width}; *unchanged 0 when placed.
BREV_EXPORT int32_t eWwP(int32_t code, DocHandle document, intptr_t insertAfter, int16_t* position,
                         int16_t* size, int16_t* show, int16_t* unchanged);
BREV_EXPORT char* egTR(DocHandle document, int32_t story, int32_t start, int32_t end,
                       intptr_t ignored, int32_t* length);
}

// Keeps the exports in the module (the module entry calls it).
void OL_KeepExports();
