/*
 * Counts the process's XML layer users under one mutex: the first XMLSHARE_Acquire initialises
 * libxml2 and libxslt, and the release that brings the count to zero cleans them up.
 */
#include "modsupport/xml_share.h"

#include <libxml/parser.h>
#include <libxslt/extra.h>
#include <libxslt/xslt.h>

#include <mutex>

namespace {
std::mutex g_lock;
int32_t g_users = 0;
}  // namespace

void XMLSHARE_Acquire() {
  std::lock_guard hold(g_lock);
  if (g_users++ == 0) {
    xmlInitParser();
    xsltRegisterAllExtras();
  }
}

void XMLSHARE_Release() {
  std::lock_guard hold(g_lock);
  if (g_users == 0) return;
  if (--g_users == 0) {
    xsltCleanupGlobals();
    xmlCleanupParser();
  }
}

int32_t XMLSHARE_Users() {
  std::lock_guard hold(g_lock);
  return g_users;
}
