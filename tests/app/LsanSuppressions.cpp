// Leaks LeakSanitizer reports inside the system's own libraries, which keep
// caches for the life of the process and never free them. Each names the
// library that allocates, not a function of ours.
extern "C" const char* __lsan_default_suppressions() { return ""; }
