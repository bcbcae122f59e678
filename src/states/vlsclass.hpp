#pragma once
// VLSClass<T>: the split parametric state class. A discrete state (VSState)
// with a list of pieces, each an LDBM<T>: a firing domain whose every bound
// is ONE linear expression over the parameters, valid under the piece's own
// parameter constraint (a T: Polyhedron over the model's unfixed
// parameters, or PInterval when there is at most one). The class stands for: for every parameter valuation in some
// piece's constraint, that piece's firing domain at the valuation. Where a
// firing would need the minimum of several expressions in one entry, the
// parameter space is split so that each piece keeps single expressions;
// the pieces one piece gives have disjoint constraints.
//
// Clock numbering of every piece: clock 0 the reference, clock i the i-th
// enabled transition; entry (i, j) bounds theta_i - theta_j, theta_i the
// time left until transition i may fire.
//
// Ownership: the class owns its pieces (by value, in the order they were
// produced; printing and the storages follow it). The storages keep copies.
// A merge storage removes from a node the pieces it already covers.
//
// Every result it makes is a PRPoly over the parameters.

#include <cstdint>
#include <string>
#include <vector>

#include "numeric/ldbm.hpp"
#include "states/discrete_storage.hpp"
#include "states/vsstate.hpp"

namespace tivak {

template <typename T>
class VLSClass : public VSState {
 public:
  using Piece = LDBM<T>;

  // The initial class of the job: one piece with the static intervals and
  // the admissible parameter domain.
  explicit VLSClass(const JobSettings& job);
  // The class reached by firing the parent's enabled transition at f.
  VLSClass(VLSClass& parent, uint32_t f);
  VLSClass(const VLSClass& source);
  ~VLSClass() override;

  static VLSClass* init(const JobSettings& job);

  const std::vector<Piece>& pieces() const { return pieces_; }
  std::vector<Piece>& pieces() { return pieces_; }

  // Every piece of b lies in some piece of a: its constraint is contained
  // and every off-diagonal entry covered (the bounds against the reference
  // clock included).
  static bool contains(const std::vector<Piece>& a, const std::vector<Piece>& b);

  // --- PWNode entries --------------------------------------------------------
  bool key_less(const PWNode& other) const override;
  // The discrete parts: the pieces play no part.
  bool equals(const PWNode& other) const override;
  // 2 for different discrete parts or when the other's pieces do not
  // cover this one's (piece-wise inclusion); 0 when each covers the other,
  // 1 otherwise (strictly included).
  int compare(const PWNode& other) const override;
  // Same discrete part and piece-wise inclusion.
  bool contains(const PWNode& other) const override;
  bool empty() const override { return false; }
  // "off" no list, "rinc" the reverse-inclusion list, otherwise merging.
  PassedList* init_passed(WaitingList& waiting, uint32_t key_length,
                          bool check_ancestors) const override;
  RIncStorage* rinc_storage() override;
  MergeStorage* merge_storage() const override;
  // Fatal: "Equality convergence not available with polyhedra".
  EqStorage* eq_storage() const override;
  // A plain copy; instructions are refused.
  PWNode* copy(const Instruction* instruction) const override;
  // Never narrowed by a result: false.
  bool restriction(const PResult& result) override;
  PassedGN* init_passed_gn(WaitingGN& forward, WaitingGN& backward) const override;

  // --- PState entries ----------------------------------------------------------
  PResult* init_result(bool value) const override;
  // The firability of the transition of that index; the universe over the
  // parameters when it is not enabled.
  PResult* fire_constraint(uint32_t index) override;
  // The union of the non-empty firing regions of the position.
  PResult* firability_noallow(uint32_t position) override;
  // The union of the pieces' constraints.
  PResult& compute_rc() override;
  // The delay bounds over the pieces (each piece's entries are its tight
  // bounds), as the parametric classes read theirs: absent for a
  // transition that is not enabled, and where some piece's bound reads a
  // parameter.
  void min_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                    bool& strict, bool& infinite, bool& absent) const override;
  void max_clockval(const Transition& transition, int32_t& numerator, int32_t& denominator,
                    bool& strict, bool& infinite, bool& absent) const override;
  // As for parametric DBMs (VPSClass::stops_at_bound), piece by piece: the
  // union of the pieces' parameter regions where every t that may fire has
  // the entry bounding x_c - x_ref above its static width (at least it
  // when t's lower end or b is open).
  PResult* stops_at_bound(const RunBound& bound) override;

  // --- discrete-state entries ----------------------------------------------------
  // Some piece admits the firing of the position first.
  bool firable_noallow(uint32_t position) override;
  VSState* successor(uint32_t position) override;
  // A date is fatal ("set_firing_date: not implemented for LDBMs"); a
  // denominator other than 1 is warned about.
  bool set_firing_date(uint32_t position, const SExpression& date, int32_t denominator) override;
  // The discrete text, then per piece a line of 104 "." and its text.
  std::string to_string() const override;

  // The parameter region of piece m in which the enabled transition at
  // `position` fires first: for every clock k, entry (k, position + 1) >= 0,
  // > 0 when transition k has priority over it. Empty regions stay empty.
  T firing_region(const Piece& m, uint32_t position) const;

 private:
  LinearExpression linear_form(const SExpression& e, uint8_t* memory) const;

  uint32_t nparams_;
  std::vector<Piece> pieces_;
};

template <typename T>
class VLSClassRIncStorage : public VSStateRIncStorage {
 public:
  explicit VLSClassRIncStorage(VLSClass<T>& state);
  // The stored pieces include the node's.
  bool contains(const PWNode& node) const override;
  // The node's pieces include the stored ones.
  bool is_contained_in(const PWNode& node) const override;

 private:
  std::vector<LDBM<T>> pieces_;
};

template <typename T>
class VLSClassMergeStorage : public VSStateMergeStorage {
 public:
  explicit VLSClassMergeStorage(const VLSClass<T>& state);
  // Removes from the node the pieces the storage covers (within the
  // restriction's disjuncts when one is given) and the stored pieces a node
  // piece covers, then appends the node's remaining pieces: true when some
  // remained.
  bool addr(PWNode& node, const PResult* restriction) override;
  // Every piece of the node lies in a stored piece (the node is left whole).
  bool covers(const PWNode& node) const override;
  uint32_t size() const override { return uint32_t(pieces_.size()); }

 private:
  std::vector<LDBM<T>> pieces_;
};

}  // namespace tivak
