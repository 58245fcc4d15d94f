// Precompiled header shared by every module: the pybind11 headers are the
// bulk of each translation unit's compile time.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>
