#pragma once
#include <Python.h>

namespace plixa {

// Python's cyclic garbage collector held off for a scope. The bulk builders
// (station series, station tables, the collocation merge) make millions of
// objects; each collection that their allocations trigger walks every live
// container (every list of a station's values, element by element) again,
// for nothing: they make no cycles. The collector is put back as it was on
// leaving the scope, also by an exception; an inner pause leaves it to the
// outermost. Needs the GIL when made and when left.
class GcPause {
public:
    GcPause() : was_enabled_(PyGC_Disable() == 1) {}
    ~GcPause() {
        if (was_enabled_) PyGC_Enable();
    }
    GcPause(const GcPause&) = delete;
    GcPause& operator=(const GcPause&) = delete;

private:
    bool was_enabled_;
};

}  // namespace plixa
