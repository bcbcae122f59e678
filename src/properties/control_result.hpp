#pragma once
// ControlResult: the answer of controller synthesis. It wraps the verdict
// of the search (the inner result) and adds the strategy collected from the
// game graph, one list of local strategies per discrete state. A strategy
// is the controller's (flag true: reachability control) or the
// environment's (flag false: safety control, where the search computes
// where the environment forces the bad states; the inner result is then
// complemented at construction, so it is the controller's verdict).
//
// The algebra acts on the inner result; equality, inclusion and
// intersection tests are refused. The explanation text is the strategy.
// A game cut short by an interrupt lists only the discrete states where
// its strategy has an entry (elsewhere nothing was found yet), and may
// collect them from its graph's store only when the text is asked for, so
// that the verdict, printed first, comes at once.
//
// Ownership: the inner result and the strategy map (with its regions) are
// owned, and so is a store still to collect from, whose graph must live
// until the text is made; the model, whose variables and transitions the
// text names, is not.

#include <memory>
#include <string>

#include "states/presult.hpp"

namespace tivak {

class CTS;
class PassedGN;
class StrategyMap;

class ControlResult : public PResult {
 public:
  // Takes over `inner` and `strategies` (the map of the graph's store,
  // whose region kind selects how regions are printed); `cut_short`: the
  // game was interrupted, and the map holds only states with entries.
  ControlResult(PResult* inner, bool controller, StrategyMap* strategies, const CTS& model,
                bool cut_short = false);
  // An interrupted game whose map is collected from `store` (entries only)
  // at the first call of strategies() or witness_to_string.
  ControlResult(PResult* inner, bool controller, std::unique_ptr<PassedGN> store,
                const CTS& model);
  ~ControlResult() override;

  const PResult& inner() const { return *inner_; }
  const StrategyMap& strategies() const;
  bool controller() const { return flag_; }

  std::string to_string() const override;
  ControlResult& conjunct(const PResult& other) override;
  ControlResult& disjunct(const PResult& other) override;
  ControlResult& negate() override;
  // The same verdict, flag and kind, with no strategy.
  ControlResult* clone() const override;
  Polyhedron constraint() const override;
  bool is_false() const override;
  bool is_true() const override;
  // Fatal: "Cannot test ControlResults for equality" (and for inclusion,
  // intersection).
  bool equals(const PResult& other) const override;
  bool includes(const PResult& other) const override;
  bool intersects(const PResult& other) const override;
  // The strategy text, in colour 36.
  std::string witness_to_string() const override;

 private:
  std::unique_ptr<PResult> inner_;
  bool flag_;
  bool cut_short_;
  mutable std::unique_ptr<StrategyMap> strategies_;
  mutable std::unique_ptr<PassedGN> store_;
  int region_kind_;
  const CTS* model_;
};

}  // namespace tivak
