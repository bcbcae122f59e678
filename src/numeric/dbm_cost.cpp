// Minimum and maximum of a linear cost over a DBM.
//
// The linear program  min sum c_i x_i  subject to  x_i - x_j <= entry (i, j),
// x_0 = 0  is solved through its dual, a transshipment: node i (i >= 1)
// supplies -c_i, the reference supplies the sum of the c_i, and every
// finite entry (i, j) is an uncapacitated arc i -> j of cost entry (i, j).
// The dual is solved by successive shortest paths with node potentials; the
// final potentials are the optimal valuation. A strict bound b counts as
// b - delta for a positive infinitesimal delta, and the flow counts the
// deltas exactly: the minimum is v + k*delta, reached exactly when k = 0;
// the result is the Avalue v with epsilon +1 when k > 0.
//
// The successive-shortest-path stages need every node reachable, which a
// bounded zone guarantees. Two cases are therefore settled before the flow:
// - unbounded below: the transshipment has no feasible flow exactly when
//   the program is unbounded; a maximum flow on the finite arcs decides it;
// - bounded program over an unbounded zone: some optimal point lies in a
//   box far enough from every constant, so the flow runs on the zone cut by
//   that box.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <queue>
#include <set>
#include <vector>

#include "driver/console.hpp"
#include "numeric/dbm.hpp"
#include "numeric/linear_expression.hpp"

namespace tivak {

namespace {

// Whether min sum c_i x_i is unbounded below over the closed, non-empty
// DBM d: the dual transshipment (supplies as above, uncapacitated arcs on
// the finite entries) is infeasible. Edmonds-Karp on a dense residual
// matrix with a super source s and a super sink t.
bool unbounded_below(const DBM& d, const int* c) {
  const unsigned n = d.dimension();
  const unsigned s = n, t = n + 1, N = n + 2;
  const int64_t big = std::numeric_limits<int64_t>::max() / 4;
  std::vector<int64_t> cap(size_t(N) * N, 0);
  auto at = [&](unsigned u, unsigned v) -> int64_t& { return cap[size_t(u) * N + v]; };
  int64_t supply0 = 0, total = 0;
  for (unsigned i = 1; i < n; ++i) supply0 += c[i];
  for (unsigned i = 0; i < n; ++i) {
    const int64_t sup = i == 0 ? supply0 : -int64_t(c[i]);
    if (sup > 0) {
      at(s, i) = sup;
      total += sup;
    } else if (sup < 0) {
      at(i, t) = -sup;
    }
    for (unsigned j = 0; j < n; ++j)
      if (i != j && d(i, j) != time_bound::infinity) at(i, j) = big;
  }
  int64_t flow = 0;
  std::vector<int> pred(N);
  std::vector<unsigned> queue(N);
  while (flow < total) {
    std::fill(pred.begin(), pred.end(), -1);
    pred[s] = int(s);
    size_t head = 0, tail = 0;
    queue[tail++] = s;
    while (head < tail && pred[t] < 0) {
      const unsigned u = queue[head++];
      for (unsigned v = 0; v < N; ++v)
        if (pred[v] < 0 && at(u, v) > 0) {
          pred[v] = int(u);
          queue[tail++] = v;
        }
    }
    if (pred[t] < 0) break;
    int64_t amount = big;
    for (unsigned v = t; v != s; v = unsigned(pred[v])) amount = std::min(amount, at(pred[v], v));
    for (unsigned v = t; v != s; v = unsigned(pred[v])) {
      at(pred[v], v) -= amount;
      at(v, pred[v]) += amount;
    }
    flow += amount;
  }
  return flow < total;
}

bool zone_bounded(const DBM& d) {
  for (unsigned i = 1; i < d.dimension(); ++i)
    if (d(i, 0) == time_bound::infinity || d(0, i) == time_bound::infinity) return false;
  return true;
}

// The zone cut by -B <= x_i <= B, with B beyond every path of finite
// entries (n times the largest constant, plus one): the box then meets
// every face of the zone, so an optimal point survives.
DBM boxed(const DBM& d) {
  const unsigned n = d.dimension();
  int64_t largest = 0;
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) {
      const time_bound b = d(i, j);
      if (b.is_finite())
        largest = std::max<int64_t>(largest, b.value() < 0 ? -int64_t(b.value()) : b.value());
    }
  const int64_t B = int64_t(n) * largest + 1;
  if (B >= int64_t(time_bound::infinity.value()))
    fatal_at_site("overflow in converting int to DBM coefficient: " + std::to_string(B));
  DBM r(d);
  const time_bound box(int(B), true);
  for (unsigned i = 1; i < n; ++i) {
    r.constrain(i, 0, box);
    r.constrain(0, i, box);
  }
  return r;
}

}  // namespace

Avalue DBM::minimize(const LinearExpression& e) const {
  std::vector<Avalue> out(dim_);
  return minimize_at(e, out);
}

Avalue DBM::minimize_at(const LinearExpression& e, std::vector<Avalue>& out) const {
  std::vector<int> c(dim_);
  e.get_coefficients(dim_, c.data());
  return min_cost_flow(c.data(), out) + e.constant();
}

Avalue DBM::maximize(const LinearExpression& e) const {
  std::vector<Avalue> out(dim_);
  return maximize_at(e, out);
}

Avalue DBM::maximize_at(const LinearExpression& e, std::vector<Avalue>& out) const {
  return Avalue(0) - minimize_at(LinearExpression(0) - e, out);
}

Avalue DBM::minimize_coefficients(const int* c) const {
  std::vector<Avalue> out(dim_);
  return min_cost_flow(c, out);
}

Avalue DBM::min_cost_flow(const int* c, std::vector<Avalue>& out) const {
  const unsigned n = dim_;
  out.assign(n, Avalue(0));
  if (empty_) return Avalue::infinity;
  bool all_zero = true;
  for (unsigned i = 1; i < n; ++i)
    if (c[i] != 0) all_zero = false;
  // A constant: its value at the zone's lowest corner, without the flows.
  if (all_zero) {
    for (unsigned i = 1; i < n; ++i) out[i] = -Avalue((*this)(0, i));
    return Avalue(0);
  }
  if (unbounded_below(*this, c)) {
    for (unsigned i = 1; i < n; ++i) out[i] = -Avalue((*this)(0, i));
    return Avalue::minus_infinity;
  }
  if (zone_bounded(*this)) return flow_minimum(c, out);
  return boxed(*this).flow_minimum(c, out);
}

namespace {

// A number of the form value + eps * delta, delta a positive infinitesimal
// standing for the slack of strict bounds, or plus infinity. Every quantity
// of the flow is an integer combination of bounds, so values and delta
// counts are exact 64-bit integers. Unlike Avalue, whose epsilon part
// saturates at one step, the count is kept exactly: 2+ plus 1- is 3, but
// 2++ plus 1- is 3+.
struct Lex {
  int64_t v = 0, e = 0;
  bool inf = false;

  static Lex infinity() { return Lex{0, 0, true}; }
  static Lex of(time_bound b) {  // a finite bound: its value, -delta when strict
    return Lex{b.value(), b.is_strict() ? -1 : 0, false};
  }
  Lex operator+(const Lex& o) const {
    return inf || o.inf ? infinity() : Lex{v + o.v, e + o.e, false};
  }
  Lex operator-(const Lex& o) const {
    assert(!o.inf);
    return inf ? infinity() : Lex{v - o.v, e - o.e, false};
  }
  Lex operator-() const { return Lex{-v, -e, false}; }
  bool operator<(const Lex& o) const {
    if (inf || o.inf) return !inf && o.inf;
    return v < o.v || (v == o.v && e < o.e);
  }
  bool operator==(const Lex& o) const { return inf == o.inf && (inf || (v == o.v && e == o.e)); }
};

int sign(int64_t x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

int checked_int(int64_t x) {
  if (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max())
    fatal_at_site("overflow in minimum cost over a zone: " + std::to_string(x));
  return int(x);
}

// A flow amount: a non-negative integer, or no capacity limit.
struct Amount {
  int64_t v = 0;
  bool inf = true;
};

}  // namespace

// Successive shortest paths on the dual; needs a closed, non-empty DBM on
// which every stage reaches every node (a bounded zone: every entry finite).
Avalue DBM::flow_minimum(const int* c, std::vector<Avalue>& out) const {
  const unsigned n = dim_;
  out.assign(n, Avalue(0));

  bool all_zero = true;
  for (unsigned i = 0; i < n; ++i)
    if (c[i] != 0) all_zero = false;
  if (all_zero) {
    for (unsigned i = 0; i < n; ++i) out[i] = -Avalue((*this)(0, i));
    return Avalue(0);
  }

  const size_t nn = size_t(n) * n;
  auto at = [n](unsigned i, unsigned j) { return size_t(i) * n + j; };
  std::vector<Lex> e(nn), cost(nn);
  std::vector<Amount> cap(nn);
  std::vector<char> usable(nn, 1);
  std::vector<int64_t> supply(n);
  std::vector<Lex> pot(n), dist(n);
  std::vector<int> pred(n);

  for (size_t t = 0; t < nn; ++t) {
    assert(m_[t].is_finite());
    e[t] = cost[t] = Lex::of(m_[t]);
  }
  supply[0] = 0;
  for (unsigned i = 1; i < n; ++i) {
    supply[i] = -int64_t(c[i]);
    supply[0] -= supply[i];
  }
  // Potentials start at the zone's lowest corner; reduced costs are then
  // non-negative on a closed matrix.
  for (unsigned s = 0; s < n; ++s) pot[s] = -cost[at(0, s)];
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) cost[at(i, j)] = (cost[at(i, j)] - pot[i]) + pot[j];

  const Lex zero;
  unsigned k = 0, idle = 0;
  // Visits to a node in supply since flow last moved. On some zones every
  // shortest path from such a node runs through an arc closed to flow, and
  // the visits would go round for ever: the primal method then answers.
  unsigned stalled = 0;
  while (idle < n) {
    ++idle;
    if (supply[k] > 0) {
      idle = 0;
      if (++stalled > 4 * n) return min_cost_by_clock_groups(c, out);
      // Shortest paths from k (Bellman-Ford over every ordered pair).
      std::fill(dist.begin(), dist.end(), Lex::infinity());
      std::fill(pred.begin(), pred.end(), -1);
      dist[k] = zero;
      for (unsigned pass = 1; pass < n; ++pass)
        for (unsigned u = 0; u < n; ++u) {
          if (dist[u].inf) continue;
          for (unsigned v = 0; v < n; ++v) {
            const Lex through = dist[u] + cost[at(u, v)];
            if (through < dist[v]) {
              dist[v] = through;
              pred[v] = int(u);
            }
          }
        }
      for (unsigned v = 0; v < n; ++v) {
        assert(!dist[v].inf);
        pot[v] = pot[v] - dist[v];
      }
      for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j) {
          const size_t ij = at(i, j);
          if (e[ij] == pot[i] - pot[j] && !cap[ij].inf) {
            cost[ij] = zero;
            cap[ij] = Amount();
          } else {
            cost[ij] = (cost[ij] - dist[j]) + dist[i];
          }
        }
      // Augmentation from k to every node still in demand.
      for (unsigned t = 0; t < n && supply[k] > 0; ++t) {
        if (supply[t] >= 0) continue;
        int64_t amount = std::min(-supply[t], supply[k]);
        for (unsigned v = t; pred[v] != -1; v = unsigned(pred[v])) {
          const size_t uv = at(unsigned(pred[v]), v);
          if (!usable[uv]) amount = 0;
          if (!cap[uv].inf) amount = std::min(amount, cap[uv].v);
        }
        if (amount <= 0) continue;
        stalled = 0;
        supply[k] -= amount;
        supply[t] += amount;
        for (unsigned v = t; pred[v] != -1; v = unsigned(pred[v])) {
          const unsigned u = unsigned(pred[v]);
          const size_t uv = at(u, v), vu = at(v, u);
          if (!cap[uv].inf) {
            cap[uv].v -= amount;
            if (cap[uv].v == 0) {
              cap[uv] = Amount();
              cost[uv] = (e[uv] + pot[v]) - pot[u];
              usable[uv] = 0;
            }
          } else if (!cap[vu].inf) {
            cap[vu].v += amount;
          } else if (zero < cost[vu]) {
            cost[vu] = zero;
            cap[vu] = Amount{amount, false};
            usable[vu] = 1;
          }
        }
      }
    }
    k = (k + 1) % n;
  }

  // The valuation is pot - pot[0]; the minimum is sum c_i x_i, its delta
  // count telling whether strict bounds keep it from being reached.
  Avalue r(0);
  int64_t slack = 0;
  for (unsigned i = 1; i < n; ++i) {
    const Lex x = pot[i] - pot[0];
    out[i] = Avalue(checked_int(x.v), sign(x.e));
    r = r + Avalue(checked_int(x.v)) * c[i];
    slack += x.e * c[i];
  }
  return Avalue(r.numerator(), sign(slack), 0, r.denominator());
}

// The points with strict bounds are those of the closure shrunk by a
// margin: every strict bound b becomes b - 1/K, the zone scaled by K keeps
// integer bounds (K*b - 1 for a strict one, K*b otherwise) and the flow
// finds an integer optimal vertex of it. The shrunk zone is not empty once
// K exceeds the dimension (a cycle through strict bounds sums to 1 at
// least and has at most n arcs) and, when some point reaches the infimum,
// its minimum is then the infimum itself (the optimal face, a DBM with
// integer bounds, shrinks as well). Otherwise the minimum tends to the
// infimum as 1/K. K doubles from 1 until the point is good enough.
Avalue DBM::min_cost_point(const int* c, std::vector<Avalue>& out) const {
  assert(!empty_);
  const unsigned n = dim_;
  std::vector<Avalue> corner;
  const Avalue infimum = min_cost_flow(c, corner);
  const bool unbounded = infimum.is_infinite();
  const bool reached = !infimum.has_epsilon();
  int64_t largest = 0;
  const size_t entries = size_t(n) * n;
  for (size_t t = 0; t < entries; ++t)
    if (m_[t].is_finite()) largest = std::max<int64_t>(largest, std::abs(int64_t(m_[t].value())));
  // The infimum without its epsilon part.
  const Avalue below(infimum.numerator(), 0, 0, infimum.denominator());
  std::vector<int> zero(n, 0);
  for (int64_t k = 1;; k *= 2) {
    if (k * (largest + 1) >= int64_t(1) << 30)
      fatal_at_site("overflow in a point of minimum cost over a zone: bounds up to " +
            std::to_string(largest) + " scaled by " + std::to_string(k));
    DBM shrunk(n);
    for (size_t t = 0; t < entries; ++t) {
      const time_bound b = m_[t];
      if (!b.is_finite()) continue;
      shrunk.m_[t] = time_bound(int(k * b.value() - (b.is_strict() ? 1 : 0)), true);
    }
    shrunk.close();
    if (shrunk.is_empty()) continue;
    std::vector<Avalue> point;
    const Avalue scaled = shrunk.min_cost_flow(unbounded ? zero.data() : c, point);
    const Avalue value = scaled / int(k);
    const bool good = unbounded || (reached ? value == infimum : value < below + Avalue(1));
    if (!good) continue;
    out.assign(n, Avalue(0));
    for (unsigned i = 1; i < n; ++i) out[i] = point[i] / int(k);
    return unbounded ? Avalue::minus_infinity : value;
  }
}

// --- minimisation by moving groups of clocks ------------------------------------------------
//
// The same linear program solved in the primal, on the zone itself. Strict
// bounds count as b - delta as in the flow (Lex), so a valuation is a
// vector of Lex numbers and the zone is closed in that arithmetic.
//
// The objective is read as sum w_i x_i over every index, the reference
// included, with w_0 = -sum c_i: it does not change when every index moves
// by the same amount, so moving a set S of indices down by t changes it by
// -t * w(S) whether or not S holds the reference. At a valuation x, the
// directions that stay in the zone are those that keep every tight
// constraint x_i - x_j = entry (i, j) satisfied; they are spanned by
// "move a set S down" where S is closed under tightness (j in S and (i, j)
// tight put i in S). Tightness is transitive on a closed zone, so the sets
// {i : (i, j) tight} are closed, and every closed set is a union of them.
// At a vertex the extreme directions are the closed sets S for which S and
// its complement are each connected by tight constraints; moving such a
// set as far as it goes reaches another vertex. The search therefore goes
// from vertex to vertex, each move lowering the objective, and stops at a
// vertex where no such set has a positive key: finitely many vertices, so
// it ends, and where it ends no direction descends, so the minimum is
// reached.

namespace {

// Lex entry (i, j) of the zone, infinity where the bound is.
struct LexZone {
  unsigned n;
  std::vector<Lex> m;
  Lex& at(unsigned i, unsigned j) { return m[size_t(i) * n + j]; }
  const Lex& at(unsigned i, unsigned j) const { return m[size_t(i) * n + j]; }

  // One pivot step through k.
  void close_through(unsigned k) {
    for (unsigned i = 0; i < n; ++i) {
      if (at(i, k).inf) continue;
      for (unsigned j = 0; j < n; ++j) {
        const Lex through = at(i, k) + at(k, j);
        if (through < at(i, j)) at(i, j) = through;
      }
    }
  }
  // Two strict bounds add up to b1 + b2 - 2 delta, where the DBM keeps
  // b1 + b2 - delta: the paths that only tighten delta counts are taken
  // in. A path shorter in value is not (the DBM is expected closed).
  void close_delta_counts() {
    for (unsigned k = 0; k < n; ++k)
      for (unsigned i = 0; i < n; ++i) {
        if (at(i, k).inf) continue;
        for (unsigned j = 0; j < n; ++j) {
          const Lex through = at(i, k) + at(k, j);
          if (!at(i, j).inf && through.v == at(i, j).v && through < at(i, j)) at(i, j) = through;
        }
      }
  }
  bool finite_between(unsigned i, unsigned j) const { return !at(i, j).inf || !at(j, i).inf; }
};

// Indices connected to `from` by finite entries in either direction, in
// breadth-first order.
std::vector<unsigned> reach_by_finite_entries(const LexZone& z, unsigned from,
                                              std::vector<char>& seen) {
  std::vector<unsigned> order{from};
  seen[from] = 1;
  for (size_t head = 0; head < order.size(); ++head)
    for (unsigned j = 0; j < z.n; ++j)
      if (!seen[j] && z.finite_between(order[head], j)) {
        seen[j] = 1;
        order.push_back(j);
      }
  return order;
}

// Whether the indices of `set` are connected through tight constraints
// between members.
bool tightly_connected(const std::vector<unsigned>& set, const std::vector<char>& tight,
                       unsigned n) {
  if (set.empty()) return true;
  std::vector<char> in(n, 0), seen(n, 0);
  for (unsigned i : set) in[i] = 1;
  std::vector<unsigned> stack{set.front()};
  seen[set.front()] = 1;
  size_t count = 1;
  while (!stack.empty()) {
    const unsigned u = stack.back();
    stack.pop_back();
    for (unsigned v = 0; v < n; ++v)
      if (in[v] && !seen[v] && (tight[size_t(u) * n + v] || tight[size_t(v) * n + u])) {
        seen[v] = 1;
        ++count;
        stack.push_back(v);
      }
  }
  return count == set.size();
}

Avalue lex_value(const Lex& x) { return Avalue(checked_int(x.v), sign(x.e)); }

}  // namespace

Avalue DBM::min_cost_by_clock_groups(const int* c, std::vector<Avalue>& out) const {
  const unsigned n = dim_;
  out.assign(n, Avalue(0));
  if (empty_) return Avalue::infinity;

  // A clock without upper bound drags up every clock it bounds from below:
  // together they can rise for ever.
  for (unsigned i = 1; i < n; ++i) {
    if ((*this)(i, 0) != time_bound::infinity) continue;
    int64_t sum = 0;
    for (unsigned j = 1; j < n; ++j)
      if ((*this)(i, j) != time_bound::infinity) sum += c[j];
    if (sum < 0) return Avalue::minus_infinity;
  }

  LexZone z{n, std::vector<Lex>(size_t(n) * n)};
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) {
      const time_bound b = (*this)(i, j);
      z.at(i, j) = b == time_bound::infinity ? Lex::infinity() : Lex::of(b);
    }
  z.close_delta_counts();

  std::vector<int64_t> w(n, 0);
  for (unsigned i = 1; i < n; ++i) {
    w[i] = c[i];
    w[0] -= c[i];
  }

  // Clocks without any finite entry towards the reference's component
  // form components that may shift as a whole: the objective is unbounded
  // unless it ignores the shift, and then one clock of each is pinned at 0.
  std::vector<char> seen(n, 0);
  std::vector<unsigned> order = reach_by_finite_entries(z, 0, seen);
  for (unsigned r = 1; r < n; ++r) {
    if (seen[r]) continue;
    int64_t sum = 0;
    for (unsigned i : reach_by_finite_entries(z, r, seen)) sum += w[i];
    if (sum != 0) return Avalue::minus_infinity;
    z.at(r, 0) = z.at(0, r) = Lex();
    z.close_through(r);
    z.close_through(0);
  }
  if (order.size() < n) {
    std::fill(seen.begin(), seen.end(), 0);
    order = reach_by_finite_entries(z, 0, seen);
  }

  // The starting vertex: each clock in turn, in breadth-first order from
  // the reference, at the bound the clocks already placed leave it, low
  // for a positive coefficient and high otherwise.
  std::vector<Lex> x(n);
  std::vector<char> placed(n, 0);
  placed[0] = 1;
  for (size_t k = 1; k < order.size(); ++k) {
    const unsigned i = order[k];
    bool has_lo = false, has_hi = false;
    Lex lo, hi;
    for (unsigned j = 0; j < n; ++j) {
      if (!placed[j]) continue;
      if (!z.at(j, i).inf) {
        const Lex l = x[j] - z.at(j, i);
        if (!has_lo || lo < l) lo = l;
        has_lo = true;
      }
      if (!z.at(i, j).inf) {
        const Lex h = x[j] + z.at(i, j);
        if (!has_hi || h < hi) hi = h;
        has_hi = true;
      }
    }
    assert(has_lo || has_hi);
    x[i] = (c[i] > 0 && has_lo) || !has_hi ? lo : hi;
    placed[i] = 1;
  }

  std::vector<char> tight(size_t(n) * n, 0);
  for (;;) {
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = 0; j < n; ++j)
        tight[size_t(i) * n + j] = i != j && !z.at(i, j).inf && x[i] - x[j] == z.at(i, j);
    // The closed set generated by each index.
    std::vector<std::vector<char>> below(n, std::vector<char>(n, 0));
    for (unsigned j = 0; j < n; ++j)
      for (unsigned i = 0; i < n; ++i) below[j][i] = i == j || tight[size_t(i) * n + j];

    auto node_of = [&](const std::vector<char>& in) {
      std::vector<unsigned> group, fixed;
      int64_t key = 0;
      for (unsigned i = 0; i < n; ++i) {
        if (in[i]) {
          group.push_back(i);
          key += w[i];
        } else {
          fixed.push_back(i);
        }
      }
      return pqnode(std::move(group), key, std::move(fixed));
    };
    std::priority_queue<pqnode> queue;
    std::set<std::vector<unsigned>> known;
    auto offer = [&](const std::vector<char>& in) {
      pqnode node = node_of(in);
      if (node.fixed.empty() || !known.insert(node.group).second) return;
      queue.push(std::move(node));
    };
    for (unsigned j = 0; j < n; ++j) offer(below[j]);

    bool moving = false;
    pqnode chosen({}, 0, {});
    while (!queue.empty()) {
      pqnode node = queue.top();
      queue.pop();
      if (node.key > 0 && tightly_connected(node.group, tight, n) &&
          tightly_connected(node.fixed, tight, n)) {
        chosen = std::move(node);
        moving = true;
        break;
      }
      std::vector<char> in(n, 0);
      for (unsigned i : node.group) in[i] = 1;
      for (unsigned j : node.fixed) {
        std::vector<char> grown(in);
        for (unsigned i = 0; i < n; ++i) grown[i] |= below[j][i];
        offer(grown);
      }
    }
    if (!moving) break;

    // The room left by the constraints x_i - x_j, i fixed and j moved.
    bool bounded = false;
    Lex gap;
    unsigned gi = 0, gj = 0;
    for (unsigned i : chosen.fixed)
      for (unsigned j : chosen.group) {
        if (z.at(i, j).inf) continue;
        const Lex room = z.at(i, j) - (x[i] - x[j]);
        if (!bounded || room < gap) {
          gap = room;
          gi = i;
          gj = j;
        }
        bounded = true;
      }
    if (!bounded) {
      for (unsigned i = 1; i < n; ++i) out[i] = lex_value(x[i]);
      return Avalue::minus_infinity;
    }
    if (!(Lex() < gap)) {
      std::cout << "Error: zero gap: " << gi << " " << gj << "\n"
                << lex_value(x[gi]).to_string() << " " << lex_value(x[gj]).to_string()
                << std::endl;
      std::exit(1);
    }
    for (unsigned j : chosen.group) x[j] = x[j] - gap;
    const Lex base = x[0];
    for (Lex& xi : x) xi = xi - base;
  }

  int64_t value = 0, slack = 0;
  for (unsigned i = 1; i < n; ++i) {
    out[i] = lex_value(x[i]);
    value += x[i].v * c[i];
    slack += x[i].e * c[i];
  }
  return Avalue(checked_int(value), sign(slack));
}

}  // namespace tivak
