// Which adapter serves a host program: program file-name patterns with '*' wildcards,
// identity qualifiers and version ranges of the block's host entries.
#include <cstring>
#include <string>

#include "menuhost/ascii_text.h"
#include "menuhost/integration_data.h"
#include "platform/text/text_fold.h"

// Without a '*', the whole text is compared. Otherwise the part before the first '*' is compared
// at the start of text, using the case rule chosen by ignoreCase. Each later segment is searched
// leftmost-first with TXT_FindFolded, without backtracking. Unless the pattern ends in '*', the
// text must end right after the last segment.
int32_t INTEG_MatchWildcard(const char* text, const char* pattern, bool ignoreCase) {
  if (text == nullptr || pattern == nullptr) return kWildcardDiffers;
  const char* star = std::strchr(pattern, '*');
  if (star == nullptr) {
    int d = ignoreCase ? menuhost::AsciiCompareNoCase(text, pattern) : std::strcmp(text, pattern);
    return d == 0 ? kWildcardMatches : kWildcardDiffers;
  }
  size_t prefixLen = static_cast<size_t>(star - pattern);
  if (prefixLen > 0) {
    int d = ignoreCase ? menuhost::AsciiCompareNoCaseN(text, pattern, prefixLen)
                       : std::strncmp(text, pattern, prefixLen);
    if (d != 0) return kWildcardDiffers;
    text += prefixLen;
  }
  // Segments between further stars are found anywhere in what remains, at their first
  // occurrence, without regard to case.
  const char* segment = star + 1;
  while (*segment != '\0') {
    const char* nextStar = std::strchr(segment, '*');
    size_t len = nextStar ? static_cast<size_t>(nextStar - segment) : std::strlen(segment);
    if (len == 0) break;  // two stars in a row end the list
    std::string piece(segment, len);
    const char* found = TXT_FindFolded(text, piece.c_str());
    if (found == nullptr) return kWildcardDiffers;
    // Later segments must lie after this one, so segment order is enforced.
    text = found + len;
    if (nextStar == nullptr) break;
    segment = nextStar + 1;
  }
  // patternLen is at least 1 here because the pattern holds a '*'. For "a.exe.exe" against
  // "*.exe", the first ".exe" is taken at index 1 and ".exe" remains, so the pattern differs.
  size_t patternLen = std::strlen(pattern);
  if (pattern[patternLen - 1] == '*') return kWildcardMatches;
  return *text == '\0' ? kWildcardMatches : kWildcardDiffers;
}

namespace {

// The last component of a host program path (either separator), in 256 bytes.
bool FileNameOf(const char* path, char* out, size_t size) {
  // Keeps what follows the last '\' or '/'; a path ending in a separator yields an empty name.
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  return menuhost::CopyField(out, size, name);
}

// An entry with a pattern needs the file name to match it ignoring case; an entry without one
// matches only hosts that give an identity. The qualifier is compared with the identity,
// case-sensitively, only when both are set. The version range is inclusive, so an entry with
// lowest and highest both 0 accepts version 0 alone.
bool HostMatches(const HostEntry& h, const char* fileName, const HostDescription& host) {
  if (h.pattern[0] != '\0') {
    if (INTEG_MatchWildcard(fileName, h.pattern, true) != kWildcardMatches) return false;
  } else if (host.identity[0] == '\0') {
    return false;
  }
  if (host.identity[0] != '\0' && h.qualifier[0] != '\0' &&
      INTEG_MatchWildcard(host.identity, h.qualifier, false) != kWildcardMatches)
    return false;
  return h.lowest <= host.version && host.version <= h.highest;
}

}  // namespace

int32_t INTEG_FindAdapterForHost(const IntegrationData* block, const HostDescription* host,
                                 AdapterEntry* out) {
  if (block == nullptr || host == nullptr || out == nullptr) return kIntegDataFailed;
  // path must be non-empty and terminated within its array; the copy below forces identity to end
  // within its array.
  if (strnlen(host->path, sizeof host->path) == 0 ||
      strnlen(host->path, sizeof host->path) == sizeof host->path)
    return kIntegDataFailed;
  HostDescription h = *host;
  h.identity[sizeof h.identity - 1] = '\0';
  char fileName[256];
  if (!FileNameOf(h.path, fileName, sizeof fileName)) return kIntegDataFailed;
  bool found = false;
  HostEntry chosen{};
  int32_t count = INTEG_HostCount(block);
  for (int32_t i = 0; i < count; ++i) {
    HostEntry e;
    if (!INTEG_GetHost(block, i, &e) || !HostMatches(e, fileName, h)) continue;
    // A later match replaces the chosen one when its lowest is higher or its highest is lower, and
    // equal ranges keep the earlier entry. A chosen 1-10 is replaced by a later 2-20, since its
    // lowest is higher even though its range is wider.
    if (!found || e.lowest > chosen.lowest || e.highest < chosen.highest) {
      chosen = e;
      found = true;
    }
  }
  // A bad adapter index on the chosen entry fails the lookup, even if other entries matched.
  if (!found || !INTEG_GetAdapter(block, chosen.adapterIndex, out)) return kIntegDataFailed;
  // The host entry's flags replace whatever the adapter record held in hostFlags.
  out->hostFlags = chosen.hostFlags;
  return kIntegDataOk;
}

// Takes the first host entry whose qualifier equals name exactly, ignoring pattern and versions; a
// bad adapter index there returns kIntegDataNoAdapter without trying later entries.
int32_t INTEG_FindStandardAdapter(const IntegrationData* block, const char* name,
                                  AdapterEntry* out) {
  if (block == nullptr || name == nullptr || out == nullptr) return kIntegDataNoAdapter;
  int32_t count = INTEG_HostCount(block);
  for (int32_t i = 0; i < count; ++i) {
    HostEntry e;
    if (!INTEG_GetHost(block, i, &e) || std::strcmp(e.qualifier, name) != 0) continue;
    if (!INTEG_GetAdapter(block, e.adapterIndex, out)) return kIntegDataNoAdapter;
    out->hostFlags = e.hostFlags;
    return kIntegDataOk;
  }
  return kIntegDataNoAdapter;
}
