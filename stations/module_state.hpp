// The module's shown-once flags (`_spatial_interp_warning_shown`,
// `_temporal_interp_warning_shown`): real module attributes, read and set
// at the time of the call, as a Python module's globals are. Every other
// name the operations call (neighbours bound at load, the module's own
// operations) is looked up with core's own_global().
#pragma once

namespace plixa::stations {

bool module_flag(const char* name);
void set_module_flag(const char* name, bool value);

}  // namespace plixa::stations
