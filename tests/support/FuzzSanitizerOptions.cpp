// The sanitizer runtimes' default options in every fuzzer: leaks are
// checked, a report ends the run (libFuzzer then keeps the input), and the
// fuzzers' leak suppressions (fuzz-lsan.supp, beside this file) apply.
// What ASAN_OPTIONS, LSAN_OPTIONS or UBSAN_OPTIONS say comes after and wins.

#define LYRE_VISIBLE extern "C" __attribute__((visibility("default"), used))

LYRE_VISIBLE const char* __asan_default_options()
{
    return "detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1";
}

LYRE_VISIBLE const char* __lsan_default_options()
{
    return "suppressions=" LYRE_FUZZ_SUPPRESSIONS "/fuzz-lsan.supp:print_suppressions=0";
}

LYRE_VISIBLE const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}
