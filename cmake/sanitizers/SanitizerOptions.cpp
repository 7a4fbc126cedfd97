// The sanitizer runtimes' default options for every program of a sanitizer
// build. The runtimes read them before main(), from the program itself; what
// ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS or TSAN_OPTIONS say comes after
// and wins. Each suppression file names what it hides and why.

#define LYRE_DEFAULT_OPTIONS(runtime, options)                                                    \
    extern "C" __attribute__((visibility("default"), used)) const char* __##runtime##_default_options() \
    {                                                                                              \
        return options;                                                                            \
    }

// A report fails the program (ThreadSanitizer's at its exit, after every
// report), so that no test passes over one.
LYRE_DEFAULT_OPTIONS(asan, "check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1")
LYRE_DEFAULT_OPTIONS(lsan, "suppressions=" LYRE_SANITIZER_SUPPRESSIONS "/lsan.supp:print_suppressions=0")
LYRE_DEFAULT_OPTIONS(ubsan, "halt_on_error=1:print_stacktrace=1:suppressions=" LYRE_SANITIZER_SUPPRESSIONS "/ubsan.supp")
LYRE_DEFAULT_OPTIONS(tsan, "halt_on_error=0:second_deadlock_stack=1:suppressions=" LYRE_SANITIZER_SUPPRESSIONS "/tsan.supp")
