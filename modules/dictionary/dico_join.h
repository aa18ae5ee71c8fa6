// Where the module's start hands what it bound to the parts that look words up, build the
// result document and render it: the sibling table and the data functions of verbomage::
// (dico_engine.h), and the resource reference of dico_seams.h. Written by pDLL
// (after binding) and by eDLL on the engine's starting and ending threads, while no window
// exists; the window's data session is opened and closed on the window's thread.
#pragma once
#include <cstdint>

namespace dico {

// Hands the prepared module's sibling wrappers, DiSv session, grammar module, data functions
// and resource reference to the other parts. Called once pDLL has bound everything.
void ShareStartWithParts();
// Forgets all of it (eDLL, or a failed preparation): nothing is called through them again.
void ForgetSharedStart();

// The dictionary window's data session and stylesheet (created with the window, ended at its
// close): DICO_StartXmlSession / DICO_EndXmlSession; the data session they open or close is
// the one the lookups read with. Their results are those of the two calls.
int32_t StartWindowSession();
int32_t EndWindowSession();

}  // namespace dico
