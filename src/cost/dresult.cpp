/*
 * Holds the optimum found so far by a search and folds further values into it. A search calls
 * update with the result for one state: an undefined operand is ignored, a better one replaces the
 * value together with its flags, and the returned bool tells the caller whether to record a new
 * trace. Each class has its own comparison, while the text shares one frame that puts the status
 * note before the value. Boolean operations abort, except that the parametric cost result applies
 * conjunction, disjunction and negation to its constraint.
 */
#include "cost/dresult.hpp"

#include <cassert>
#include <numeric>
#include <vector>

#include "cost/dproperty.hpp"
#include "driver/console.hpp"
#include "model/cts.hpp"
#include "states/pstate.hpp"

namespace tivak {

namespace {

// The other result as this one's class (the searches fold like with like).
template <class R>
const R& same_class(const DResult& other) {
  // The class check exists only in builds with assertions; without them the cast is unchecked, so
  // callers must pass an R or a class derived from it.
  assert(dynamic_cast<const R*>(&other) != nullptr);
  return static_cast<const R&>(other);
}

}  // namespace

// --- DResult ----------------------------------------------------------------

PResult& DResult::conjunct(const PResult&) { fatal("Cannot conjunct DResults"); }
// These bodies have no return statement, so they rely on fatal not coming back.
PResult& DResult::disjunct(const PResult&) { fatal("Cannot disjunct DResults"); }
PResult& DResult::negate() { fatal("Cannot negate DResults"); }
// Unlike the other tests this one must answer, because undefined is the counterpart of false: no
// state gave a value.
bool DResult::is_false() const { return undefined_; }
bool DResult::is_true() const { fatal("Cannot test DResults for universality"); }
bool DResult::equals(const PResult&) const { fatal("Cannot test DResults for equality"); }
bool DResult::includes(const PResult&) const { fatal("Cannot test DResults for inclusion"); }
bool DResult::intersects(const PResult&) const {
  fatal("Cannot test DResults for intersection");
}

std::string DResult::text(const std::string& value) const {
  std::string s;
  // Status 2, set by a search that ran to its end, falls to the default and prints no note.
  switch (status_) {
    case 0: s = "(Possible over-approximation)"; break;
    case 1: s = "(Possible under-approximation)"; break;
    case 3: s = "(Possible approximation)"; break;
    default: break;
  }
  if (!s.empty()) s = colorize(use_colors, s, 35) + "\n";
  if (undefined_) return s + colorize(use_colors, "undefined", 31);
  return s + colorize(use_colors, value, 32);
}

bool SimpleDResult::minimise() const { return query_->minimise(); }

// --- VarSDResult --------------------------------------------------------------

VarSDResult::VarSDResult(const SimpleDProp& query, int64_t value)
    : SimpleDResult(query, false), value_(value) {}

VarSDResult::VarSDResult(const SimpleDProp& query) : SimpleDResult(query, true), value_(0) {}

std::string VarSDResult::to_string() const { return text(std::to_string(value_)); }

VarSDResult* VarSDResult::clone() const { return new VarSDResult(*this); }

bool VarSDResult::update(const DResult& other, bool ties) {
  const VarSDResult& o = same_class<VarSDResult>(other);
  // Must come first: an undefined operand carries the placeholder 0, which would otherwise beat a
  // minimum of 5.
  if (o.undefined_) return false;
  const bool better = minimise() ? o.value_ < value_ : o.value_ > value_;
  // The same placeholder may sit in this result, so the comparison counts only once it is defined.
  // When minimising from 5, a 7 is refused and a 3 taken; another 5 is taken only with ties, so
  // the first state found keeps its trace.
  if (!undefined_ && !better && !(ties && o.value_ == value_)) return false;
  value_ = o.value_;
  take_flags(o);
  return true;
}

// --- ClockSDResult ------------------------------------------------------------

ClockSDResult::ClockSDResult(const SimpleDProp& query, int32_t numerator, int32_t denominator,
                             bool strict, bool infinite)
    : SimpleDResult(query, false), strict_(strict), infinite_(infinite) {
  assert(denominator != 0);
  int64_t n = numerator;
  int64_t d = denominator;
  // Negation is done in 64 bits, where the least 32-bit value can change sign. For 6/-4 this gives
  // -6/4, then the divisor 2 gives -3/2.
  if (d < 0) {
    n = -n;
    d = -d;
  }
  // The divisor is at least 1 since d is positive; a zero numerator gives d itself, so 0/5 becomes
  // 0/1.
  const int64_t g = std::gcd(n, d);
  numerator_ = int32_t(n / g);
  denominator_ = int32_t(d / g);
}

ClockSDResult::ClockSDResult(const SimpleDProp& query)
    : SimpleDResult(query, true), numerator_(0), denominator_(1), strict_(false),
      infinite_(false) {}

int ClockSDResult::compare(const ClockSDResult& o) const {
  // Two infinite values compare equal (1 - 1), and the fraction stored beside an infinite flag is
  // not read.
  if (infinite_ || o.infinite_) return int(infinite_) - int(o.infinite_);
  // Denominators are positive: the order of the cross products is the
  // order of the fractions.
  const int64_t a = int64_t(numerator_) * o.denominator_;
  const int64_t b = int64_t(o.numerator_) * denominator_;
  // For 1/2 against 2/3, a is 3 and b is 4, hence -1.
  return a < b ? -1 : (a > b ? 1 : 0);
}

std::string ClockSDResult::to_string() const {
  if (infinite_) return text("inf");
  std::string v = std::to_string(numerator_);
  if (denominator_ != 1) v += "/" + std::to_string(denominator_);
  if (strict_) v += " (limit)";
  return text(v);
}

ClockSDResult* ClockSDResult::clone() const { return new ClockSDResult(*this); }

bool ClockSDResult::update(const DResult& other, bool ties) {
  const ClockSDResult& o = same_class<ClockSDResult>(other);
  if (o.undefined_) return false;
  if (!undefined_) {
    const int c = o.compare(*this);
    const bool better = minimise() ? c < 0 : c > 0;
    // With 3 held as a limit, a reached 3 replaces it and the text loses its suffix.
    const bool equal_and_preferred = c == 0 && (ties || (strict_ && !o.strict_));
    if (!better && !equal_and_preferred) return false;
  }
  numerator_ = o.numerator_;
  denominator_ = o.denominator_;
  strict_ = o.strict_;
  infinite_ = o.infinite_;
  take_flags(o);
  return true;
}

// --- CostResult ---------------------------------------------------------------

std::string CostResult::to_string() const { return text(cost_.to_string()); }

CostResult* CostResult::clone() const { return new CostResult(*this); }

bool CostResult::update(const DResult& other, bool ties) {
  const CostResult& o = same_class<CostResult>(other);
  if (o.undefined_) return false;
  if (!undefined_ && !(o.cost_ < cost_) && !(ties && o.cost_ == cost_)) return false;
  cost_ = o.cost_;
  take_flags(o);
  return true;
}

// --- ParamCostResult ----------------------------------------------------------

std::string ParamCostResult::to_string() const {
  std::string s = text(cost_.to_string() + "\n");
  if (undefined_) return s;
  std::vector<std::string> names;
  if (analysed_cts != nullptr) {
    for (auto p = analysed_cts->parameters_begin(); p != analysed_cts->parameters_end(); ++p) {
      // Names are matched to dimensions by position, so keeping a constant parameter would shift
      // the names after it.
      if (!p->is_constant()) names.push_back(p->name());
    }
  }
  // Without a model (or with too few parameters) the remaining dimensions
  // keep letter names, as in parametric results.
  const unsigned dim = constraint_.space_dimension();
  // With two names and four dimensions, the added letters are C and D: the letter follows the
  // dimension's index.
  for (unsigned i = unsigned(names.size()); i < dim; ++i) {
    names.push_back(std::string(1, char('A' + i % 26)));
  }
  names.resize(dim);
  return s + colorize(use_colors, constraint_.to_string_labels(names, 0), 36);
}

ParamCostResult* ParamCostResult::clone() const { return new ParamCostResult(*this); }

ParamCostResult& ParamCostResult::conjunct(const PResult& other) {
  constraint_.intersection_assign(other.constraint());
  constraint_.reduce(true);
  return *this;
}

ParamCostResult& ParamCostResult::disjunct(const PResult& other) {
  constraint_.merge_assign(other.constraint());
  return *this;
}

ParamCostResult& ParamCostResult::negate() {
  constraint_.complement();
  constraint_.reduce(true);
  return *this;
}

Polyhedron ParamCostResult::constraint() const { return constraint_; }

bool ParamCostResult::update(const DResult& other, bool) {
  const ParamCostResult& o = same_class<ParamCostResult>(other);
  if (o.undefined_) return false;
  // Testing undefined first also keeps the merge below from running on a result without a value.
  if (undefined_ || o.cost_ < cost_) {
    cost_ = o.cost_;
    constraint_ = o.constraint_;
    take_flags(o);
    return true;
  }
  if (o.cost_ == cost_) {
    // Valuations reaching the same least cost accumulate here; cost and extra flag stay as they
    // were.
    constraint_.merge_assign(o.constraint_);
    return true;
  }
  return false;
}

}  // namespace tivak
