// A library that only carries the resources of a loader or version-block test.
extern "C" __attribute__((visibility("default"))) int FixtureModule() { return 1; }
