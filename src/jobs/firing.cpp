#include "jobs/firing.hpp"

#include <cassert>

#include "model/transition.hpp"

namespace tivak {

std::string sequence_to_string(const FiringSequence& sequence) {
  std::string text;
  for (const Firing& f : sequence) {
    assert(f.transition);
    if (!text.empty()) text += ", ";
    text += f.transition->name();
    if (!f.date.is_null()) text += " @ " + f.date.to_string();
  }
  return text;
}

bool sequence_has_unbound_parameter(const FiringSequence& sequence) {
  for (const Firing& f : sequence)
    if (f.date.has_unbound_parameter()) return true;
  return false;
}

bool sequence_has_date(const FiringSequence& sequence) {
  for (const Firing& f : sequence)
    if (!f.date.is_null()) return true;
  return false;
}

void release_sequence(FiringSequence& sequence) {
  for (Firing& f : sequence) f.date.clear();
  sequence.clear();
}

}  // namespace tivak
