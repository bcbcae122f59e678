/*
 * Flattens one table entry into a plain sorted vector, merging its individually listed indices
 * with those its runs cover.
 */
#include "model/guard_tables.hpp"

#include <algorithm>

namespace tivak {

std::vector<uint32_t> TableEntry::sorted() const {
  std::vector<uint32_t> all(listed.begin(), listed.end());
  for (const MemberRun* r = runs_first; r != runs_last; ++r)
    all.insert(all.end(), members + r->first, members + r->last);
  std::sort(all.begin(), all.end());
  return all;
}

}  // namespace tivak
