#pragma once
// VPSClass<T>: the parametric state class on a parametric DBM: a discrete
// state (VSState) and a firing domain PDBM<T> whose bounds are minima of
// linear expressions over the model's unfixed parameters, with the
// parameter constraint under which the class is reached. T is Polyhedron,
// or PInterval for models with at most one parameter.
//
// Domain layout: variable 0 is the reference (the date the class is
// entered), variable i the firing time of the i-th enabled transition, in
// enabled order; entry (i, j) bounds x_i - x_j; the diagonal holds 0. The
// parameter dimensions are the model's unfixed parameters in poly-index
// order. Results (reachability conditions, firability, fire constraints)
// are PRPoly over those parameters; an interval of a model without
// parameter becomes a truth value over no dimension.
//
// An open end of a static interval makes its bound strict, as priorities
// do for the lower bounds of persistent transitions; the matrix is built entry by entry from the
// parent's without closure; only the reductions of PDBMCoeff keep entries
// small. The class never abstracts time.
//
// Ownership: a class owns its matrix; storages keep their own copies, so
// passed lists never read a stored class again. Passed-list keys are those
// of VSState (the discrete part only).

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "numeric/pdbm.hpp"
#include "states/discrete_storage.hpp"
#include "states/vsstate.hpp"

namespace tivak {

template <class T>
class VPSClass : public VSState {
 public:
  // The initial class: static intervals of the enabled transitions and the
  // admissible parameter domain.
  explicit VPSClass(const JobSettings& job);
  // The successor by the parent's enabled transition at `position`.
  VPSClass(VPSClass& parent, uint32_t position);
  VPSClass(const VPSClass& source);
  ~VPSClass() override;

  static VPSClass* init(const JobSettings& job);

  const PDBM<T>& domain() const { return *domain_; }
  uint32_t nparams() const { return nparams_; }

  // The parameter valuations under which the enabled transition at
  // `position` can fire first.
  T firability(uint32_t position) const;

  // --- PWNode entries --------------------------------------------------------
  bool key_less(const PWNode& other) const override;
  bool equals(const PWNode& other) const override;
  // 2 for different discrete parts; 0 equal matrices, 1 strictly included,
  // 2 otherwise.
  int compare(const PWNode& other) const override;
  bool contains(const PWNode& other) const override;
  // Never, whatever the parameter constraint.
  bool empty() const override { return false; }
  // "off": none; "rinc": reverse inclusion; every other method merges.
  PassedList* init_passed(WaitingList& waiting, uint32_t key_length,
                          bool check_ancestors) const override;
  RIncStorage* rinc_storage() override;
  MergeStorage* merge_storage() const override;
  // Fatal: "Equality convergence not available with polyhedra".
  EqStorage* eq_storage() const override;
  // A plain copy; an instruction is refused (no search passes one).
  PWNode* copy(const Instruction* instruction) const override;
  // Leaves the class as it is: false.
  bool restriction(const PResult& result) override;
  PassedGN* init_passed_gn(WaitingGN& forward, WaitingGN& backward) const override;

  // --- PState entries ----------------------------------------------------------
  PResult* init_result(bool value) const override;
  // The projection of the transition's firability on the parameters; every
  // valuation when it is not enabled (the caller conjoins it).
  PResult* fire_constraint(uint32_t index) override;
  PResult* firability_noallow(uint32_t position) override;
  PResult& compute_rc() override;
  // Bounds of the transition's firing time when its entry holds only
  // constants; absent when it is not enabled or its bound depends on the
  // parameters.
  void min_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                    bool& strict, bool& infinite, bool& absent) const override;
  void max_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                    bool& strict, bool& infinite, bool& absent) const override;
  // As for state classes (VSClass::stops_at_bound) at each parameter
  // valuation: every expression e of the entry bounding x_c - x_ref, x_c
  // the firing time of t's carrier, satisfies e > w_t (>= when t's lower
  // end or b is open), w_t t's static width; the valuations where that
  // holds for every t that may fire.
  PResult* stops_at_bound(const RunBound& bound) override;

  // --- discrete-state entries ----------------------------------------------------
  bool firable_noallow(uint32_t position) override;
  VSState* successor(uint32_t position) override;
  // A date is fatal ("set_firing_date: not implemented for PDBMs"); a
  // denominator other than 1 warns; the class is unchanged, true.
  bool set_firing_date(uint32_t position, const SExpression& date, int32_t denominator) override;
  // The discrete text, a newline, then the matrix named by the parameters,
  // "0" and the enabled transitions.
  std::string to_string() const override;

 private:
  // A result over the parameters holding c.
  PResult* result_of(const T& c) const;
  // The linear form of a bound on this class's memory.
  LinearExpression linear_form(const SExpression& e) const;

  uint32_t nparams_;
  std::unique_ptr<PDBM<T>> domain_;
};

// The firing domains met with one discrete state, none included in another.
template <class T>
class VPSClassMergeStorage : public VSStateMergeStorage {
 public:
  explicit VPSClassMergeStorage(const VPSClass<T>& state);
  // Drops the members the node's matrix (cut to each disjunct of the
  // restriction, when given) contains; adds it when no member contains it.
  // True when something was added.
  bool addr(PWNode& node, const PResult* restriction) override;
  // Some member contains the node's matrix.
  bool covers(const PWNode& node) const override;
  uint32_t size() const override { return uint32_t(members_.size()); }

 private:
  // One matrix merged in; true when it was added.
  bool merge(const PDBM<T>& m);

  std::list<PDBM<T>> members_;
};

template <class T>
class VPSClassRIncStorage : public VSStateRIncStorage {
 public:
  explicit VPSClassRIncStorage(VPSClass<T>& state);
  bool contains(const PWNode& node) const override;
  bool is_contained_in(const PWNode& node) const override;

 private:
  PDBM<T> domain_;
};

extern template class VPSClass<Polyhedron>;
extern template class VPSClass<PInterval>;

}  // namespace tivak
