// The shared C++ bridge of the plixa extension modules.
//
// Every module includes this one header. It offers, in namespace plixa:
//   module.hpp     the module prologue: load-time imports, the module's own globals
//   imports.hpp    cached imports of the Python modules the code calls
//   objects.hpp    Python truth values, float conversion and other small object helpers
//   config.hpp     reading the task configuration key by key, with each default
//   log.hpp        logging through Python's logging (root logger by default)
//   operation.hpp  the "Start: " / "End:   " debug lines of public operations
//   guard.hpp      turning an ordinary failure into a logged empty result
//   errors.hpp     raise ... from, "must be str" checks, traceback text
//   flow.hpp       try/finally, cleanup on failure, `with` for C++ code
//   classes.hpp    Python classes (made by type()) with C++ methods
//   locks.hpp      holding a Python lock for a scope
//   paths.hpp      os.path and pathlib, the case-insensitive folder lookup
//   observation_layout.hpp  the folder of an observation network and version
//   progress.hpp   progress bars on standard error; parts of a stage timed apart
//   utf8.hpp       str <-> UTF-8 bytes keeping lone surrogates (outside text)
//   text.hpp       Python's own text forms (repr of floats, "{:g}", casing)
//   output.hpp     printing through sys.stdout as it is now
//   arrays.hpp     numpy buffer views for C++ loops (GIL released)
//   series_lists.hpp  time and value lists of per-site series maps as buffers
//   times.hpp      time stamps from and to Python; CF "since" decoding
//   files.hpp      reading whole files; writing through a temporary renamed into place
//   figures.hpp    saving a figure through a temporary renamed into place
//   netcdf_lock.hpp  the process-wide lock around netCDF-C opens and reads
//   regions.hpp    region boxes from the bounds Python callers give; a grid's
//                  latitude and longitude names
//   experiment_labels.hpp  the experiments' display labels of a task configuration
//
// and the pure C++ layer (plixa_pure, no Python; kernels include these alone):
//   plixa/pure/strings.hpp  Python's str rules on UTF-8 bytes (strip, lower, find)
//   plixa/pure/time.hpp     time stamps, civil dates and times, calendar arithmetic
//   plixa/pure/cf_time.hpp  CF "<unit> since <date>" units and their decoding
//   plixa/pure/geo.hpp      longitudes on 0..360, region boxes, stations in a region
//   plixa/pure/sums.hpp     compensated sums and grouped means as pandas adds them
//
// See core/README.md for how a module is added.
#pragma once

#include "plixa/core/arrays.hpp"
#include "plixa/core/classes.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/experiment_labels.hpp"
#include "plixa/core/figures.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/flow.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/locks.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/observation_layout.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/output.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/progress.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/core/series_lists.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/times.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/cf_time.hpp"
#include "plixa/pure/geo.hpp"
#include "plixa/pure/strings.hpp"
#include "plixa/pure/sums.hpp"
#include "plixa/pure/time.hpp"
