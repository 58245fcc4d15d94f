#pragma once
#include <string>

namespace plixa {

// The debug lines that frame a public operation:
//   "Start: ************************ <name> ************************"
//   "End:   ************************ <name> ************************"
std::string start_line(const std::string& operation);
std::string end_line(const std::string& operation, int blanks_after_colon = 3);

// Logs the start line when constructed and the end line when finish() is
// called. Operations name the returns that log no end line themselves: those
// simply return without finish(). `enabled` false (the operation's `debug`
// argument, where it has one) logs nothing.
class OperationLog {
public:
    explicit OperationLog(std::string operation, bool enabled = true, const char* logger = nullptr);
    void finish(int blanks_after_colon = 3);

private:
    std::string operation_;
    bool enabled_;
    bool finished_ = false;
    const char* logger_;
};

}  // namespace plixa
