/* A library that tells which build of it was loaded. */
__attribute__((visibility("default"))) int probe_id(void) { return PROBE_ID; }
