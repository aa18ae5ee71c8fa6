/*
 * One process-wide cache; a reset swaps in default, unsearched bounds.
 */
#include "modules/english/dot_entry_cache.h"

DotEntryCache& CHK_DotEntryCache() {
  static DotEntryCache cache;
  return cache;
}

void CHK_ResetDotEntryCache() { CHK_DotEntryCache() = DotEntryCache{}; }
