#pragma once
#include <functional>
#include <string>

namespace plixa {

// Writes a file so that no reader ever sees it half-written: `write` is
// called with the path of a fresh temporary file beside `target` (same
// folder, so the final rename is atomic), fills it, and only when it returns
// is the file flushed to disk and renamed over `target`. If anything fails on
// the way (the writer raising, an interrupt, a folder that does not exist)
// the temporary file is removed, `target` keeps what it held before, and the
// error propagates: Python errors unchanged, system errors as Python's
// OSError naming `target`. The temporary file is created with the usual
// permissions (0666 less the umask), as a direct write would create it.
// Needs the GIL.
void write_replacing(const std::string& target,
                     const std::function<void(const std::string& temporary)>& write);

}  // namespace plixa
