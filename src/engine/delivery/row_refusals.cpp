/*
 * Shortens a refusal to one line; an answer that begins with a line break also falls back to the
 * reason.
 */
#include "engine/delivery/row_refusals.h"

namespace mlv::engine {

std::string refusal_line(const RowRefusal& refusal) {
    std::string line = refusal.answer.substr(0, refusal.answer.find_first_of("\r\n"));
    return line.empty() ? refusal.reason : line;
}

}  // namespace mlv::engine
