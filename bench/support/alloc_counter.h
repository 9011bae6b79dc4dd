// Every allocation of a benchmark program through operator new, counted, so a benchmark can
// show that its steady state allocates nothing. A program gets the counter by linking the
// bench_alloc_counter object library (it replaces the global operator new and delete); the
// count only ever grows: a benchmark reads it before and after the part it measures.
#pragma once

namespace sparkwheel::bench {

// Allocations made so far by any thread.
long allocationCount();

}  // namespace sparkwheel::bench
