#pragma once
// TimeInterval: the firing-date interval of a transition or the time window
// of a timed property: a lower and an upper bound expression, each end open
// or closed, and an upper end that may be infinite (then the upper
// expression is not used). The interval owns its two bound expressions and
// deletes them when destroyed; it is therefore not copyable (use `copy`).
//
// The interval is read as a set of dates from 0 on: a negative lower end
// counts as 0. An interval whose bounds come out empty in a state (lower
// end beyond the upper end, or both equal with an open end) gives its
// transition no date there: the transition cannot fire in that state and
// its upper end sets no deadline.
//
// Parameter: a timing parameter of a model, a name standing for an unknown
// constant. Its poly index is its dimension in the model's parameter
// polyhedra; the model analysis renumbers it and may fix the parameter to a
// value. Parameters are values stored in the model's parameter list.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bytecode/sexpression.hpp"
#include "driver/printable.hpp"
#include "model/variable.hpp"
#include "numeric/linear_expression.hpp"

namespace tivak {

class CTS;
class time_bound;

class TimeInterval : public Printable {
 public:
  // Takes over both expressions.
  TimeInterval(SExpression lower, SExpression upper, bool left_open, bool right_open,
               bool upper_infinite);
  ~TimeInterval() override;
  TimeInterval(const TimeInterval&) = delete;
  TimeInterval& operator=(const TimeInterval&) = delete;

  SExpression& lower() { return lower_; }
  SExpression& upper() { return upper_; }
  const SExpression& lower() const { return lower_; }
  const SExpression& upper() const { return upper_; }
  bool left_open() const { return left_open_; }
  bool right_open() const { return right_open_; }
  bool upper_infinite() const { return upper_infinite_; }
  // A bound entry of a firing domain made strict when its end is open: e is
  // the upper bound's linear form, or the opposite of the lower bound's.
  LinearExpression upper_entry(LinearExpression e) const {
    if (right_open_ && !upper_infinite_) e.strictify();
    return e;
  }
  LinearExpression lower_entry(LinearExpression e) const {
    if (left_open_) e.strictify();
    return e;
  }

  // [0, inf[ closed at 0: no timing constraint at all.
  bool is_trivial() const;
  // "[ l, u ]", "] l, u [", "[ l, inf [" ...
  std::string to_string() const override;

  // Each applies the same-named SExpression operation to both bounds (lower
  // first) and keeps the three flags.
  std::unique_ptr<TimeInterval> copy(CTS& model) const;
  std::unique_ptr<TimeInterval> abstract_copy(CTS& model, const CellSet& keys) const;
  std::unique_ptr<TimeInterval> instantiate(CTS& model, int32_t index, int64_t value) const;
  std::unique_ptr<TimeInterval> eliminate_references(
      CTS& model, const Bindings& bindings) const;
  // Every parameter of the lower bound replaced by its lower bound and every
  // parameter of the upper bound by its upper bound (the model's four
  // per-dimension arrays); an upper bound of exactly 2147483647 counts as
  // infinite.
  std::unique_ptr<TimeInterval> abstract_parameters(CTS& model,
                                                    const std::vector<bool>& lower_present,
                                                    const std::vector<bool>& upper_present,
                                                    const std::vector<int32_t>& lower_bounds,
                                                    const std::vector<int32_t>& upper_bounds) const;

  // The bound on the negated clock: -lower, strict when left open; the
  // closed bound at 0 when the lower end is negative.
  time_bound lower_bound(uint8_t* memory, uint8_t* constants) const;
  // The upper bound, strict when right open; infinity when unbounded.
  time_bound upper_bound(uint8_t* memory, uint8_t* constants) const;
  // Keys read by the lower bound and, unless infinite, the upper bound.
  void reads(CellSet& cells) const;
  // Some memory may leave the interval without a date (false with no upper
  // end, or with literal bounds that hold some date).
  bool may_be_empty() const { return may_be_empty_; }
  // The interval holds no date on these memories. Literal bounds of a
  // non-empty interval answer at once, without evaluation.
  bool is_empty(uint8_t* memory, uint8_t* constants) const {
    return may_be_empty_ && evaluate_empty(memory, constants);
  }

 private:
  SExpression lower_;
  SExpression upper_;
  bool left_open_;
  bool right_open_;
  bool upper_infinite_;
  // False when no memory can make the interval empty: no upper end, or
  // literal bounds that hold some date.
  bool may_be_empty_;
  // The value of a bound that is a known literal, read without running
  // its code.
  bool lower_literal_ = false;
  bool upper_literal_ = false;
  int64_t lower_value_ = 0;
  int64_t upper_value_ = 0;

  bool evaluate_empty(uint8_t* memory, uint8_t* constants) const;
};

class Parameter : public LObject {
 public:
  // Poly index = id.
  Parameter(uint32_t id, const std::string& name, int32_t value, bool constant);
  Parameter(const Parameter&) = default;

  // Writes the value to `value` (always) and returns the constant flag.
  bool is_constant(int32_t& value) const {
    value = value_;
    return constant_;
  }
  bool is_constant() const { return constant_; }
  int32_t value() const { return value_; }
  uint32_t poly_index() const { return poly_index_; }
  void set_poly_index(uint32_t index) { poly_index_ = index; }
  void make_constant(int32_t value) {
    value_ = value;
    constant_ = true;
  }

 private:
  uint32_t poly_index_;
  int32_t value_;
  bool constant_;
};

}  // namespace tivak
