#pragma once
// Helpers the state-space benchmarks share: processor time, peak and
// current resident size, a child process per configuration, and a full
// exploration through the job's own waiting and passed lists.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "driver/memory.hpp"
#include "jobs/job.hpp"
#include "model/cts.hpp"
#include "model/variable.hpp"
#include "states/passed_list.hpp"
#include "states/pstate.hpp"
#include "states/waiting_list.hpp"

namespace tivak {
namespace bench {

// User and system processor time of this process, in seconds.
inline double cpu_seconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Peak resident size of this process, in bytes.
inline double peak_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) * 1024.0;
  }
  return 0;
}

// Resident size of this process now, in bytes (0 when unknown).
inline double resident_bytes() {
  uint64_t resident = 0, virtual_size = 0;
  process_memory(resident, virtual_size);
  return double(resident);
}

// Runs `self` with `args` in a child process stopped after limit_seconds;
// false when it failed or was stopped. `wall` (when given) receives the
// child's wall-clock time in seconds.
inline bool run_child(const char* self, const std::vector<std::string>& args, int limit_seconds,
                      double* wall = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(unsigned(limit_seconds));
    std::vector<char*> argv{const_cast<char*>(self)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(self, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (wall != nullptr)
    *wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a merge passed list holds at the end of an exploration: its keys
// (markings) and the members of their storages, in all and in the largest.
struct MergeFigures {
  bool merge = false;  // the list was a PassedVMerge
  uint32_t keys = 0;
  uint64_t members = 0;
  uint32_t largest = 0;
};

// Explores everything reachable from the job's initial state; returns the
// number of states the passed list stored as new, and in `grown` (when
// given) how much the resident size grew from the start to the end of the
// exploration (the passed list then holds everything, the waiting list
// nothing), in `merge` (when given) what a merge list holds then, and in
// `generated` (when given) how many successors were offered to the list.
inline uint64_t explore(Job& job, double* grown = nullptr, MergeFigures* merge = nullptr,
                        uint64_t* generated = nullptr) {
  const double resident0 = resident_bytes();
  PState* init = job.initial_state();
  std::unique_ptr<WaitingList> waiting(init->init_waiting());
  const uint32_t key_length = uint32_t(job.model()->variables().state_size());
  std::unique_ptr<PassedList> passed(init->init_passed(*waiting, key_length, false));
  PWNode* root = init->copy(nullptr);
  uint64_t stored = 0, offered = 0;
  if (passed->put(root) == 0) ++stored;
  waiting->put(root);
  while (PWNode* n = waiting->get()) {
    std::unique_ptr<PWNiterator> it(n->successors());
    while (PWNode* s = it->next()) {
      ++offered;
      if (passed->put(s) == 0) {
        ++stored;
        waiting->put(s);
      } else {
        s->release();
      }
    }
    it.reset();
    n->release();
  }
  if (grown != nullptr) *grown = resident_bytes() - resident0;
  if (generated != nullptr) *generated = offered;
  if (merge != nullptr) {
    if (const auto* m = dynamic_cast<const PassedVMerge*>(passed.get())) {
      merge->merge = true;
      merge->keys = m->key_count();
      m->member_counts(merge->members, merge->largest);
    }
  }
  passed.reset();
  waiting.reset();
  delete init;
  return stored;
}

}  // namespace bench
}  // namespace tivak
