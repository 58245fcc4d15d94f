// Moved to the pure C++ layer: include "plixa/pure/strings.hpp".
#pragma once
#include "plixa/pure/strings.hpp"
