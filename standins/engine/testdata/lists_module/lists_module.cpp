// A module with string lists of its own, started by the engine stand-in in the tests of
// myGetIndString: its resources hold the lists, its start takes the resource reference.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) intptr_t LibMainBis(intptr_t reference) {
  return reference;
}

// The end the engine calls before unloading it.
extern "C" __attribute__((visibility("default"))) int32_t eDLL() { return 0; }
