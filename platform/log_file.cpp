#include <algorithm>

#include "platform/log_file.h"

namespace platform {

// Why one crossing gives one move, without a lock, while any number of
// threads and processes append:
// - Every append is one write at the end of the file that the system places
//   whole, and the writer reads where its text ended from its own handle. So
//   the texts of one file lie end to end in write order, and for each
//   multiple of the limit exactly one of them spans it: one writer moves.
// - The move is a rename (atomic on Linux; MoveFileExW on Windows, allowed
//   because every opener shares delete). Handles opened before it follow the
//   file: their texts land in the older file, after the one that crossed,
//   whole and in order. Opens after it create the new file. Nothing is lost.
// - A writer moves the file only if the file at the path is still the one it
//   wrote to. Texts that reach a moved file through handles opened before the
//   move therefore never move its successor, even if they take the moved
//   file past a further multiple.
// - What is left: two writers that span two different multiples of one file
//   and both check before either renames, so that the second rename moves
//   the new file over the older one. That needs a whole limit's worth of
//   bytes (8 MiB for the debug log) appended between one writer's append and
//   its rename, a few system calls later.
bool passes_log_limit(std::uint64_t end, std::uint64_t size, std::uint64_t limit) {
    if (limit == 0 || size == 0 || end < size) return false;
    const std::uint64_t start = end - size;
    // The first multiple of the limit at or after start; the text passes it
    // when the text goes on beyond it.
    std::uint64_t multiple = start / limit * limit;
    if (multiple < start) multiple += limit;
    return std::max(multiple, limit) < end;
}

}  // namespace platform
