#include "jobs/firing.hpp"

#include <cassert>
#include <iostream>

#include "driver/console.hpp"

#include "model/transition.hpp"
#include "states/pwnode.hpp"

namespace tivak {

std::string firing_to_string(const Firing& firing) {
  assert(firing.transition);
  std::string text = firing.transition->name();
  if (!firing.date.is_null()) text += " @ " + firing.date.to_string();
  return text;
}

std::string sequence_to_string(const FiringSequence& sequence) {
  std::string text;
  for (const Firing& f : sequence) {
    if (!text.empty()) text += ", ";
    text += firing_to_string(f);
  }
  return text;
}

void report_not_firable(const Firing& firing, const std::string& fired) {
  std::cout.flush();
  std::cerr << error_prefix(use_colors) << firing.transition->name() << " is not firable";
  if (!fired.empty()) std::cerr << " after " << fired;
  std::cerr << std::endl;
}

void release_chain(PWNode* initial, PWNode* last) {
  if (last == initial) return;
  // Every state between them is done expanding; the initial one is not,
  // so the release stops below it.
  for (PWNode* s = last->parent(); s != initial; s = s->parent()) s->set_expanding(false);
  assert(initial->expanding());
  last->release();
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
