#pragma once
// CVSClassSp: the split cost state class, the default symbolic state of a
// timed model with costs. It is a state class (VSClass) that also knows the
// cheapest cost of reaching each valuation of its firing domain, as a list
// of cost pieces (expression, region): every valuation x of a region is
// reachable, and the expression at x is the cheapest cost of reaching it;
// where regions overlap the cheapest piece counts. min_cost is the least
// value of any piece over its region, fixed when the class is built.
//
// Variables: index k of an expression and of a region is the firing time
// of the k-th enabled transition (position k - 1 of the enabled list);
// index 0 is the reference and never occurs in an expression. Expressions
// built here have denominator 1 and integer coefficients; their constant
// may carry an epsilon part (an infimum that is not attained).
//
// A firing recomputes the pieces exactly: the time spent in the left class
// and the firing times of the disabled transitions vanish, and each piece
// is split into one piece per bound of the vanishing variable on which
// that bound binds (eliminate_piece). The search never stores a
// multi-piece class: its iterator (CVSCiterator) hands out one class per
// piece, whose firing domain is that piece's region, so every stored class
// has one piece on its own domain and cost inclusion compares two
// expressions over one DBM (CVSClassRIncStorage, contains).
//
// Ownership: a piece whose region is null stands on the class's own firing
// domain (shared); any other piece owns its region. Copies are deep.
// Keys, equality, order and compare are VSClass's: the pieces take no part.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "numeric/dbm.hpp"
#include "numeric/linear_expression.hpp"
#include "states/vsclass.hpp"

namespace tivak {

class CVSClassSp : public VSClass {
 public:
  struct Piece {
    LinearExpression cost;
    std::unique_ptr<DBM> region;  // null: the class's firing domain
  };
  // A piece of the elimination, with its own region.
  struct WorkPiece {
    LinearExpression cost;
    DBM region;
  };

  // The initial class of the job: one piece, the zero expression on the
  // firing domain; cost 0.
  explicit CVSClassSp(const JobSettings& job);
  // The successor by the parent's enabled transition at `position` (which
  // must be firable); it may hold any number of pieces, none included
  // (cost +infinity then). One more live child of the parent.
  CVSClassSp(CVSClassSp& parent, uint32_t position);
  // Copies: the VSClass copy (running the instruction when one is given);
  // a piece on the source's domain stands on this class's domain, the
  // others get copies of their regions; the expressions and min_cost are
  // copied unchanged.
  CVSClassSp(const CVSClassSp& source);
  CVSClassSp(const CVSClassSp& source, const Instruction& instruction);
  ~CVSClassSp() override;

  static CVSClassSp* init(const JobSettings& job);

  // Successors built and pieces they kept, over the process (benchmarks).
  static uint64_t successors_built;
  static uint64_t pieces_built;

  // New copy whose firing domain is the region of piece `i` and whose only
  // piece is that one; min_cost stays this class's. One more live child of
  // the parent.
  CVSClassSp* piece_class(size_t i) const;

  const std::vector<Piece>& pieces() const { return pieces_; }
  const DBM& region(const Piece& p) const { return p.region ? *p.region : domain_; }
  const DBM& region(size_t i) const { return region(pieces_[i]); }

  // Removes variable v from every piece of the list (consumed), reading
  // priorities on this (the parent) class. v equals the fired variable f
  // for the first call of a firing: each region is then first rewritten
  // into the successor's coordinates. `done` flags the variables already
  // eliminated (index 0 always). Bound arithmetic out of range is fatal.
  std::vector<WorkPiece> eliminate(unsigned v, std::vector<WorkPiece> list, unsigned f,
                                   const std::vector<char>& done) const;

  // --- PWNode entries ------------------------------------------------------
  // VSClass inclusion, and o's expression nowhere below this one's on o's
  // region.
  bool contains(const PWNode& other) const override;
  PWNiterator* successors() override;
  RIncStorage* rinc_storage() override;
  // Fatal: "Merge convergence not available with costs".
  MergeStorage* merge_storage() const override;
  // Fatal: "Equality convergence not available with costs".
  EqStorage* eq_storage() const override;
  PWNode* copy(const Instruction* instruction) const override;
  Avalue cost() const override { return min_cost_; }

  // --- discrete-state entries ----------------------------------------------
  VSState* successor(uint32_t position) override;
  // The VSClass operation, then (with a date) every region is fixed to it
  // and the pieces it empties go; min_cost stays.
  bool set_firing_date(uint32_t position, const SExpression& date, int32_t denominator) override;
  // The VSClass text and a newline, one line " c >= " expression per piece,
  // an empty line, "local cost = " the cost rate here, then "mincost = "
  // the cost (no newline after it).
  std::string to_string() const override;

 private:
  struct OnePiece {
    size_t index;
  };
  CVSClassSp(const CVSClassSp& source, OnePiece piece);

  std::vector<Piece> pieces_;
  Avalue min_cost_;
};

// The pieces that replace (e, P) when variable v is eliminated: one for the
// variable's own bound, then one per other variable bounding it, each on
// the part of P where that bound binds; the empty ones are dropped. D is
// the region the candidate bounds are read from (the parent's coordinates
// when v is the fired variable f, else P itself). P is consumed: handed on
// unchanged when e has no term in x_v, else left to the caller to drop.
// `done` flags the variables no longer present.
std::vector<CVSClassSp::WorkPiece> eliminate_piece(const DBM& D, DBM& P, unsigned v,
                                                   const LinearExpression& e, unsigned f,
                                                   const std::vector<char>& done);

// The successor iterator of split cost classes: fires each firable
// transition in turn and hands out one class per piece of the successor,
// in piece order, before it fires the next one. A successor without piece
// yields nothing. The pending successor is never a search node: the
// parent's count of live children grows by the classes handed out only.
class CVSCiterator : public VSSiterator {
 public:
  explicit CVSCiterator(CVSClassSp* state) : VSSiterator(state) {}
  ~CVSCiterator() override;
  PWNode* next() override;

 private:
  CVSClassSp* pending_ = nullptr;
  size_t next_piece_ = 0;
};

// Inclusion storage of a split cost class: its domain (VSClassRIncStorage)
// and the expression of its piece.
class CVSClassRIncStorage : public VSClassRIncStorage {
 public:
  explicit CVSClassRIncStorage(CVSClassSp& state);
  // The stored domain includes o's and o's expression is nowhere below the
  // stored one on o's region.
  bool contains(const PWNode& node) const override;
  // The stored domain is included in o's and the stored expression is
  // nowhere below o's on the stored domain.
  bool is_contained_in(const PWNode& node) const override;
  // Both questions with their cost tests: the domain-only scan of the
  // class storage would ignore the costs.
  RIncRelation relate(const PWNode& node) const override { return RIncStorage::relate(node); }

 private:
  LinearExpression cost_expr_;
};

}  // namespace tivak
