// Moved to the pure C++ layer: include "plixa/pure/time.hpp".
#pragma once
#include "plixa/pure/time.hpp"
