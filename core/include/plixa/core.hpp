// The shared C++ bridge of the plixa extension modules.
//
// Every module includes this one header. It offers, in namespace plixa:
//   imports.hpp    cached imports of the Python modules the code calls
//   objects.hpp    Python truth values and other small object helpers
//   log.hpp        logging through Python's logging (root logger by default)
//   operation.hpp  the "Start: " / "End:   " debug lines of public operations
//   guard.hpp      turning an ordinary failure into a logged empty result
//   strings.hpp    starts_with / ends_with / contains / replace_all (pure C++)
//   civil_date.hpp calendar arithmetic on day counts (pure C++)
//   text.hpp       Python's own text forms (repr of floats, "{:g}", casing)
//   output.hpp     printing through sys.stdout as it is now
//   arrays.hpp     numpy buffer views for C++ loops (GIL released)
//   files.hpp      reading whole files; writing through a temporary renamed into place
//   netcdf_lock.hpp  the process-wide lock around netCDF-C opens and reads
//
// See core/README.md for how a module is added.
#pragma once

#include "plixa/core/arrays.hpp"
#include "plixa/core/civil_date.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/output.hpp"
#include "plixa/core/strings.hpp"
#include "plixa/core/text.hpp"
