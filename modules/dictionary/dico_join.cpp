// The module's start joined to lookups, the result document and rendering: one table of
// what was bound, copied where each part reads it.
#include "modules/dictionary/dico_join.h"

#include "modules/dictionary/dico_engine.h"
#include "modules/dictionary/dico_pending.h"
#include "modules/dictionary/dico_render.h"
#include "modules/dictionary/dico_seams.h"
#include "modules/dictionary/dico_state.h"
#include "modules/dictionary/dico_work_files.h"

namespace dico {

void ShareStartWithParts() {
  verbomage::SiblingCalls& s = verbomage::Siblings();
  s = verbomage::SiblingCalls{};
  s.BdFLwO = g_sibling.BdFLwO;
  s.SyEE = g_sibling.SyEE;
  s.SyFE = g_sibling.SyFE;
  s.FAWs = g_sibling.FAWs;
  s.BTSwO = g_sibling.BTSwO;
  s.AlGc = g_sibling.AlGc;
  s.gSfG = g_sibling.gSfG;
  s.SMfFL = g_sibling.SMfFL;
  s.WDaF = g_sibling.WDaF;
  s.dcFI = g_sibling.dcFI;
  s.gSfC = g_sibling.gSfC;
  s.SpFd = g_sibling.SpFd;
  s.OwFq = g_sibling.OwFq;
  s.grammarModule = g_state.grammar;
  s.session = g_state.session;

  verbomage::DataCalls& d = verbomage::Data();
  d = verbomage::DataCalls{};
  d.open = reinterpret_cast<DicSessionOpenFunction>(g_state.dicSessionOpen);
  d.close = reinterpret_cast<DicSessionCloseFunction>(g_state.dicSessionClose);
  d.lookup = reinterpret_cast<DicIndexLookupFunction>(g_state.dicIndexLookup);
  d.read = reinterpret_cast<DicDataReadFunction>(g_state.dicDataRead);

  gResourceReference = g_state.resources;
}

void ForgetSharedStart() {
  verbomage::Siblings() = verbomage::SiblingCalls{};
  verbomage::Data() = verbomage::DataCalls{};
  gResourceReference = 0;
}

int32_t StartWindowSession() { return DICO_StartXmlSession(); }

int32_t EndWindowSession() { return DICO_EndXmlSession(); }

// The working folder goes with the XML library it was written for; the library is released
// only by the module that set it up (pDLL), once.
void RemoveWorkFolder() {
  if (!g_state.xmlReady) return;
  DICO_RemoveWorkFolder();
  g_state.xmlReady = false;
}

}  // namespace dico
