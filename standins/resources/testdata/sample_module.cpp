// A library whose only purpose is to carry resources for the reader's tests.
extern "C" __attribute__((visibility("default"))) int SampleModuleAnswer() { return 42; }
