// A registration-only adapter library: it carries an adapter's AdaptRegInfo resource so that
// the menu host finds the adapters of an installation. The menu host reads it as data and
// never loads it.
extern "C" __attribute__((visibility("default"))) int BrevoranAdapterRegistration() { return 1; }
