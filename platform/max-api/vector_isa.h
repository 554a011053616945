// The vector instructions a kernel may use, chosen once per process from what the CPU runs. Plain
// C++ and compiler builtins, no host inside: the externals and both hosts share it.
// MAXPKG_X86_KERNELS is defined where kernels for the wider x86-64 instruction sets are compiled
// (each with a target attribute, so that the rest of the build stays baseline x86-64); elsewhere,
// and in a build without SSE2, every kernel is the plain loop.
#pragma once

#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MAXPKG_X86_KERNELS 1
#include <immintrin.h>
// The target attributes of the kernels for isa::avx2 and isa::avx512: what runs() checks for.
#define MAXPKG_TARGET_AVX2 gnu::target("avx2")
#define MAXPKG_TARGET_AVX512 gnu::target("avx512f,avx512vl,avx512bw,avx512dq")
#endif

namespace maxpkg::simd {

// Widest last: a CPU that runs one runs those before it.
enum class isa { plain, sse2, avx2, avx512 };

inline const char* name_of(isa i) {
    switch (i) {
    case isa::plain: return "plain";
    case isa::sse2: return "SSE2";
    case isa::avx2: return "AVX2";
    case isa::avx512: return "AVX-512";
    }
    return "?";
}

// The bytes one register of i holds: what a kernel of i stores at once.
inline constexpr unsigned vector_bytes(isa i) {
    switch (i) {
    case isa::plain: return 8;
    case isa::sse2: return 16;
    case isa::avx2: return 32;
    case isa::avx512: return 64;
    }
    return 8;
}

// True when this build has kernels for i and the CPU runs them.
inline bool runs(isa i) {
    switch (i) {
    case isa::plain: return true;
#if defined(__SSE2__)
    case isa::sse2: return true;
#else
    case isa::sse2: return false;
#endif
#if defined(MAXPKG_X86_KERNELS)
    case isa::avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    case isa::avx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
#else
    case isa::avx2:
    case isa::avx512: return false;
#endif
    }
    return false;
}

// The widest set this build and CPU run.
inline isa widest() {
    for (isa i : {isa::avx512, isa::avx2, isa::sse2})
        if (runs(i))
            return i;
    return isa::plain;
}

namespace detail {
inline std::atomic<isa>& chosen_here() {
    static std::atomic<isa> chosen{widest()};
    return chosen;
}
}  // namespace detail

// The set the kernels use: the widest, unless use() chose another. [any thread]
inline isa chosen() { return detail::chosen_here().load(std::memory_order_relaxed); }

// Makes the kernels use i from now on, for tests that run every kernel; false, and nothing
// changes, when i does not run here. [any thread]
inline bool use(isa i) {
    if (!runs(i))
        return false;
    detail::chosen_here().store(i, std::memory_order_relaxed);
    return true;
}

}  // namespace maxpkg::simd
