// From written time lines to entries in seconds: names looked up, clock times
// carried over midnight, blocks spelt out within a bound, order checked.

#include "program/Timeline.h"

#include <algorithm>
#include <map>

namespace program::detail {

namespace {

// What a name stands for: an index into the file's blocks when isBlock is set, into its sets
// otherwise.
struct Target {
    bool isBlock = false;
    std::size_t index = 0;
};

// run() fixes the order of the steps, and later ones lean on earlier ones: expand() looks names up
// without a test because checkNames() has passed them, checkOrder() needs at least one entry, and
// checkEnd() takes a length from the last entry once startAtZero() has moved it. Entries grow in
// the caller's timeline, and the first fault ends the run.
class Builder {
public:
    Builder(const SequenceFile& file, int maxEntries, Timeline& timeline, Failure& failure)
        : file_(file), maxEntries_(maxEntries), timeline_(timeline), failure_(failure),
          active_(file.blocks.size(), false) {}

    bool run() {
        collectNames();
        if (!checkNames()) return false;
        std::vector<std::int64_t> times;
        if (!resolveTimes(times)) return false;
        // Times pair with sequence lines by index; calledFrom 0 marks a line written at top level.
        for (std::size_t i = 0; i < file_.sequence.size(); ++i)
            if (!expand(file_.sequence[i], times[i], 0, 0)) return false;
        // front() needs at least one sequence line; buildTimeline() counts on its caller for that.
        if (timeline_.entries.empty()) return fail(file_.sequence.front().line, "the blocks used are empty: nothing to play");
        if (!checkOrder()) return false;
        keepLastOfEachTime();
        startAtZero();
        return checkEnd();
    }

private:
    // The failure is the caller's, so even the checks that change nothing may set it.
    bool fail(int line, std::string message) const {
        failure_ = {line, std::move(message)};
        return false;
    }

    void collectNames() {
        // Blocks go in second, so where a set and a block share a name the block is the one found.
        for (std::size_t i = 0; i < file_.sets.size(); ++i) names_[file_.sets[i].name] = {false, i};
        for (std::size_t i = 0; i < file_.blocks.size(); ++i) names_[file_.blocks[i].name] = {true, i};
    }

    // Every line, blocks' included, in the order written, so the first fault
    // reported is the first in the file.
    bool checkNames() const {
        std::vector<const SequenceLine*> lines;
        for (const SequenceLine& line : file_.sequence) lines.push_back(&line);
        for (const Block& block : file_.blocks)
            for (const SequenceLine& line : block.lines) lines.push_back(&line);
        std::sort(lines.begin(), lines.end(), [](auto* a, auto* b) { return a->line < b->line; });
        for (const SequenceLine* line : lines) {
            const auto found = names_.find(line->name);
            if (found == names_.end()) return fail(line->line, "unknown set or block " + quoted(line->name));
            // A block call hands only its time and its block to expandBlock(), so fades or '->' on
            // it would be lost silently; they are refused instead.
            if (found->second.isBlock && (line->hasFades || line->transition))
                return fail(line->line, "fades and '->' belong to sets; " + quoted(line->name) + " is a block");
        }
        return true;
    }

    // A "+" piece counts from the last absolute time; a clock time earlier
    // than the last clock time is on the next day.
    bool resolveTimes(std::vector<std::int64_t>& times) const {
        using Anchor = LineTime::Anchor;
        Anchor timedBy = Anchor::none;  // NOW or the clock: a file keeps to one
        // lastClock starts below any clock time, so the first one stays on day 0. After 23:30
        // (84600), 00:10 (600) raises day to 1 and gives base 86400 + 600 = 87000. An equal clock
        // time stays on the same day.
        std::int64_t base = 0, lastClock = -1, day = 0;
        for (const SequenceLine& line : file_.sequence) {
            const LineTime& time = line.time;
            // "+" pieces before any absolute time count from NOW.
            const Anchor anchor = time.anchor == Anchor::none && timedBy == Anchor::none ? Anchor::now : time.anchor;
            // A "+" line after the first absolute time skips this test, so it fits both kinds of
            // file.
            if (anchor != Anchor::none) {
                if (timedBy != Anchor::none && anchor != timedBy)
                    return fail(line.line, anchor == Anchor::clock ? kClockAfterNow : kNowAfterClock);
                timedBy = anchor;
            }
            if (time.anchor == Anchor::clock) {
                if (time.clockSeconds < lastClock) ++day;
                lastClock = time.clockSeconds;
                base = day * kSecondsPerDay + time.clockSeconds;
            }
            // base leaves out the line's own offset: after 22:00+00:10, a line +00:30 stands at
            // 22:30, not 22:40.
            times.push_back(base + time.offsetSeconds);
        }
        return true;
    }

    static constexpr const char* kClockAfterNow =
        "a clock time in a program timed from NOW; playing starts at no set time of day, so use +hh:mm";
    static constexpr const char* kNowAfterClock =
        "NOW in a program timed by the clock; use clock times or +hh:mm throughout";

    bool expand(const SequenceLine& line, std::int64_t seconds, int calledFrom, int depth) {
        const int topLine = calledFrom ? calledFrom : line.line;
        // Counts lines visited, block calls too, and not just entries: blocks that call blocks can
        // multiply the work without adding an entry.
        if (++visited_ > maxEntries_)
            return fail(topLine, "more than " + std::to_string(maxEntries_) + " time lines once blocks are spelt out");
        const Target target = names_.at(line.name);
        if (!target.isBlock) {
            // Lines inside a block stay unmarked, since their "+" counts from the block's start
            // and the hint in checkOrder() would not fit them.
            const bool relative = calledFrom == 0 && line.time.anchor == LineTime::Anchor::none;
            timeline_.entries.push_back(
                {seconds, target.index, line.fadeIn, line.fadeOut, line.transition, line.line, calledFrom, relative});
            return true;
        }
        return expandBlock(line, target.index, seconds, topLine, depth);
    }

    // Spells out one use of a block. Each line's offset counts from the time of the call, not from
    // the line before: a block used at 3600 with lines +00:00 and +00:10 gives 3600 and 4200.
    bool expandBlock(const SequenceLine& call, std::size_t index, std::int64_t seconds, int topLine, int depth) {
        const Block& block = file_.blocks[index];
        if (active_[index]) return fail(call.line, "block " + quoted(block.name) + " is used inside itself");
        // A top-level call has depth 0, so 64 nested blocks pass and the 65th is refused.
        if (depth == kDeepestBlockNesting)
            return fail(topLine, "blocks nested more than " + std::to_string(kDeepestBlockNesting) + " deep");
        // Marked only while the block is on the current path, so a block may be used twice in turn
        // but not within itself.
        active_[index] = true;
        for (const SequenceLine& line : block.lines)
            if (!expand(line, seconds + line.time.offsetSeconds, topLine, depth + 1)) return false;
        active_[index] = false;
        return true;
    }

    bool checkOrder() const {
        const auto& entries = timeline_.entries;
        const std::int64_t start = entries.front().seconds;
        for (std::size_t i = 1; i < entries.size(); ++i) {
            // Equal times pass here; keepLastOfEachTime() then picks among them.
            if (entries[i].seconds >= entries[i - 1].seconds) continue;
            std::string message = "out of time order: this line goes back " +
                                  clockText(entries[i - 1].seconds - entries[i].seconds) + " from line " +
                                  std::to_string(entries[i - 1].line);
            if (entries[i].calledFrom) message += " (in the block used on line " + std::to_string(entries[i].calledFrom) + ")";
            if (entries[i].relative) message += "; a +hh:mm time counts from the last NOW or clock time, not from the line before";
            return fail(entries[i].line, std::move(message));
        }
        // The times are known not to go back by now, so the first entry is the earliest. Exactly
        // 30 days still passes.
        for (const Entry& entry : entries)
            if (entry.seconds - start > kLongestProgramSeconds)
                return fail(entry.line, "this line is more than 30 days into the program");
        return true;
    }

    // A line followed by another at the same time never sounds.
    void keepLastOfEachTime() {
        auto& entries = timeline_.entries;
        std::vector<Entry> kept;
        // Equal times are neighbours after checkOrder(), so a look at the next entry is enough:
        // times 0, 0, 600 keep the second and the third.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (i + 1 == entries.size() || entries[i + 1].seconds != entries[i].seconds) kept.push_back(entries[i]);
        entries = std::move(kept);
    }

    void startAtZero() {
        // Copied before the loop, as the first entry itself becomes 0. 22:00 and 22:30 turn into 0
        // and 1800.
        const std::int64_t start = timeline_.entries.front().seconds;
        for (Entry& entry : timeline_.entries) entry.seconds -= start;
    }

    bool checkEnd() {
        const Options& options = file_.options;
        timeline_.endsAtLastEntry = options.endAtLastLine;
        // Counted after lines at one time were merged, so two lines at the same time do not pass
        // as two.
        if (options.endAtLastLine && timeline_.entries.size() < 2)
            return fail(timeline_.entries.back().line,
                        "-E ends the program at its last line, so there must be a line before it to play");
        // A length from the options wins over the last line's time; with neither, lengthSeconds
        // stays empty.
        if (options.lengthSeconds) timeline_.lengthSeconds = options.lengthSeconds;
        else if (options.endAtLastLine) timeline_.lengthSeconds = timeline_.entries.back().seconds;
        return true;
    }

    const SequenceFile& file_;
    const int maxEntries_;
    Timeline& timeline_;
    Failure& failure_;
    std::map<std::string, Target, std::less<>> names_;
    std::vector<bool> active_;  // blocks being spelt out, to catch a block that uses itself
    int visited_ = 0;
};

}  // namespace

// Clears the timeline first, so nothing of an earlier build is left. On false, failure holds the
// line and message, and the timeline may be partly filled.
bool buildTimeline(const SequenceFile& file, int maxEntries, Timeline& timeline, Failure& failure) {
    timeline = {};
    return Builder(file, maxEntries, timeline, failure).run();
}

}  // namespace program::detail
