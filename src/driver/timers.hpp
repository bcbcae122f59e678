#pragma once
// Named timers: the processor time and resident-memory growth of regions
// of work, kept in a process-wide registry ordered by name. A start
// followed by a stop leaves in the entry the time spent and the memory
// grown between the two; several start/stop pairs under one name add up.
// The property job times each check this way and empties the registry
// afterwards, so figures never carry over from one job to the next.
//
// Memory growth never goes below 0: a resident size that shrank between
// start and stop counts as no growth, and a size the system cannot report
// counts as 0, so the unsigned figures never wrap.
//
// The profiling points (debug_log_*) mark finer regions and events in the
// searches and states; they do nothing.
//
// One thread: the registry is not protected.

#include <cstdint>
#include <map>
#include <string>

namespace tivak {

// The figures kept per name.
struct LogItem {
  double user = 0;       // seconds of user processor time accumulated
  double system = 0;     // seconds of system processor time accumulated
  uint32_t count = 0;    // number of starts
  bool timed = false;    // created by a start (a stop alone leaves it false)
  uint64_t memory = 0;   // bytes of resident-size growth accumulated
  // Resident size at the last start, from which the stop measures growth.
  uint64_t resident_at_start = 0;
};

using LogRegistry = std::map<std::string, LogItem>;

// The process-wide registry; empty at start.
extern LogRegistry log_items;

// The process's figures at one moment: processor times in seconds, resident
// size in bytes (0 when the system cannot tell).
struct LogSample {
  double user = 0;
  double system = 0;
  uint64_t resident = 0;
};
LogSample current_sample();

// Start: creates the entry when absent (timed), counts the start, and takes
// the current figures as the origin of the next stop.
void log_start(LogRegistry& items, const std::string& name);
// Stop: adds the time spent and the memory grown since the last start. For
// a name never started the entry is created untimed with count 0, and the
// figures since the process began.
void log_stop(LogRegistry& items, const std::string& name);
// The same with the figures given (the two above pass current_sample()).
void log_start(LogRegistry& items, const std::string& name, const LogSample& now);
void log_stop(LogRegistry& items, const std::string& name, const LogSample& now);
// Removes every entry.
void log_clear(LogRegistry& items);

// "Time: <total>s (total) = <user>s (user) + <system>s (system)", each
// number in fixed notation with one decimal, rounded on its own. An absent
// name reports zeros.
std::string log_time(const LogRegistry& items, const std::string& name);
std::string log_time(const LogItem& item);
// "Max memory used: <memory / 10^6>Mo", fixed notation with one decimal.
std::string log_memory(const LogRegistry& items, const std::string& name);
std::string log_memory(const LogItem& item);

// Writes the resident and the virtual size of the process in bytes (each
// capped at the largest unsigned 32-bit value rather than wrapped) and
// returns 0; returns -1, both sizes 0, when the system query fails.
int get_memory_usage(uint32_t& resident, uint32_t& virtual_size);

// Profiling points: they record nothing.
inline void debug_log_start(const char* /*label*/) {}
inline void debug_log_stop(const char* /*label*/) {}
inline void debug_log_count(const char* /*label*/) {}

}  // namespace tivak
