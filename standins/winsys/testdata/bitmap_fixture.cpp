// A library that only carries the bitmaps of the window-system tests.
extern "C" __attribute__((visibility("default"))) int WinsysBitmapFixture() { return 1; }
