#pragma once
// The process's resident memory, for the peak-memory counters of the benchmarks.
namespace bench_memory {

// Hands freed heap back and resets the kernel's peak resident size, so that
// the next peakKb() shows the peak of what runs in between. Returns the
// resident size now, in KiB.
long resetPeak();
// The peak resident size since the last resetPeak(), in KiB.
long peakKb();

}  // namespace bench_memory
