// The surface level of a model field's vertical axis, chosen from the level
// values by the kind of the level dimension. Pure C++ (no Python); namespace
// plixa.
//
//   LevelKind level_kind(std::string_view dimension)
//       "plev", "isobaricInhPa", "isobaricInPa"  -> LevelKind::pressure
//       "level", "mlev", "ml"                    -> LevelKind::model
//       "hybrid", "hybridLayer"                  -> LevelKind::hybrid
//       anything else                            -> LevelKind::other
//   double surface_reference_pressure(const double* values, std::size_t n)
//       100000 (Pa) when the largest level exceeds 10000, else 1000 (hPa).
//   SurfaceLevel surface_level(LevelKind kind, const double* values, std::size_t n)
//       pressure: the level nearest the reference pressure, the first of
//                 equally near ones;
//       model:    the first level numbered 137 (the lowest level of the
//                 archive's 137-level grid), else the last level;
//       hybrid, other: the last level.
//       .position is the 0-based index into `values`; .from_end says the
//       choice was "the last level" (reported as index -1 by the loaders).
//       NaN levels are never chosen by value; no usable value at all gives
//       the last level. No levels: std::invalid_argument.
//
// Levels are taken in stored order; the archive stores them from the top of
// the atmosphere down, so the last level is the one nearest the ground.
#pragma once
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "plixa/pure/order_stats.hpp"

namespace plixa {

enum class LevelKind { pressure, model, hybrid, other };

inline LevelKind level_kind(std::string_view dimension) {
    if (dimension == "plev" || dimension == "isobaricInhPa" || dimension == "isobaricInPa")
        return LevelKind::pressure;
    if (dimension == "level" || dimension == "mlev" || dimension == "ml") return LevelKind::model;
    if (dimension == "hybrid" || dimension == "hybridLayer") return LevelKind::hybrid;
    return LevelKind::other;
}

constexpr double kSurfacePressurePa = 100000.0;
constexpr double kSurfacePressureHPa = 1000.0;
// Pressure levels with a value above this are in Pa.
constexpr double kLargestPressureInHPa = 10000.0;
constexpr double kSurfaceModelLevel = 137.0;

struct SurfaceLevel {
    std::size_t position;
    bool from_end;
    // The index as the loaders report it: -1 for "the last level".
    long reported_index() const { return from_end ? -1L : static_cast<long>(position); }
};

inline double surface_reference_pressure(const double* values, std::size_t n) {
    // No level value at all (NaN) fails the comparison: hPa.
    return nan_max(values, n) > kLargestPressureInHPa ? kSurfacePressurePa : kSurfacePressureHPa;
}

inline SurfaceLevel surface_level(LevelKind kind, const double* values, std::size_t n) {
    if (n == 0) throw std::invalid_argument("the level axis holds no levels");
    const SurfaceLevel last{n - 1, true};
    switch (kind) {
        case LevelKind::pressure: {
            const double reference = surface_reference_pressure(values, n);
            bool found = false;
            std::size_t nearest = 0;
            double distance = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                const double d = std::fabs(values[i] - reference);
                if (std::isnan(d)) continue;
                if (!found || d < distance) {
                    nearest = i;
                    distance = d;
                    found = true;
                }
            }
            return found ? SurfaceLevel{nearest, false} : last;
        }
        case LevelKind::model:
            for (std::size_t i = 0; i < n; ++i)
                if (values[i] == kSurfaceModelLevel) return {i, false};
            return last;
        case LevelKind::hybrid:
        case LevelKind::other: break;
    }
    return last;
}

}  // namespace plixa
