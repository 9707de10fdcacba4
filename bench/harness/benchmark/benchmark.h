// A small benchmark harness with the part of Google Benchmark's interface
// that our benchmarks use, for the builds where the library does not exist
// (Debian has no MinGW build of it). The same benchmark sources build
// against either; the flags below and the console table have the library's
// meaning and shape, so that figures from both read alike.
//
// Interface: State (range-for over a calibrated iteration count, range(),
// iterations(), SetItemsProcessed/SetBytesProcessed, SetLabel, counters,
// PauseTiming/ResumeTiming, SkipWithError), DoNotOptimize, ClobberMemory,
// Counter, BENCHMARK / BENCHMARK_TEMPLATE / BENCHMARK_CAPTURE with Arg, Args,
// Range, RangeMultiplier, DenseRange, Apply, Unit, UseRealTime, Iterations,
// Repetitions, MinTime, ComputeStatistics; RegisterBenchmark; BENCHMARK_MAIN.
// Flags: --benchmark_filter=<regex> (a leading '-' negates it),
// --benchmark_repetitions=<n>, --benchmark_min_time=<seconds>[s],
// --benchmark_report_aggregates_only=<bool>,
// --benchmark_display_aggregates_only=<bool>, --benchmark_list_tests.
// Not here: Threads(), fixtures, complexity, JSON/CSV output.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <time.h>  // clock_gettime (winpthreads provides it for MinGW)

namespace benchmark {

// Declared ahead because internal::Benchmark befriends it by its qualified name,
// ::benchmark::Runner, and a qualified friend must already be known.
class Runner;

enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond, kSecond };
enum StatisticUnit { kTime, kPercentage };
using IterationCount = std::int64_t;
using StatisticsFunc = double(std::vector<double> const&);

// A user counter, finished after the run as its flags say.
class Counter {
public:
    // Bits that combine; run_once applies them in a fixed order, whatever order they were or-ed
    // in: multiply by the iterations, divide by the iterations, divide by the seconds, invert.
    enum Flags {
        kDefaults = 0,
        kIsRate = 1 << 0,                 // divided by the run's duration
        kAvgIterations = 1 << 3,          // divided by the iteration count
        kIsIterationInvariant = 1 << 2,   // multiplied by the iteration count
        kIsIterationInvariantRate = kIsRate | kIsIterationInvariant,
        kAvgIterationsRate = kIsRate | kAvgIterations,
        kInvert = 1 << 31,                // 1 / value, last
    };
    // The step between suffixes when the value is printed: with kIs1024, 1536 shows as 1.5k, with
    // kIs1000 as 1.536k. The stored value is not changed by it.
    enum OneK { kIs1000 = 1000, kIs1024 = 1024 };

    // Left implicit so that a plain number can be assigned to an entry of State::counters;
    // together with the conversion to double& below, an entry also works with += and the like.
    Counter(double v = 0., Flags f = kDefaults, OneK k = kIs1000) : value(v), flags(f), oneK(k) {}
    operator double const&() const { return value; }
    operator double&() { return value; }

    double value;
    Flags flags;
    OneK oneK;
};
// The built-in | on two enumerators gives an int, which does not convert back to Flags; this
// overload lets a combination be passed straight to Counter's constructor. For example kIsRate |
// kIsIterationInvariant is 1 | 4 = 5.
inline Counter::Flags operator|(Counter::Flags a, Counter::Flags b) {
    return static_cast<Counter::Flags>(static_cast<int>(a) | static_cast<int>(b));
}
using UserCounters = std::map<std::string, Counter>;

// Keeps `value` (and what it points to) alive, as if read by unknown code.
template <class T>
inline __attribute__((always_inline)) void DoNotOptimize(T const& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}
// Keeps `value` alive and makes the compiler forget what it holds.
template <class T>
inline __attribute__((always_inline)) void DoNotOptimize(T& value) {
    // A value no larger than a pointer may stay in a register, so the barrier need not force a
    // store and a reload into the timed loop. Larger or not trivially copyable types get the
    // memory-only constraint below, as they cannot be handed over in one register.
    if constexpr (std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(T*)) {
        asm volatile("" : "+m,r"(value) : : "memory");
    } else {
        asm volatile("" : "+m"(value) : : "memory");
    }
}
// Makes every pending store visible to (imagined) unknown code.
inline __attribute__((always_inline)) void ClobberMemory() { asm volatile("" : : : "memory"); }

namespace internal {

// CPU time of the calling thread alone: time spent asleep, or in threads that the benchmark body
// starts, does not show up here. Such benchmarks need UseRealTime() for a meaningful calibration.
inline double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
// Seconds since the steady clock's arbitrary epoch, so only differences between two calls mean
// something. The clock never goes backwards, which keeps those differences from being negative.
inline double real_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace internal

// One run of a benchmark function: `for (auto _ : state)` runs the body
// max_iterations times between the timer's start and stop.
class State {
public:
    // Holds the countdown itself instead of reaching into State on each step, so the loop's own
    // cost inside the timed region is a decrement and a test against zero.
    struct StateIterator {
        // The unused attribute on the type keeps compilers from warning about the loop variable
        // `_`, which benchmark bodies do not read.
        struct __attribute__((unused)) Value {};
        StateIterator() = default;
        // Copies the count once, when the loop begins. Changing max_iterations afterwards, as
        // SkipWithError does, no longer shortens a loop that is already running.
        explicit StateIterator(State* parent) : remaining(parent->max_iterations), state(parent) {}
        Value operator*() const { return {}; }
        StateIterator& operator++() {
            --remaining;
            return *this;
        }
        // The argument is ignored: the end iterator is only a placeholder, and the loop ends when
        // this side's countdown reaches 0. That last comparison also stops the timer, so code
        // after the loop is not timed, while a loop left by break or return never gets here and
        // adds no time.
        bool operator!=(StateIterator const&) const {
            if (remaining != 0) [[likely]] {
                return true;
            }
            state->finish_running();
            return false;
        }
        IterationCount remaining = 0;
        State* state = nullptr;
    };

    State(IterationCount iterations, std::vector<std::int64_t> args) : max_iterations(iterations), args_(std::move(args)) {}

    // The timer starts before the iterator is built, so set-up code placed ahead of the loop stays
    // out of the figures.
    StateIterator begin() {
        start_running();
        return StateIterator(this);
    }
    StateIterator end() { return {}; }
    // Old-style loop: while (state.KeepRunning()) { ... }
    bool KeepRunning() {
        // The first call starts the timer and loads the countdown; with max_iterations = 3 the
        // calls return true three times, and the fourth stops the timer and returns false.
        if (!started_) {
            start_running();
            keep_running_left_ = max_iterations;
        }
        if (keep_running_left_ > 0) {
            --keep_running_left_;
            return true;
        }
        finish_running();
        return false;
    }

    // Adds the span since the last ResumeTiming to the totals, without marking the timer as
    // stopped. Calls must therefore alternate with ResumeTiming, and the timer must be running
    // when the loop ends, because finish_running calls this once more and would count the old span
    // again.
    void PauseTiming() {
        real_ += internal::real_seconds() - real_start_;
        cpu_ += internal::thread_cpu_seconds() - cpu_start_;
    }
    // Only moves the start marks; the totals gathered by earlier PauseTiming calls are kept, so a
    // run may consist of many timed spans.
    void ResumeTiming() {
        real_start_ = internal::real_seconds();
        cpu_start_ = internal::thread_cpu_seconds();
    }
    // Called before the loop, the zero count makes the loop body run no times at all. Called
    // inside the loop it does not end it, since the countdown was already copied, so the body must
    // break or return itself. The message must not be empty: an error is recognised by its text.
    void SkipWithError(char const* message) {
        error_ = message;
        max_iterations = 0;
    }
    bool error_occurred() const { return !error_.empty(); }

    // The total for the whole run, usually iterations() times the items per iteration, not the
    // figure for one iteration. run_once turns it into items_per_second; 0 means not set and gives
    // no counter.
    void SetItemsProcessed(std::int64_t items) { items_ = items; }
    std::int64_t items_processed() const { return items_; }
    void SetBytesProcessed(std::int64_t bytes) { bytes_ = bytes; }
    std::int64_t bytes_processed() const { return bytes_; }
    void SetLabel(std::string const& label) { label_ = label; }

    // The argument at position `pos` of the set this run was started with. at() throws
    // std::out_of_range if the benchmark was registered with fewer arguments.
    std::int64_t range(std::size_t pos = 0) const { return args_.at(pos); }
    // The iterations run so far (all of them, after the loop).
    IterationCount iterations() const {
        if (!started_) {
            return 0;
        }
        return finished_ ? max_iterations : max_iterations - keep_running_left_;
    }
    int threads() const { return 1; }
    int thread_index() const { return 0; }

    IterationCount max_iterations;
    UserCounters counters;

private:
    friend class Runner;
    void start_running() {
        started_ = true;
        ResumeTiming();
    }
    // The finished_ guard lets this be reached more than once, for example by calling
    // KeepRunning() again after it returned false, without adding the last span twice.
    void finish_running() {
        if (!finished_) {
            finished_ = true;
            PauseTiming();
        }
    }

    std::vector<std::int64_t> args_;
    bool started_ = false;
    bool finished_ = false;
    IterationCount keep_running_left_ = 0;
    // Start marks of the current span, set by ResumeTiming; real_ and cpu_ below hold the sums of
    // the closed spans, in seconds, over all iterations.
    double real_start_ = 0;
    double cpu_start_ = 0;
    double real_ = 0;
    double cpu_ = 0;
    std::int64_t items_ = 0;
    std::int64_t bytes_ = 0;
    std::string label_;
    std::string error_;
};

namespace internal {

// A column of figures reduced to one number across repetitions. `compute` gets one value per
// repetition; kPercentage marks a ratio that print_row multiplies by 100.
struct Statistic {
    std::string name;
    StatisticsFunc* compute;
    StatisticUnit unit;
};

inline double mean_of(std::vector<double> const& v) {
    double sum = 0;
    for (double x : v) {
        sum += x;
    }
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}
inline double median_of(std::vector<double> const& v) {
    if (v.empty()) {
        return 0.0;
    }
    std::vector<double> s(v);
    std::sort(s.begin(), s.end());
    std::size_t const mid = s.size() / 2;
    // With an even count there is no middle element, so the two around it are averaged: 1, 2, 3, 4
    // gives (2 + 3) / 2 = 2.5.
    return s.size() % 2 == 1 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}
// The sample standard deviation, divided by n - 1, which is why fewer than two values give 0
// instead of a division by zero. For 2, 4, 6 the mean is 4, the squares sum to 8, and the result
// is sqrt(8 / 2) = 2.
inline double stddev_of(std::vector<double> const& v) {
    if (v.size() < 2) {
        return 0.0;
    }
    double const m = mean_of(v);
    double sum = 0;
    for (double x : v) {
        sum += (x - m) * (x - m);
    }
    return std::sqrt(sum / static_cast<double>(v.size() - 1));
}
// Standard deviation relative to the mean, as a fraction: 2, 4, 6 gives 2 / 4 = 0.5, shown as
// 50.00%. A zero mean yields 0, as the ratio has no value there.
inline double cv_of(std::vector<double> const& v) {
    double const m = mean_of(v);
    return v.size() < 2 || m == 0 ? 0.0 : stddev_of(v) / m;
}

// A benchmark family: one function, any number of argument sets.
class Benchmark {
public:
    // The four built-in statistics come first in the list; ComputeStatistics appends to it, and
    // the aggregate rows are printed in that order.
    Benchmark(std::string name, std::function<void(State&)> fn) : name_(std::move(name)), fn_(std::move(fn)) {
        statistics_ = {{"mean", &mean_of, kTime},
                       {"median", &median_of, kTime},
                       {"stddev", &stddev_of, kTime},
                       {"cv", &cv_of, kPercentage}};
    }
    // The registry deletes FunctionBenchmark objects through a pointer to this base, which needs a
    // virtual destructor.
    virtual ~Benchmark() = default;

    // Like the setters below, it returns the object so that calls can be chained after a
    // registration macro. They only record settings; Runner reads them when the benchmarks run.
    Benchmark* Name(std::string const& name) {
        name_ = name;
        return this;
    }
    // Adds one more argument set, which becomes a run of its own: Arg(8)->Arg(64) gives two runs
    // with one argument each, whereas Args({8, 64}) gives one run with two.
    Benchmark* Arg(std::int64_t x) {
        args_.push_back({x});
        return this;
    }
    Benchmark* Args(std::vector<std::int64_t> const& xs) {
        args_.push_back(xs);
        return this;
    }
    // Affects only Range calls that come after it in the chain, because Range expands its values
    // at once.
    Benchmark* RangeMultiplier(int multiplier) {
        multiplier_ = multiplier;
        return this;
    }
    // lo, the powers of the multiplier strictly between, hi.
    Benchmark* Range(std::int64_t lo, std::int64_t hi) {
        args_.push_back({lo});
        // The powers start from 1, not from lo, so the inner values are true powers of the
        // multiplier. With the default 8, Range(8, 512) adds 8, skips 1 and 8, adds 64, and ends
        // with 512; Range(10, 100) gives 10, 64, 100. The multiplier must be at least 2 for the
        // loop to advance.
        for (std::int64_t i = 1; i < hi; i *= multiplier_) {
            if (i > lo) {
                args_.push_back({i});
            }
        }
        // A range of a single value would otherwise be registered twice.
        if (hi != lo) {
            args_.push_back({hi});
        }
        return this;
    }
    // Both ends are included when the step lands on them: DenseRange(1, 10, 4) gives 1, 5, 9. The
    // step must be positive.
    Benchmark* DenseRange(std::int64_t start, std::int64_t limit, int step = 1) {
        for (std::int64_t i = start; i <= limit; i += step) {
            args_.push_back({i});
        }
        return this;
    }
    Benchmark* Apply(void (*custom)(Benchmark*)) {
        custom(this);
        return this;
    }
    Benchmark* Unit(TimeUnit unit) {
        unit_ = unit;
        return this;
    }
    // Makes the wall clock, not the thread's CPU time, decide when a calibrated run is long enough
    // and what the per-second counters are divided by. Both times are printed either way.
    Benchmark* UseRealTime() {
        use_real_time_ = true;
        return this;
    }
    // A positive count turns calibration off: each repetition runs exactly n iterations, and the
    // minimum time plays no part.
    Benchmark* Iterations(IterationCount n) {
        iterations_ = n;
        return this;
    }
    Benchmark* Repetitions(int n) {
        repetitions_ = n;
        return this;
    }
    Benchmark* MinTime(double seconds) {
        min_time_ = seconds;
        return this;
    }
    Benchmark* ComputeStatistics(std::string const& name, StatisticsFunc* statistics, StatisticUnit unit = kTime) {
        statistics_.push_back({name, statistics, unit});
        return this;
    }

private:
    friend class ::benchmark::Runner;
    std::string name_;
    std::function<void(State&)> fn_;
    std::vector<std::vector<std::int64_t>> args_;
    std::vector<Statistic> statistics_;
    int multiplier_ = 8;
    TimeUnit unit_ = kNanosecond;
    bool use_real_time_ = false;
    // Here and in the two fields below, 0 means not set: the iteration count is then calibrated,
    // and repetitions and minimum time come from the command-line flags.
    IterationCount iterations_ = 0;
    int repetitions_ = 0;
    double min_time_ = 0;
};

class FunctionBenchmark : public Benchmark {
public:
    FunctionBenchmark(char const* name, std::function<void(State&)> fn) : Benchmark(name, std::move(fn)) {}
};

// A function-local static is built on first use, so registrations from the static initialisers of
// several source files work in whatever order those run. Being inline, the function gives all of
// them the same list.
inline std::vector<std::unique_ptr<Benchmark>>& registry() {
    static std::vector<std::unique_ptr<Benchmark>> families;
    return families;
}
inline Benchmark* RegisterBenchmarkInternal(Benchmark* family) {
    // The registry takes ownership. The returned pointer stays valid as the list grows, because
    // growth moves the unique_ptrs and not the families they point to.
    registry().emplace_back(family);
    return family;
}

// Defaults for what the command line leaves unset; a family's own positive setting for repetitions
// or minimum time wins over these.
struct Flags {
    std::string filter = ".";
    int repetitions = 1;
    double min_time = 0.5;
    bool report_aggregates_only = false;
    bool display_aggregates_only = false;
    bool list_tests = false;
};
inline Flags& flags() {
    static Flags f;
    return f;
}

} // namespace internal

// Registers fn(state, extra...) under `name`.
template <class Fn, class... Extra>
internal::Benchmark* RegisterBenchmark(char const* name, Fn&& fn, Extra&&... extra) {
    // The callable and the extra arguments are stored by value in a std::function, so they must be
    // copyable. The lambda is not mutable, so each run calls `fn` as a const object and passes the
    // extras as const lvalues.
    return internal::RegisterBenchmarkInternal(new internal::FunctionBenchmark(
        name, [fn = std::forward<Fn>(fn), ... extra = std::forward<Extra>(extra)](State& st) { fn(st, extra...); }));
}

// Runs the registered benchmarks as the flags say and prints the table.
class Runner {
public:
    void run_all() {
        // One row of work: a family with one of its argument sets. The family pointer is borrowed
        // from the registry, which must not drop it while the benchmarks run.
        struct instance {
            internal::Benchmark* family;
            std::vector<std::int64_t> args;
            std::string name;
        };
        std::vector<instance> chosen;
        std::string filter = internal::flags().filter;
        // A leading '-' inverts the choice: "-foo" keeps the names in which "foo" is not found. It
        // is stripped before the pattern is compiled, and an empty rest becomes ".", which matches
        // every name here.
        bool const negate = !filter.empty() && filter[0] == '-';
        if (negate) {
            filter.erase(0, 1);
        }
        std::regex const pattern(filter.empty() ? "." : filter);
        for (auto& family : internal::registry()) {
            std::vector<std::vector<std::int64_t>> sets = family->args_;
            // A family registered without arguments still has to run once, so it gets one empty
            // set. This works on a copy, leaving the family's own list as it was.
            if (sets.empty()) {
                sets.emplace_back();
            }
            for (auto const& args : sets) {
                // The full name is built before filtering, so a filter can select by argument or
                // setting too. Arguments 8 and 64 with MinTime(0.25) give
                // "name/8/64/min_time:0.250". Settings that come from command-line flags are not
                // part of it.
                std::string name = family->name_;
                for (std::int64_t a : args) {
                    name.append("/").append(std::to_string(a));
                }
                if (family->min_time_ > 0) {
                    name.append("/min_time:").append(fixed(family->min_time_, 3));
                }
                if (family->iterations_ > 0) {
                    name.append("/iterations:").append(std::to_string(family->iterations_));
                }
                if (family->repetitions_ > 0) {
                    name.append("/repeats:").append(std::to_string(family->repetitions_));
                }
                if (family->use_real_time_) {
                    name += "/real_time";
                }
                // regex_search looks for a match anywhere in the name, so a pattern must carry its
                // own ^ and $ to match a whole name.
                if (std::regex_search(name, pattern) != negate) {
                    chosen.push_back({family.get(), args, name});
                }
            }
        }
        if (internal::flags().list_tests) {
            for (auto const& i : chosen) {
                std::printf("%s\n", i.name.c_str());
            }
            return;
        }
        if (chosen.empty()) {
            std::fprintf(stderr, "Failed to match any benchmarks against regex: %s\n", internal::flags().filter.c_str());
            return;
        }
        print_context();
        name_width_ = 10;
        for (auto const& i : chosen) {
            // The width must be known before the header is printed, hence this pass over all
            // chosen names first. A custom statistic with a longer name only pushes its own row
            // out of line.
            name_width_ = std::max(name_width_, i.name.size() + 7);  // room for "_median"
        }
        bool header_done = false;
        for (auto const& i : chosen) {
            if (!header_done) {
                print_header();
                header_done = true;
            }
            run_instance(*i.family, i.args, i.name);
        }
    }

private:
    struct result {
        double real = 0;  // seconds per iteration
        double cpu = 0;
        IterationCount iterations = 0;
        UserCounters counters;  // finished values, with the flags they were finished by
        std::string label;
        std::string error;
    };

    static std::string fixed(double value, int decimals) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        return text;
    }

    static void print_context() {
        std::time_t const now = std::time(nullptr);
        char date[64];
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S+00:00", std::gmtime(&now));
        // The context lines go to stderr, so that redirected standard output holds the table
        // alone.
        std::fprintf(stderr, "%s\n", date);
        std::fprintf(stderr, "Run on (%u X CPU s)\n", std::thread::hardware_concurrency());
        std::fprintf(stderr, "nalvo's benchmark harness (Google Benchmark's interface, a subset)\n");
    }

    void print_header() const {
        std::string const line(name_width_ + 52, '-');
        // The widths match print_row: 13 is a 10-wide time, a space and a 2-wide unit; 15 is the
        // same with a 12-wide CPU time.
        std::printf("%s\n%-*s %13s %15s %12s UserCounters...\n%s\n", line.c_str(), static_cast<int>(name_width_),
                    "Benchmark", "Time", "CPU", "Iterations", line.c_str());
    }

    // The library's time layout: three significant places at most.
    static std::string format_time(double t) {
        char text[32];
        // Decimals shrink as the value grows: 0.1234 gives 0.123, 5.678 gives 5.68, 56.78 gives
        // 56.8 and 567.8 gives 568.
        if (t < 1.0) {
            std::snprintf(text, sizeof text, "%10.3f", t);
        } else if (t < 10.0) {
            std::snprintf(text, sizeof text, "%10.2f", t);
        } else if (t < 100.0) {
            std::snprintf(text, sizeof text, "%10.1f", t);
        } else {
            std::snprintf(text, sizeof text, "%10.0f", t);
        }
        return text;
    }

    // Scales a counter to a readable size and adds the suffix: 2500 with steps of 1000 becomes
    // 2.5k, 0.0025 becomes 2.5m. The magnitude steers the loops so that negative values scale
    // alike; zero is printed without a suffix, and values beyond the last suffix stay with it.
    static std::string human(double value, double one_k) {
        static char const* const big[] = {"", "k", "M", "G", "T", "P"};
        static char const* const small[] = {"", "m", "u", "n", "p"};
        double magnitude = std::fabs(value);
        std::size_t step = 0;
        char const* suffix = "";
        if (magnitude >= one_k) {
            while (magnitude >= one_k && step + 1 < std::size(big)) {
                magnitude /= one_k;
                value /= one_k;
                ++step;
            }
            suffix = big[step];
        } else if (magnitude > 0 && magnitude < 1) {
            while (magnitude < 1 && step + 1 < std::size(small)) {
                magnitude *= one_k;
                value *= one_k;
                ++step;
            }
            suffix = small[step];
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.6g%s", value, suffix);
        return text;
    }

    static double unit_multiplier(TimeUnit unit) {
        switch (unit) {
        case kSecond:
            return 1;
        case kMillisecond:
            return 1e3;
        case kMicrosecond:
            return 1e6;
        case kNanosecond:
            break;
        }
        return 1e9;
    }
    static char const* unit_name(TimeUnit unit) {
        switch (unit) {
        case kSecond:
            return "s";
        case kMillisecond:
            return "ms";
        case kMicrosecond:
            return "us";
        case kNanosecond:
            break;
        }
        return "ns";
    }

    // Runs the function once on a fresh State and turns its totals into per-iteration times and
    // finished counters. Calibration and the repetitions both go through here, so nothing carries
    // over from one run to the next except what the function keeps itself.
    static result run_once(internal::Benchmark& family, std::vector<std::int64_t> const& args, IterationCount iterations) {
        State state(iterations, args);
        family.fn_(state);
        result r;
        r.error = state.error_;
        r.label = state.label_;
        r.iterations = state.max_iterations;
        // After an error the times mean nothing, and a zero count would divide by zero below; the
        // result then keeps zero times and no counters.
        if (!r.error.empty() || iterations == 0) {
            return r;
        }
        double const seconds = family.use_real_time_ ? state.real_ : state.cpu_;
        auto const n = static_cast<double>(iterations);
        r.real = state.real_ / n;
        r.cpu = state.cpu_ / n;
        if (state.items_ != 0) {
            state.counters["items_per_second"] = Counter(static_cast<double>(state.items_), Counter::kIsRate);
        }
        if (state.bytes_ != 0) {
            state.counters["bytes_per_second"] =
                Counter(static_cast<double>(state.bytes_), Counter::kIsRate, Counter::kIs1024);
        }
        // Finishes the raw counters. A value of 8 with kIsIterationInvariantRate, 1000 iterations
        // and 2 seconds becomes 8 * 1000 / 2 = 4000, printed as 4k/s. Zero divisors give 0 instead
        // of infinity.
        for (auto const& [name, c] : state.counters) {
            double v = c.value;
            if ((c.flags & Counter::kIsIterationInvariant) != 0) {
                v *= n;
            }
            if ((c.flags & Counter::kAvgIterations) != 0) {
                v /= n;
            }
            if ((c.flags & Counter::kIsRate) != 0) {
                v = seconds > 0 ? v / seconds : 0;
            }
            if ((c.flags & Counter::kInvert) != 0) {
                v = v != 0 ? 1 / v : 0;
            }
            // The flags travel along only for display, the "/s" and the step of 1000 or 1024; they
            // must not be applied to the value again.
            r.counters[name] = Counter(v, c.flags, c.oneK);
        }
        return r;
    }

    void print_row(std::string const& name, double real, double cpu, TimeUnit unit, std::string const& third,
                   UserCounters const& counters, std::string const& label, bool percent) const {
        std::string real_text, cpu_text;
        char const* shown_unit = unit_name(unit);
        // For a ratio such as cv the unit conversion would be wrong, so the fraction is multiplied
        // by 100 and the time unit is replaced by a percent sign.
        if (percent) {
            real_text = fixed(real * 100, 2);
            cpu_text = fixed(cpu * 100, 2);
            shown_unit = "%";
        } else {
            real_text = format_time(real * unit_multiplier(unit));
            cpu_text = format_time(cpu * unit_multiplier(unit));
        }
        std::printf("%-*s %10s %-2s %12s %-2s %12s", static_cast<int>(name_width_), name.c_str(), real_text.c_str(),
                    shown_unit, cpu_text.c_str(), shown_unit, third.c_str());
        for (auto const& [counter, c] : counters) {
            bool const rate = (c.flags & Counter::kIsRate) != 0;
            std::string const shown =
                percent ? fixed(c.value * 100, 2) + "%" : human(c.value, c.oneK == Counter::kIs1024 ? 1024.0 : 1000.0);
            std::printf(" %s=%s%s", counter.c_str(), shown.c_str(), rate && !percent ? "/s" : "");
        }
        if (!label.empty()) {
            std::printf(" %s", label.c_str());
        }
        std::printf("\n");
        // Shows each row as soon as it is ready, even when standard output is a pipe or a file and
        // would otherwise be buffered.
        std::fflush(stdout);
    }

    void run_instance(internal::Benchmark& family, std::vector<std::int64_t> const& args, std::string const& name) {
        internal::Flags const& f = internal::flags();
        int const repetitions = family.repetitions_ > 0 ? family.repetitions_ : std::max(1, f.repetitions);
        double const min_time = family.min_time_ > 0 ? family.min_time_ : f.min_time;
        // Both flags act alike here, and only when aggregates will follow: with a single
        // repetition its row is printed regardless, or there would be no output.
        bool const only_aggregates = repetitions > 1 && (f.report_aggregates_only || f.display_aggregates_only);
        std::vector<result> runs;
        IterationCount iterations = family.iterations_;
        for (int rep = 0; rep < repetitions; ++rep) {
            result r;
            if (iterations > 0) {
                r = run_once(family, args, iterations);
            } else {
                // Grow the count until one run lasts min_time; later
                // repetitions reuse the count the first one settled on.
                constexpr IterationCount max_iterations = 1'000'000'000;
                IterationCount n = 1;
                for (;;) {
                    r = run_once(family, args, n);
                    // Turns the per-iteration time back into the run's length, by the same clock
                    // that the family's rates use.
                    double const seconds =
                        (family.use_real_time_ ? r.real : r.cpu) * static_cast<double>(n);
                    if (!r.error.empty() || seconds >= min_time || n >= max_iterations) {
                        break;
                    }
                    // Aims 40% past the minimum so that the next run likely suffices. With
                    // min_time 0.5, a run of 1000 iterations that took 0.2 s gives 0.7 / 0.2 =
                    // 3.5, so 3500 next. The lower bound of 1e-9 avoids dividing by a time of
                    // zero.
                    double multiplier = min_time * 1.4 / std::max(seconds, 1e-9);
                    // A run of at most a tenth of the minimum is too short to extrapolate from, so
                    // the count just grows tenfold: 0.01 s of 0.5 s is 0.02, and 1000 becomes
                    // 10000.
                    if (seconds / min_time <= 0.1) {
                        multiplier = 10.0;
                    }
                    auto const next = static_cast<IterationCount>(multiplier * static_cast<double>(n));
                    // Truncation could leave a small count where it was: n = 1 with a multiplier
                    // of 1.75 gives 1 again. Taking at least n + 1 makes each round advance, and
                    // the upper bound ends the search for bodies that take almost no time.
                    n = std::min(max_iterations, std::max(next, n + 1));
                }
                iterations = n;
            }
            // An error ends this instance without aggregates, though rows of earlier repetitions
            // may already be out; run_all then goes on with the next one.
            if (!r.error.empty()) {
                std::printf("%-*s ERROR OCCURRED: '%s'\n", static_cast<int>(name_width_), name.c_str(), r.error.c_str());
                return;
            }
            if (!only_aggregates) {
                print_row(name, r.real, r.cpu, family.unit_, std::to_string(r.iterations), r.counters, r.label, false);
            }
            runs.push_back(std::move(r));
        }
        if (repetitions < 2) {
            return;
        }
        std::vector<double> real, cpu;
        std::map<std::string, std::vector<double>> counter_runs;
        for (auto const& r : runs) {
            real.push_back(r.real);
            cpu.push_back(r.cpu);
            for (auto const& [counter, c] : r.counters) {
                counter_runs[counter].push_back(c.value);
            }
        }
        for (auto const& s : family.statistics_) {
            // The last run supplies the counter names, flags and label; the values are replaced by
            // the statistic over all repetitions. The iterations column of these rows shows the
            // number of repetitions instead.
            UserCounters counters = runs.back().counters;
            for (auto& [counter, c] : counters) {
                c.value = s.compute(counter_runs[counter]);
            }
            print_row(name + "_" + s.name, s.compute(real), s.compute(cpu), family.unit_, std::to_string(repetitions),
                      counters, runs.back().label, s.unit == kPercentage);
        }
    }

    std::size_t name_width_ = 10;
};

namespace internal {

// An empty text counts as true, so a bare --benchmark_list_tests switches the option on. Other
// spellings, such as "on" or "TRUE", read as false.
inline bool parse_bool(std::string const& text) { return text.empty() || text == "true" || text == "1" || text == "yes"; }

// Takes "--benchmark_<name>=<value>" (or "--benchmark_<name>" for a bool).
inline bool take_flag(char const* arg, char const* name, std::string& value) {
    // After the name there must be '=' or the end of the argument, so a longer flag that merely
    // starts with the same letters is not taken. `value` is written only when the flag matches.
    std::size_t const n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0) {
        return false;
    }
    if (arg[n] == '=') {
        value = arg + n + 1;
        return true;
    }
    if (arg[n] == '\0') {
        value.clear();
        return true;
    }
    return false;
}

} // namespace internal

// Reads the --benchmark_* flags and removes them from argv.
inline void Initialize(int* argc, char** argv) {
    internal::Flags& f = internal::flags();
    // Unknown arguments are moved down in place, behind argv[0]. `kept` never passes `i`, so no
    // argument is overwritten before it has been read.
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        std::string v;
        char const* a = argv[i];
        if (internal::take_flag(a, "--benchmark_filter", v)) {
            f.filter = v;
        } else if (internal::take_flag(a, "--benchmark_repetitions", v)) {
            f.repetitions = std::atoi(v.c_str());
        } else if (internal::take_flag(a, "--benchmark_min_time", v)) {
            f.min_time = std::atof(v.c_str());  // "0.5" and "0.5s" alike
        } else if (internal::take_flag(a, "--benchmark_report_aggregates_only", v)) {
            f.report_aggregates_only = internal::parse_bool(v);
        } else if (internal::take_flag(a, "--benchmark_display_aggregates_only", v)) {
            f.display_aggregates_only = internal::parse_bool(v);
        } else if (internal::take_flag(a, "--benchmark_list_tests", v)) {
            f.list_tests = internal::parse_bool(v);
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
}

// Names what Initialize left; true if anything was left.
inline bool ReportUnrecognizedArguments(int argc, char** argv) {
    // Must come after Initialize, which takes out the flags it knows; before that, those would be
    // reported as well.
    for (int i = 1; i < argc; ++i) {
        std::fprintf(stderr, "%s: error: unrecognized command-line flag: %s\n", argv[0], argv[i]);
    }
    return argc > 1;
}

// Returns the number of registered families, whatever the filter chose or the runs reported.
inline std::size_t RunSpecifiedBenchmarks() {
    Runner().run_all();
    return internal::registry().size();
}
inline void Shutdown() {}

} // namespace benchmark

// Two levels are needed because ## does not expand its operands: the outer macro expands
// __COUNTER__ to a number first, and the inner one then pastes it.
#define BENCHMARK_PRIVATE_CONCAT2(a, b) a##b
#define BENCHMARK_PRIVATE_CONCAT(a, b) BENCHMARK_PRIVATE_CONCAT2(a, b)
// Declares a static pointer with a fresh name, whose initialiser registers the benchmark before
// main starts. As the registration call ends the macros below, setters can follow directly:
// BENCHMARK(f)->Arg(8)->Arg(64);
#define BENCHMARK_PRIVATE_DECLARE()                                                                        \
    [[maybe_unused]] static ::benchmark::internal::Benchmark* BENCHMARK_PRIVATE_CONCAT(benchmark_registered_, \
                                                                                      __COUNTER__)

// Variadic so that a template instance with commas, such as f<int, 4>, passes through whole; its
// text becomes the benchmark's name.
#define BENCHMARK(...)                                                                                     \
    BENCHMARK_PRIVATE_DECLARE() = ::benchmark::internal::RegisterBenchmarkInternal(                        \
        new ::benchmark::internal::FunctionBenchmark(#__VA_ARGS__, &__VA_ARGS__))
#define BENCHMARK_TEMPLATE(n, ...)                                                                         \
    BENCHMARK_PRIVATE_DECLARE() = ::benchmark::internal::RegisterBenchmarkInternal(                        \
        new ::benchmark::internal::FunctionBenchmark(#n "<" #__VA_ARGS__ ">", &n<__VA_ARGS__>))
// The extra arguments are expressions inside the lambda, so they are evaluated anew on each call
// of the benchmark function, including each calibration run. The name has the form
// "func/test_case_name".
#define BENCHMARK_CAPTURE(func, test_case_name, ...)                                                       \
    BENCHMARK_PRIVATE_DECLARE() = ::benchmark::internal::RegisterBenchmarkInternal(                        \
        new ::benchmark::internal::FunctionBenchmark(#func "/" #test_case_name,                            \
                                                     [](::benchmark::State& st) { func(st, __VA_ARGS__); }))

// The closing declaration of main repeats the definition harmlessly and lets the macro be followed
// by a semicolon. An unrecognised argument ends the program with status 1 before a benchmark runs.
#define BENCHMARK_MAIN()                                                                                   \
    int main(int argc, char** argv) {                                                                      \
        ::benchmark::Initialize(&argc, argv);                                                              \
        if (::benchmark::ReportUnrecognizedArguments(argc, argv)) {                                        \
            return 1;                                                                                      \
        }                                                                                                  \
        ::benchmark::RunSpecifiedBenchmarks();                                                             \
        ::benchmark::Shutdown();                                                                           \
        return 0;                                                                                          \
    }                                                                                                      \
    int main(int, char**)
