/*
 * Finds the minimum, maximum and NaN count of an array in a single pass. With SSE2, scan_vector
 * handles the largest whole number of steps and reports through done how far it came; the scalar
 * loop in field_range_of finishes the rest. Both write to the same Scan, whose result is turned
 * into a FieldRange at the end. No Python object is touched, so the scan can run without the
 * interpreter lock.
 */
#include "field_range.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plixa::style {
namespace {

// The scalar rule: a NaN fails both comparisons and so never replaces a
// bound. It is also exactly what SSE's min/max do (they return the second
// operand when either is NaN), so the vector loops below keep it.
template <class T>
struct Scan {
    // The infinities are neutral starting values: the first number that is not NaN replaces both,
    // unless it is that infinity itself.
    T lo = std::numeric_limits<T>::infinity();
    T hi = -std::numeric_limits<T>::infinity();
    std::size_t nans = 0;

    void add(T value) {
        nans += std::isnan(value) ? 1 : 0;
        lo = value < lo ? value : lo;
        hi = value > hi ? value : hi;
    }

    FieldRange result(std::size_t size) const {
        FieldRange range{static_cast<double>(lo), static_cast<double>(hi), size - nans, nans};
        // With no numbers at all the bounds would still be the starting infinities, so they are
        // replaced by NaN. This covers the empty array too.
        if (range.values == 0) range.min = range.max = std::numeric_limits<double>::quiet_NaN();
        return range;
    }
};

#if defined(__SSE2__)
// NaN lanes are counted in 32-bit (float) or 64-bit (double) integer lanes;
// blocks keep the 32-bit counters far from overflowing.
constexpr std::size_t kBlock = std::size_t(1) << 24;

// Each step takes 16 floats in four registers. A block is a multiple of 16, so the next one starts
// where the last stopped, and a lane counts at most 2^24 / 16 = 2^20 NaN before its counter is
// added to scan.nans. Arrays shorter than 16 leave done unchanged.
void scan_vector(const float* data, std::size_t size, Scan<float>& scan, std::size_t& done) {
    constexpr std::size_t kStep = 16;
    for (std::size_t start = 0; start + kStep <= size; start += kBlock) {
        const std::size_t stop = std::min(size, start + kBlock) / kStep * kStep;
        if (stop <= start) break;
        __m128 lo[4], hi[4];
        __m128i nans[4];
        for (int k = 0; k < 4; ++k) {
            // Starting from the bounds so far carries them from block to block; the NaN counters
            // restart at zero because their totals are already in scan.
            lo[k] = _mm_set1_ps(scan.lo);
            hi[k] = _mm_set1_ps(scan.hi);
            nans[k] = _mm_setzero_si128();
        }
        for (std::size_t i = start; i < stop; i += kStep) {
            for (int k = 0; k < 4; ++k) {
                const __m128 v = _mm_loadu_ps(data + i + 4 * k);
                // The new value must be the first operand: with the two swapped, a NaN in the data
                // would replace the bound.
                lo[k] = _mm_min_ps(v, lo[k]);
                hi[k] = _mm_max_ps(v, hi[k]);
                // A NaN lane compares as all ones, which is -1 as an integer, so subtracting it
                // adds one.
                nans[k] = _mm_sub_epi32(nans[k], _mm_castps_si128(_mm_cmpunord_ps(v, v)));
            }
        }
        alignas(16) float lo_lanes[16], hi_lanes[16];
        alignas(16) std::int32_t nan_lanes[16];
        for (int k = 0; k < 4; ++k) {
            _mm_store_ps(lo_lanes + 4 * k, lo[k]);
            _mm_store_ps(hi_lanes + 4 * k, hi[k]);
            _mm_store_si128(reinterpret_cast<__m128i*>(nan_lanes + 4 * k), nans[k]);
        }
        for (int lane = 0; lane < 16; ++lane) {
            scan.lo = lo_lanes[lane] < scan.lo ? lo_lanes[lane] : scan.lo;
            scan.hi = hi_lanes[lane] > scan.hi ? hi_lanes[lane] : scan.hi;
            scan.nans += static_cast<std::size_t>(nan_lanes[lane]);
        }
        done = stop;
    }
}

// The 64-bit counters need no blocks here, so one loop covers all whole steps of 8 values.
void scan_vector(const double* data, std::size_t size, Scan<double>& scan, std::size_t& done) {
    constexpr std::size_t kStep = 8;
    const std::size_t stop = size / kStep * kStep;
    if (stop == 0) return;
    __m128d lo[4], hi[4];
    __m128i nans[4];
    for (int k = 0; k < 4; ++k) {
        lo[k] = _mm_set1_pd(scan.lo);
        hi[k] = _mm_set1_pd(scan.hi);
        nans[k] = _mm_setzero_si128();
    }
    for (std::size_t i = 0; i < stop; i += kStep) {
        for (int k = 0; k < 4; ++k) {
            const __m128d v = _mm_loadu_pd(data + i + 2 * k);
            lo[k] = _mm_min_pd(v, lo[k]);
            hi[k] = _mm_max_pd(v, hi[k]);
            nans[k] = _mm_sub_epi64(nans[k], _mm_castpd_si128(_mm_cmpunord_pd(v, v)));
        }
    }
    alignas(16) double lo_lanes[8], hi_lanes[8];
    alignas(16) std::int64_t nan_lanes[8];
    for (int k = 0; k < 4; ++k) {
        _mm_store_pd(lo_lanes + 2 * k, lo[k]);
        _mm_store_pd(hi_lanes + 2 * k, hi[k]);
        _mm_store_si128(reinterpret_cast<__m128i*>(nan_lanes + 2 * k), nans[k]);
    }
    for (int lane = 0; lane < 8; ++lane) {
        scan.lo = lo_lanes[lane] < scan.lo ? lo_lanes[lane] : scan.lo;
        scan.hi = hi_lanes[lane] > scan.hi ? hi_lanes[lane] : scan.hi;
        scan.nans += static_cast<std::size_t>(nan_lanes[lane]);
    }
    done = stop;
}
#endif

template <class T>
FieldRange field_range_of(const T* data, std::size_t size) {
    Scan<T> scan;
    std::size_t done = 0;
#if defined(__SSE2__)
    scan_vector(data, size, scan, done);
#endif
    // Of 37 values the vector loop takes 32 and this loop the last 5; without SSE2 it takes all of
    // them.
    for (std::size_t i = done; i < size; ++i) scan.add(data[i]);
    return scan.result(size);
}

}  // namespace

FieldRange field_range(const float* data, std::size_t size) { return field_range_of(data, size); }
FieldRange field_range(const double* data, std::size_t size) { return field_range_of(data, size); }

}  // namespace plixa::style
