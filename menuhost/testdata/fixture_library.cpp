// A library that only carries the resources of a menu host test.
extern "C" __attribute__((visibility("default"))) int MenuHostFixture() { return 1; }
