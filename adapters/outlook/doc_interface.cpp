// What both window documents share.
#include "adapters/outlook/doc_interface.h"

#include "adapters/outlook/net_errors.h"

// Clears the list first, so it always ends up holding exactly one entry, story 0. DOCI_CheckStory
// refuses every other story.
void DOCI_SingleStory(StoryList* list) {
  list->clear();
  list->push_back(0);
}

int32_t DOCI_EmptyScope() { return 0; }

void DOCI_NoWindow() { throw AdInternetErr(kNetErrNoWindow); }

void DOCI_CheckStory(int32_t story) {
  if (story != 0) throw AdInternetErr(kNetErrStory);
}
