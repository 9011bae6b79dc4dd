// The hot loops of the signal chain are built twice, for AVX2 and for any x86-64, and the
// loader picks one at start. Sanitizer builds keep one plain copy.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define SPARKWHEEL_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SPARKWHEEL_CLONES
#endif
