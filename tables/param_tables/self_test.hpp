#pragma once

namespace plixa::param_tables {

// Loads the IFS parameter database and the HAMM7 table of ~/plixa and prints
// what it found.
void run_self_test();

}  // namespace plixa::param_tables
