// A library that only carries the resources of a framework test.
extern "C" __attribute__((visibility("default"))) int FrameworkFixture() { return 1; }
