// PLIXA_VECTOR_CLONES before a function over buffers builds it twice, for
// AVX2 and for any x86-64, and the loader picks the one the processor runs
// (64-bit integer and double compares vectorise only with AVX2). Nothing on
// other compilers and processors.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PLIXA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PLIXA_VECTOR_CLONES
#endif
