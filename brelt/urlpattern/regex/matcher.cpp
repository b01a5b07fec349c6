/*
 * Runs a compiled Program over UTF-32 text with a backtracking interpreter. Matcher keeps capture
 * slots, loop counts and iteration starts, plus one stack of frames. The frames hold both choices
 * to resume and records that undo each change, so backtracking pops frames and reverts state until
 * it reaches a choice. Lookarounds push a barrier frame that LookEnd either collapses or unwinds.
 * search runs the matcher from each start position in turn, sharing one step budget, and stops at
 * the first match or limit.
 */
#include "brelt/urlpattern/regex/matcher.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "brelt/urlpattern/regex/syntax_tree.h"
#include "brelt/urlpattern/regex/unicode_properties.h"

namespace brelt::urlpattern::regex {
namespace {

// Marks an unset slot. Text positions must stay below it.
constexpr std::uint32_t kUnset = std::numeric_limits<std::uint32_t>::max();

enum class FrameKind : std::uint8_t {
    Choice,        // resume at a, pos
    RestoreSlot,   // capture slot a was value
    RestoreCount,  // the iteration count of loop a was value
    RestoreStart,  // where the iteration of loop a started was value
    Look,          // a lookaround a began at pos
    Greedy,        // the SimpleRepeat at a is at pos and may give back value code points
    Lazy,          // the SimpleRepeat at a is at pos after value code points and may take more
};

// The meaning of each field depends on kind, as listed above. Some kinds leave pos or value
// unused.
struct Frame {
    FrameKind kind;
    std::uint32_t a;
    std::uint32_t pos;
    std::uint32_t value;
};

enum class Run { Matched, Failed, StepLimit, DepthLimit };

class Matcher {
public:
    // For n capture groups, slots_ holds 2(n + 1) match ends followed by n + 1 pending group
    // starts.
    Matcher(const Program& program, std::u32string_view text, std::size_t step_budget)
        : program_(program),
          text_(text),
          length_(static_cast<std::uint32_t>(text.size())),
          budget_(step_budget),
          slots_(3 * (program.capture_count + 1), kUnset),
          counts_(program.loops.size(), 0),
          starts_(program.loops.size(), 0) {}

    // steps_ is not reset, so the budget covers every start that search tries. Counts and starts
    // need no reset, because RepeatBegin and RepeatEnter set them under undo records.
    Run run(std::uint32_t start) {
        std::fill(slots_.begin(), slots_.end(), kUnset);
        frames_.clear();
        look_frames_.clear();
        std::uint32_t pc = 0;
        std::uint32_t pos = start;
        while (true) {
            // Both limits are checked before each instruction. Each instruction costs one step,
            // and runs of code points, back references and backtracking add more.
            if (++steps_ > budget_) return Run::StepLimit;
            if (frames_.size() > kMaxBacktrackFrames) return Run::DepthLimit;
            const Instruction& in = program_.code[pc];
            bool ok = true;
            switch (in.op) {
                case Op::CodePoint:
                case Op::Set:
                case Op::AnyCodePoint:
                    ok = step_one(in, pos);
                    ++pc;
                    break;
                case Op::InputStart:
                    ok = pos == 0;
                    ++pc;
                    break;
                case Op::InputEnd:
                    ok = pos == length_;
                    ++pc;
                    break;
                case Op::Split:
                    // The preferred branch is arg. arg2 is resumed only after everything from here
                    // fails.
                    frames_.push_back(Frame{FrameKind::Choice, in.arg2, pos, 0});
                    pc = in.arg;
                    break;
                case Op::Jump:
                    pc = in.arg;
                    break;
                case Op::GroupOpen:
                    // Only the start is recorded now, in the pending slot, through set_slot so
                    // backtracking restores it.
                    set_slot(pending_slot(in.arg), pos);
                    ++pc;
                    break;
                case Op::GroupClose: {
                    // A group's text is set once it has matched: a back
                    // reference inside the group sees what it held before.
                    const std::uint32_t other_end = slots_[pending_slot(in.arg)];
                    // When matching backward, the pending slot holds the end and pos holds the
                    // start, so the two are swapped to keep begin before end.
                    set_slot(2 * in.arg, in.backward ? pos : other_end);
                    set_slot(2 * in.arg + 1, in.backward ? other_end : pos);
                    ++pc;
                    break;
                }
                case Op::BackReference:
                    ok = back_reference(in, pos);
                    ++pc;
                    break;
                case Op::LookBegin:
                    // The Look frame marks where the body's frames begin, and look_frames_ keeps
                    // its index for LookEnd.
                    look_frames_.push_back(frames_.size());
                    frames_.push_back(Frame{FrameKind::Look, in.arg, pos, 0});
                    ++pc;
                    break;
                case Op::LookEnd:
                    ok = look_end(in.arg, pos);
                    // On failure backtrack sets pc again, so this pc only matters when the
                    // lookaround succeeds.
                    pc = program_.looks[in.arg].next;
                    break;
                case Op::RepeatBegin:
                    save_count(in.arg);
                    counts_[in.arg] = 0;
                    ++pc;
                    break;
                case Op::RepeatTest:
                    pc = repeat_test(in, pc, pos);
                    break;
                case Op::RepeatEnter:
                    frames_.push_back(Frame{FrameKind::RestoreStart, in.arg, 0, starts_[in.arg]});
                    save_count(in.arg);
                    starts_[in.arg] = pos;
                    ++counts_[in.arg];
                    unset_groups(program_.loops[in.arg]);
                    ++pc;
                    break;
                case Op::RepeatNext:
                    // An iteration past the minimum that matched nothing fails,
                    // so that empty iterations end.
                    ok = counts_[in.arg] - 1 < program_.loops[in.arg].min || pos != starts_[in.arg];
                    pc = in.arg2;
                    break;
                case Op::SimpleRepeat:
                    ok = simple_repeat(pc, pos);
                    // Skips the body instruction that follows, which simple_repeat already ran.
                    pc += 2;
                    break;
                case Op::Match:
                    return Run::Matched;
            }
            // simple_repeat and back_reference can add many steps at once, so the budget is
            // checked again.
            if (steps_ > budget_) return Run::StepLimit;
            // A backtrack that ran out of budget is reported as a step limit, not as a failure.
            if (!ok && !backtrack(pc, pos)) return steps_ > budget_ ? Run::StepLimit : Run::Failed;
        }
    }

    std::vector<std::optional<CaptureSpan>> groups() const {
        std::vector<std::optional<CaptureSpan>> groups;
        for (std::size_t group = 1; group <= program_.capture_count; ++group) {
            const std::uint32_t begin = slots_[2 * group];
            const std::uint32_t end = slots_[2 * group + 1];
            // A group counts as matched only when both ends are set. Group 0's slots are not
            // reported.
            if (begin == kUnset || end == kUnset) {
                groups.emplace_back(std::nullopt);
            } else {
                groups.emplace_back(CaptureSpan{begin, end});
            }
        }
        return groups;
    }

private:
    char32_t fold(char32_t c) const { return program_.ignore_case ? simple_case_fold(c) : c; }

    bool accepts(const Instruction& in, char32_t c) const {
        if (in.op == Op::Set) return program_.sets[in.arg].contains(c);
        if (in.op == Op::AnyCodePoint) return true;
        // With ignore_case the input is folded before the comparison, so only input whose folding
        // equals arg matches. Sets test the code point unfolded.
        return fold(c) == in.arg;
    }

    // Takes one code point (before the position when matching backward).
    bool step_one(const Instruction& in, std::uint32_t& pos) const {
        if (in.backward) {
            if (pos == 0 || !accepts(in, text_[pos - 1])) return false;
            --pos;
        } else {
            if (pos == length_ || !accepts(in, text_[pos])) return false;
            ++pos;
        }
        return true;
    }

    bool back_reference(const Instruction& in, std::uint32_t& pos) {
        const std::uint32_t begin = slots_[2 * in.arg];
        const std::uint32_t end = slots_[2 * in.arg + 1];
        // A group that took no part (yet) matches the empty text.
        if (begin == kUnset || end == kUnset) return true;
        const std::uint32_t length = end - begin;
        // Fails when fewer than length code points remain in the direction of matching.
        if (in.backward ? pos < length : length_ - pos < length) return false;
        const std::uint32_t from = in.backward ? pos - length : pos;
        // A back reference costs one step per code point compared.
        steps_ += length;
        for (std::uint32_t i = 0; i < length; ++i) {
            if (fold(text_[begin + i]) != fold(text_[from + i])) return false;
        }
        pos = in.backward ? from : pos + length;
        return true;
    }

    // Slots 2g and 2g + 1 hold where group g matched, from 2(n + 1) on are
    // the starts of the groups being matched.
    std::uint32_t pending_slot(std::uint32_t group) const {
        return static_cast<std::uint32_t>(2 * (program_.capture_count + 1) + group);
    }

    void set_slot(std::uint32_t slot, std::uint32_t value) {
        frames_.push_back(Frame{FrameKind::RestoreSlot, slot, 0, slots_[slot]});
        slots_[slot] = value;
    }

    // An iteration does not see the groups of the one before.
    void unset_groups(const Loop& loop) {
        for (std::uint32_t group = loop.first_group; group <= loop.last_group; ++group) {
            // Only the start slot is checked, because GroupClose sets both ends together. Skipping
            // unset groups avoids pushing needless frames.
            if (slots_[2 * group] == kUnset) continue;
            set_slot(2 * group, kUnset);
            set_slot(2 * group + 1, kUnset);
        }
    }

    void save_count(std::uint32_t loop) {
        frames_.push_back(Frame{FrameKind::RestoreCount, loop, 0, counts_[loop]});
    }

    std::uint32_t repeat_test(const Instruction& in, std::uint32_t pc, std::uint32_t pos) {
        const Loop& loop = program_.loops[in.arg];
        const std::size_t count = counts_[in.arg];
        // Below min the body is entered with no choice kept, and at max the loop exits. Otherwise
        // a greedy loop enters and keeps the exit as a choice, while a lazy one exits and keeps
        // entering as a choice.
        if (count < loop.min) return pc + 1;
        if (loop.max != kUnbounded && count >= loop.max) return in.arg2;
        if (loop.greedy) {
            frames_.push_back(Frame{FrameKind::Choice, in.arg2, pos, 0});
            return pc + 1;
        }
        frames_.push_back(Frame{FrameKind::Choice, pc + 1, pos, 0});
        return in.arg2;
    }

    // A repeat of one code point: a greedy one takes all it can and gives
    // them back one by one; a lazy one takes its minimum, then one more at a
    // time. Either keeps a single frame however long the run.
    bool simple_repeat(std::uint32_t pc, std::uint32_t& pos) {
        const Loop& loop = program_.loops[program_.code[pc].arg];
        const Instruction& body = program_.code[pc + 1];
        std::size_t taken = 0;
        // A greedy repeat takes up to max now. A lazy one takes only min and grows later during
        // backtracking.
        const std::size_t limit = loop.greedy ? loop.max : loop.min;
        // Any code point needs no test, so the whole run is taken in one step from the remaining
        // length.
        if (body.op == Op::AnyCodePoint) {
            const std::size_t available = body.backward ? pos : length_ - pos;
            taken = std::min(limit, available);
            pos = static_cast<std::uint32_t>(body.backward ? pos - taken : pos + taken);
            ++steps_;
        }
        while (taken < limit && step_one(body, pos)) {
            ++taken;
            ++steps_;
        }
        if (taken < loop.min) return false;
        // Greedy a{1,3} on "aaab" from 0 takes 3 and keeps a frame that may give back 2, so
        // backtracking resumes at 2, then at 1, and the frame is popped. Lazy a{1,3} takes 1 and
        // keeps a frame that later steps to 2, then to 3, and is popped at max.
        if (loop.greedy && taken > loop.min) {
            frames_.push_back(
                Frame{FrameKind::Greedy, pc, pos, static_cast<std::uint32_t>(taken - loop.min)});
        } else if (!loop.greedy && loop.max > loop.min) {
            frames_.push_back(Frame{FrameKind::Lazy, pc, pos, static_cast<std::uint32_t>(taken)});
        }
        return true;
    }

    // The body of lookaround index matched at pos.
    bool look_end(std::uint32_t index, std::uint32_t& pos) {
        // The Look frame sits at barrier, and the body's frames lie above it.
        const std::size_t barrier = look_frames_.back();
        look_frames_.pop_back();
        const std::uint32_t begin = frames_[barrier].pos;
        if (program_.looks[index].negative) {
            // A negative lookaround whose body matched fails. Every change the body made is undone
            // and the Look frame is dropped, so the failure backtracks to a choice made before the
            // lookaround.
            while (frames_.size() > barrier + 1) {
                undo(frames_.back());
                frames_.pop_back();
            }
            frames_.pop_back();
            return false;
        }
        // Its choices are gone (a lookaround matches once), the records that
        // undo its captures stay.
        std::size_t kept = barrier;
        for (std::size_t i = barrier + 1; i < frames_.size(); ++i) {
            const FrameKind kind = frames_[i].kind;
            if (kind == FrameKind::RestoreSlot || kind == FrameKind::RestoreCount ||
                kind == FrameKind::RestoreStart) {
                frames_[kept++] = frames_[i];
            }
        }
        // The Look frame at barrier is overwritten too, so nothing of the lookaround is left to
        // resume.
        frames_.resize(kept);
        // A lookaround consumes no text.
        pos = begin;
        return true;
    }

    void undo(const Frame& frame) {
        if (frame.kind == FrameKind::RestoreSlot) slots_[frame.a] = frame.value;
        if (frame.kind == FrameKind::RestoreCount) counts_[frame.a] = frame.value;
        if (frame.kind == FrameKind::RestoreStart) starts_[frame.a] = frame.value;
    }

    // Returns to the latest choice (false when none is left).
    bool backtrack(std::uint32_t& pc, std::uint32_t& pos) {
        while (!frames_.empty()) {
            // Popping each frame costs a step.
            if (++steps_ > budget_) return false;
            Frame& frame = frames_.back();
            switch (frame.kind) {
                case FrameKind::Choice:
                    pc = frame.a;
                    pos = frame.pos;
                    frames_.pop_back();
                    return true;
                case FrameKind::Look:
                    // Reaching a Look frame means its body failed. A negative lookaround then
                    // succeeds at next with the position it began at, while a positive one keeps
                    // unwinding.
                    look_frames_.pop_back();
                    if (program_.looks[frame.a].negative) {
                        pc = program_.looks[frame.a].next;
                        pos = frame.pos;
                        frames_.pop_back();
                        return true;
                    }
                    frames_.pop_back();
                    break;
                case FrameKind::Greedy:
                    pc = frame.a + 2;
                    // Gives back one code point against the direction of matching and resumes
                    // after the body. The frame goes once nothing more can be given back.
                    pos = program_.code[frame.a].backward ? frame.pos + 1 : frame.pos - 1;
                    frame.pos = pos;
                    if (--frame.value == 0) frames_.pop_back();
                    return true;
                case FrameKind::Lazy: {
                    const Loop& loop = program_.loops[program_.code[frame.a].arg];
                    std::uint32_t next = frame.pos;
                    // Takes one more code point if max allows it and the text has one. Otherwise
                    // the frame goes and unwinding continues.
                    if (frame.value < loop.max && step_one(program_.code[frame.a + 1], next)) {
                        pc = frame.a + 2;
                        pos = next;
                        frame.pos = next;
                        if (++frame.value == loop.max) frames_.pop_back();
                        return true;
                    }
                    frames_.pop_back();
                    break;
                }
                default:
                    undo(frame);
                    frames_.pop_back();
                    break;
            }
        }
        return false;
    }

    const Program& program_;
    std::u32string_view text_;
    std::uint32_t length_;
    std::size_t budget_;
    std::size_t steps_ = 0;
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint32_t> counts_;
    std::vector<std::uint32_t> starts_;
    std::vector<Frame> frames_;
    std::vector<std::size_t> look_frames_;
};

}  // namespace

SearchResult search(const Program& program, std::u32string_view text, std::size_t step_budget) {
    SearchResult result;
    // Positions are kept in 32 bits; no URL comes near.
    if (text.size() >= kUnset) {
        result.outcome = SearchOutcome::DepthLimitReached;
        return result;
    }
    Matcher matcher(program, text, step_budget);
    // Start positions run up to text.size() inclusive, so an empty match at the end can be found.
    const std::size_t last_start = program.anchored ? 0 : text.size();
    for (std::size_t start = 0; start <= last_start; ++start) {
        switch (matcher.run(static_cast<std::uint32_t>(start))) {
            case Run::Matched:
                result.outcome = SearchOutcome::Found;
                result.groups = matcher.groups();
                return result;
            case Run::StepLimit:
                result.outcome = SearchOutcome::StepLimitReached;
                return result;
            case Run::DepthLimit:
                result.outcome = SearchOutcome::DepthLimitReached;
                return result;
            case Run::Failed:
                break;
        }
    }
    // No start matched, so the result keeps its default outcome.
    return result;
}

}  // namespace brelt::urlpattern::regex
