/*
 * Samples the process's processor times and resident size, folds the samples into named entries
 * and formats those as text. The start and stop overloads without a sample take one and pass it to
 * those that do the arithmetic. A start subtracts its times and a stop adds them, so an entry's
 * times are meaningful only once its starts and stops balance.
 */
#include "driver/timers.hpp"

#include <sys/resource.h>

#include <iomanip>
#include <limits>
#include <sstream>

#include "driver/memory.hpp"

namespace tivak {

LogRegistry log_items;

namespace {

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

uint32_t cap32(uint64_t v) {
  constexpr uint64_t max = std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v > max ? max : v);
}

std::string fixed1(double v) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(1) << v;
  return out.str();
}

}  // namespace

int get_memory_usage(uint32_t& resident, uint32_t& virtual_size) {
  uint64_t r = 0, v = 0;
  const bool ok = process_memory(r, v);
  resident = cap32(r);
  virtual_size = cap32(v);
  return ok ? 0 : -1;
}

LogSample current_sample() {
  LogSample s;
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    s.user = seconds(usage.ru_utime);
    s.system = seconds(usage.ru_stime);
  }
  uint32_t resident = 0, virtual_size = 0;
  if (get_memory_usage(resident, virtual_size) == 0) s.resident = resident;
  return s;
}

void log_start(LogRegistry& items, const std::string& name, const LogSample& now) {
  auto it = items.find(name);
  if (it == items.end()) {
    it = items.emplace(name, LogItem{}).first;
    it->second.timed = true;
  }
  LogItem& item = it->second;
  ++item.count;
  // Started at 2 s and stopped at 5 s, the entry goes from 0 to -2 to 3; a second pair at 7 s and
  // 8 s brings it to 4, with no start time stored.
  item.user -= now.user;
  item.system -= now.system;
  item.resident_at_start = now.resident;
}

void log_stop(LogRegistry& items, const std::string& name, const LogSample& now) {
  LogItem& item = items[name];  // a stop alone creates an untimed entry
  item.user += now.user;
  item.system += now.system;
  if (now.resident > item.resident_at_start) item.memory += now.resident - item.resident_at_start;
}

void log_start(LogRegistry& items, const std::string& name) {
  log_start(items, name, current_sample());
}

void log_stop(LogRegistry& items, const std::string& name) {
  log_stop(items, name, current_sample());
}

void log_clear(LogRegistry& items) { items.clear(); }

std::string log_time(const LogItem& item) {
  // The total is summed before rounding, so 0.04 user and 0.04 system print as 0.1 total beside
  // two 0.0 parts.
  return "Time: " + fixed1(item.user + item.system) + "s (total) = " + fixed1(item.user) +
         "s (user) + " + fixed1(item.system) + "s (system)";
}

std::string log_memory(const LogItem& item) {
  return "Max memory used: " + fixed1(static_cast<double>(item.memory) / 1e6) + "Mo";
}

std::string log_time(const LogRegistry& items, const std::string& name) {
  auto it = items.find(name);
  // An absent name is formatted from a temporary default entry, so asking does not add it to the
  // registry.
  return log_time(it == items.end() ? LogItem{} : it->second);
}

std::string log_memory(const LogRegistry& items, const std::string& name) {
  auto it = items.find(name);
  return log_memory(it == items.end() ? LogItem{} : it->second);
}

}  // namespace tivak
