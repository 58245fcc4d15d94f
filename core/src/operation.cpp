/*
 * Writes paired start and end lines to the debug log around an operation: the constructor logs the
 * start, and finish() logs the end at most once, or nothing when disabled.
 */
#include "plixa/core/operation.hpp"

#include "plixa/core/log.hpp"

namespace plixa {
namespace {
const std::string kStars(24, '*');
}

std::string start_line(const std::string& operation) {
    return "Start: " + kStars + " " + operation + " " + kStars;
}

// blanks_after_colon must not be negative: the cast to size_t would turn -1 into a huge length.
std::string end_line(const std::string& operation, int blanks_after_colon) {
    return "End:" + std::string(static_cast<size_t>(blanks_after_colon), ' ') + kStars + " " +
           operation + " " + kStars;
}

OperationLog::OperationLog(std::string operation, bool enabled, const char* logger)
    : operation_(std::move(operation)), enabled_(enabled), logger_(logger) {
    if (enabled_) log::debug(start_line(operation_), logger_);
}

void OperationLog::finish(int blanks_after_colon) {
    if (!enabled_ || finished_) return;
    finished_ = true;
    log::debug(end_line(operation_, blanks_after_colon), logger_);
}

}  // namespace plixa
