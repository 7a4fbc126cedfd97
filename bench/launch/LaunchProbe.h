#pragma once
// Inside the measured lyre: when LYRE_BENCH_LAUNCH_REPORT_FD names a
// descriptor, a probe installed as the application object is made watches
// for the moment the benchmark waits for and writes one line to it then:
//
//   LYRE_BENCH_LAUNCH_WAIT=window  a document window exposed on screen and
//                                  its player's three buffers scheduled
//   LYRE_BENCH_LAUNCH_WAIT=panel   the open panel exposed on screen
//
// The probe polls every millisecond until then, and not afterwards.
//
// Threads: the main thread of the measured lyre.

namespace lyre::bench {

inline constexpr const char* launchReportFdVariable = "LYRE_BENCH_LAUNCH_REPORT_FD";
inline constexpr const char* launchWaitVariable = "LYRE_BENCH_LAUNCH_WAIT";

} // namespace lyre::bench
