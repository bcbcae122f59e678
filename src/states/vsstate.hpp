#pragma once
// VSState: the discrete symbolic state, base of every representation: a
// valuation of the model's state variables with the transitions enabled in
// it. Here it is the interface part that the successor iterator and the
// discrete storages rely on; the representations implement it.
//
// VSSiterator: the successor iterator of every representation. Firability
// of each enabled position is decided once, at construction, through the
// operation table (so each representation's timing test applies); with the
// job option "rs" the positions are shuffled with the C library's rand
// (never seeded, so the order repeats from run to run). Successors are
// built one at a time. Exhausting or destroying the iterator ends the
// state's expansion.

#include <cstdint>
#include <string>

#include "states/pstate.hpp"

namespace tivak {

class VSState : public PState {
 public:
  explicit VSState(const JobSettings& job) : PState(job) {}
  VSState(VSState& parent, const Transition* fired) : PState(parent, fired) {}
  VSState(const VSState& source) : PState(source) {}

  // New initial state of the job (its settings and its model, `cts`).
  static VSState* init(const JobSettings& job);

  // --- discrete-state operations, in table order ----------------------------
  // The enabled transition at that position may fire.
  virtual bool firable(uint32_t position) = 0;
  // The same without the allow condition.
  virtual bool firable_noallow(uint32_t position) = 0;
  // New successor by the enabled transition at that position.
  virtual VSState* successor(uint32_t position) = 0;
  // Constrains this state so that the transition at that position fires at
  // date / denominator; false when impossible.
  virtual bool set_firing_date(uint32_t position, const SExpression& date,
                               int32_t denominator) = 0;
  // Hook run by PWNode::fire on the new successor.
  virtual void set_fired_delay(const SExpression& date, int32_t denominator) = 0;
  std::string to_string() const override = 0;
  // set_firing_date at the position of an enabled transition.
  virtual bool set_transition_date(const Transition& transition, const SExpression& date,
                                   int32_t denominator) = 0;
  // Recomputes the state's size digest.
  virtual void update_size_digest() = 0;

  // Number of enabled transitions (positions 0 .. count-1).
  virtual uint32_t enabled_count() const = 0;
};

class VSSiterator : public PWNiterator {
 public:
  explicit VSSiterator(VSState* state);
  ~VSSiterator() override;
  PWNode* next() override;
};

}  // namespace tivak
