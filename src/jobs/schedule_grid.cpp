#include "jobs/schedule_grid.hpp"

#include <algorithm>
#include <cassert>
#include <memory>
#include <numeric>
#include <vector>

#include "driver/interrupt.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "numeric/linear_expression.hpp"
#include "states/vscpar.hpp"

namespace tivak {

namespace {

using Wide = __int128;

constexpr Wide wide_infinity = Wide(1) << 125;
// Every bound of a system stays below this in absolute value times the
// number of dates, so that sums of two closed entries and of the recorded
// offsets stay far from the infinity.
constexpr Wide wide_limit = Wide(1) << 118;

// An exact rational bound num / den, den > 0.
struct Rational {
  int64_t num = 0;
  int64_t den = 1;
};

bool negative(const Rational& r) { return r.num < 0; }

// One constraint of a firing's date d_i with an earlier date d_other:
// d_i - d_other <= c (later), or d_other - d_i <= c (not later); < when
// strict.
struct Edge {
  uint32_t other;
  bool later;
  bool strict;
  Rational c;
};

// What the replay fixes of the dates: the constraints of each firing and,
// after each, the dates that the later firings still read.
struct DateSystem {
  uint32_t n = 0;
  std::vector<Edge> edges;
  std::vector<uint32_t> edge_start;  // firing i's edges: [edge_start[i], edge_start[i + 1])
  std::vector<uint32_t> active;      // the dates read after firing i, ascending, i last
  std::vector<uint32_t> active_start;
  mpz_class denominators{1};  // the lcm of every bound's denominator
};

// The interval of an enabled transition as its class reads it.
struct EnabledBounds {
  uint32_t enabled_at;  // the date that enabled it
  uint32_t last_priority;  // the last date of a firing it had priority over, or none
  Rational lower;
  bool lower_strict;
  bool bounded;
  Rational upper;
  bool upper_strict;
};

constexpr uint32_t none = UINT32_MAX;

// The value of a bound expression in class c when it is a constant.
bool constant_bound(const SExpression& e, const VSCPar& c, Rational& out) {
  const std::unique_ptr<LinearExpression> l(e.linear_expression(c.bytes(), c.constant_memory()));
  if (!l->terms().empty()) return false;
  const Avalue v = l->constant();
  if (v.is_infinite() || v.has_epsilon()) return false;
  out.num = v.numerator();
  out.den = int64_t(v.denominator()) * l->denominator();
  if (out.den < 0) {
    out.num = -out.num;
    out.den = -out.den;
  }
  return out.den != 0;
}

// The bounds of t, newly enabled at `date` in class c.
bool fresh_bounds(const Transition& t, const VSCPar& c, uint32_t date, EnabledBounds& b) {
  const TimeInterval& interval = t.interval();
  b.enabled_at = date;
  b.last_priority = none;
  if (!constant_bound(interval.lower(), c, b.lower)) return false;
  b.lower_strict = interval.left_open();
  if (negative(b.lower)) {
    b.lower = Rational{0, 1};
    b.lower_strict = false;
  }
  b.bounded = !interval.upper_infinite() && !c.interval_empty(t, c.bytes());
  b.upper_strict = interval.right_open();
  if (b.bounded && !constant_bound(interval.upper(), c, b.upper)) return false;
  return true;
}

void add_denominator(DateSystem& s, int64_t den) {
  if (den == 1) return;
  const mpz_class d(static_cast<long>(den));
  mpz_lcm(s.denominators.get_mpz_t(), s.denominators.get_mpz_t(), d.get_mpz_t());
}

void add_edge(DateSystem& s, uint32_t other, bool later, bool strict, Rational c) {
  add_denominator(s, c.den);
  s.edges.push_back(Edge{other, later, strict, c});
}

// Reads the constraints of the replay off its chain of classes.
GridOutcome read_system(const std::vector<const VSCPar*>& chain, const FiringSequence* sequence,
                        DateSystem& s) {
  const uint32_t n = uint32_t(chain.size() - 1);
  s.n = n;
  s.edge_start.assign(n + 2, 0);
  s.active_start.assign(n + 2, 0);
  std::vector<EnabledBounds> current, next;
  std::vector<int32_t> to_parent;
  const VSCPar& first = *chain[0];
  for (uint32_t k = 0; k < first.enabled_count(); ++k) {
    const Transition& t = *first.enabled_transition(k);
    if (!t.speed().equals_constant(1)) return GridOutcome::not_applicable;
    EnabledBounds b;
    if (!fresh_bounds(t, first, 0, b)) return GridOutcome::not_applicable;
    current.push_back(b);
  }
  s.active.push_back(0);
  s.active_start[1] = 1;
  std::vector<uint32_t> read;
  for (uint32_t i = 1; i <= n; ++i) {
    if (interrupted.load(std::memory_order_relaxed)) return GridOutcome::interrupted;
    s.edge_start[i] = uint32_t(s.edges.size());
    const VSCPar& parent = *chain[i - 1];
    const VSCPar& child = *chain[i];
    const uint32_t m = parent.enabled_count();
    uint32_t g = 0;
    while (g < m && parent.enabled_transition(g) != child.transition()) ++g;
    assert(g < m);
    const Transition& fired = *parent.enabled_transition(g);
    const EnabledBounds& f = current[g];
    // No earlier than the previous firing.
    add_edge(s, i - 1, false, false, Rational{0, 1});
    // Within the fired transition's interval.
    add_edge(s, f.enabled_at, false, f.lower_strict, Rational{-f.lower.num, f.lower.den});
    if (f.bounded) add_edge(s, f.enabled_at, true, f.upper_strict, f.upper);
    // Strictly after the firings it had priority over.
    if (f.last_priority != none) add_edge(s, f.last_priority, false, true, Rational{0, 1});
    // A date written in the sequence.
    if (sequence != nullptr && !(*sequence)[i - 1].date.is_null()) {
      const Firing& written = (*sequence)[i - 1];
      if (written.date.has_unbound_parameter()) return GridOutcome::not_applicable;
      int64_t num = 0, den = 1;
      if (!quotient_date(written, parent, num, den)) {
        num = parent.evaluate(written.date).to_integer();
        den = 1;
      }
      add_edge(s, i - 1, true, false, Rational{num, den});
      add_edge(s, i - 1, false, false, Rational{-num, den});
    }
    // The deadlines of the others, and the priorities they have over it.
    uint8_t* memory = parent.bytes();
    uint8_t* constants = parent.constant_memory();
    std::vector<bool> over(m, false);
    for (uint32_t k = 0; k < m; ++k) {
      if (k == g) continue;
      const Transition& t = *parent.enabled_transition(k);
      over[k] = t.has_priority_over(fired, memory, constants);
      if (current[k].bounded)
        add_edge(s, current[k].enabled_at, true, current[k].upper_strict || over[k],
                 current[k].upper);
    }
    // The child's enabled transitions: persistent ones keep their bounds.
    const uint32_t c = child.enabled_count();
    to_parent.assign(c, 0);
    child.map_enabled_to_parent(parent, g, to_parent.data(), 0);
    next.clear();
    read.clear();
    for (uint32_t j = 0; j < c; ++j) {
      const uint32_t r = uint32_t(to_parent[j]);
      EnabledBounds b;
      if (r < m) {
        b = current[r];
        if (over[r]) b.last_priority = i;
      } else {
        const Transition& t = *child.enabled_transition(j);
        if (!t.speed().equals_constant(1)) return GridOutcome::not_applicable;
        if (!fresh_bounds(t, child, i, b)) return GridOutcome::not_applicable;
      }
      if (b.enabled_at != i) read.push_back(b.enabled_at);
      if (b.last_priority != none && b.last_priority != i) read.push_back(b.last_priority);
      next.push_back(b);
    }
    std::sort(read.begin(), read.end());
    read.erase(std::unique(read.begin(), read.end()), read.end());
    s.active.insert(s.active.end(), read.begin(), read.end());
    s.active.push_back(i);
    s.active_start[i + 1] = uint32_t(s.active.size());
    current.swap(next);
  }
  s.edge_start[n + 1] = uint32_t(s.edges.size());
  return GridOutcome::scheduled;
}

Wide floor_div(Wide a, Wide b) {
  Wide q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

Wide ceil_div(Wide a, Wide b) { return -floor_div(-a, b); }

// Bounds are encoded as in DBMs: (v, <) as 2v, (v, <=) as 2v + 1, so that
// the tighter of two bounds is the smaller code. A lane is one scaling of
// the system: on the grid (scale N, strict bounds made integer, every
// bound non-strict) or exact (a scale that every bound's denominator
// divides, strictness kept).
struct Lane {
  Wide scale;
  bool integral;
};

Wide code(Wide v, bool strict) { return 2 * v + (strict ? 0 : 1); }
Wide value_of(Wide c) { return floor_div(c, 2); }
bool strict_code(Wide c) { return (c & 1) == 0; }
const Wide zero_code = code(0, false);

// The sum of two bounds: strict when either is.
Wide add(Wide a, Wide b) {
  if (a == wide_infinity || b == wide_infinity) return wide_infinity;
  return a + b - ((a | b) & 1);
}

// The code of an edge's bound in a lane.
Wide scaled(const Edge& e, const Lane& lane) {
  const Wide a = Wide(e.c.num) * lane.scale;
  const Wide q = floor_div(a, e.c.den);
  if (!lane.integral) {
    assert(q * e.c.den == a);
    return code(q, e.strict);
  }
  // Strict: the largest integer below a / den.
  return code(e.strict && q * e.c.den == a ? q - 1 : q, false);
}

// The two entries of the closed matrix after each firing i between the
// previous date p = d_{i-1} and each date v read after it (the entry of v
// = i included): bounds of d_p - d_v and of d_v - d_p. Aligned with
// DateSystem::active.
struct Recorded {
  std::vector<Wide> to;    // d_p - d_v
  std::vector<Wide> from;  // d_v - d_p
};

// One pass of closure in a lane: true when the system has a solution
// there, with the entries recorded.
bool forward(const DateSystem& s, const Lane& lane, Recorded& rec, bool& stopped) {
  const uint32_t n = s.n;
  rec.to.assign(s.active.size(), wide_infinity);
  rec.from.assign(s.active.size(), wide_infinity);
  std::vector<uint32_t> vars{0};
  std::vector<Wide> m{zero_code}, next;
  std::vector<int32_t> pos(n + 1, -1);
  pos[0] = 0;
  std::vector<Wide> r, c, row, col;
  for (uint32_t i = 1; i <= n; ++i) {
    if (interrupted.load(std::memory_order_relaxed)) {
      stopped = true;
      return false;
    }
    const size_t k = vars.size();
    // The new date's edges, then its closed row and column.
    r.assign(k, wide_infinity);
    c.assign(k, wide_infinity);
    for (uint32_t e = s.edge_start[i]; e < s.edge_start[i + 1]; ++e) {
      const Edge& edge = s.edges[e];
      const int32_t u = pos[edge.other];
      assert(u >= 0);
      const Wide w = scaled(edge, lane);
      Wide& slot = edge.later ? r[size_t(u)] : c[size_t(u)];
      slot = std::min(slot, w);
    }
    row.assign(k, wide_infinity);  // d_i - d_v
    col.assign(k, wide_infinity);  // d_v - d_i
    for (size_t u = 0; u < k; ++u) {
      const Wide* mu = &m[u * k];
      if (r[u] != wide_infinity) {
        for (size_t v = 0; v < k; ++v) row[v] = std::min(row[v], add(r[u], mu[v]));
      }
      if (c[u] != wide_infinity) {
        for (size_t v = 0; v < k; ++v) col[v] = std::min(col[v], add(m[v * k + u], c[u]));
      }
    }
    // A negative cycle goes through the new date.
    for (size_t v = 0; v < k; ++v)
      if (add(row[v], col[v]) < zero_code) return false;
    // The closed matrix over the dates read after this firing.
    const uint32_t a0 = s.active_start[i], a1 = s.active_start[i + 1];
    const size_t k2 = a1 - a0;
    auto entry = [&](size_t a, size_t b) -> Wide {
      // a, b: positions in the old matrix, k standing for d_i.
      if (a == k) return b == k ? zero_code : row[b];
      if (b == k) return col[a];
      return std::min(m[a * k + b], add(col[a], row[b]));
    };
    auto old_position = [&](uint32_t date) -> size_t {
      return date == i ? k : size_t(pos[date]);
    };
    const size_t p = size_t(pos[i - 1]);
    next.resize(k2 * k2);
    for (size_t a = 0; a < k2; ++a) {
      const size_t ia = old_position(s.active[a0 + a]);
      rec.to[a0 + a] = entry(p, ia);
      rec.from[a0 + a] = entry(ia, p);
      for (size_t b = 0; b < k2; ++b) next[a * k2 + b] = entry(ia, old_position(s.active[a0 + b]));
    }
    for (uint32_t v : vars) pos[v] = -1;
    vars.assign(s.active.begin() + a0, s.active.begin() + a1);
    for (size_t a = 0; a < k2; ++a) pos[vars[a]] = int32_t(a);
    m.swap(next);
  }
  return true;
}

// The divisors of N in ascending order, from its factors below 2^20 (a
// larger cofactor counts as prime: a divisor missed only makes a date less
// simple).
std::vector<int64_t> divisors(int64_t grid) {
  std::vector<std::pair<int64_t, int>> factors;
  int64_t rest = grid;
  for (int64_t q = 2; q < (int64_t(1) << 20) && q * q <= rest; ++q) {
    if (rest % q != 0) continue;
    int e = 0;
    while (rest % q == 0) {
      rest /= q;
      ++e;
    }
    factors.emplace_back(q, e);
  }
  if (rest > 1) factors.emplace_back(rest, 1);
  std::vector<int64_t> out{1};
  for (const auto& [q, e] : factors) {
    const size_t before = out.size();
    int64_t power = 1;
    for (int k = 0; k < e; ++k) {
      power *= q;
      for (size_t j = 0; j < before; ++j) out.push_back(out[j] * power);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The point of [lo, hi] (multiples of 1 / N, hi infinite when unbounded)
// with the least denominator, the earliest of those.
Wide simplest_point(Wide lo, Wide hi, int64_t grid, const std::vector<int64_t>& dens) {
  for (int64_t q : dens) {
    const Wide step = grid / q;
    const Wide point = ceil_div(lo, step) * step;
    if (hi == wide_infinity || point <= hi) return point;
  }
  return lo;
}

// What the firings read so far (the later ones) leave to each earlier
// date v, in one lane: bounds of d_n - d_v and d_v - d_n, every later
// date being tied to the current one by the delays chosen.
struct LaterBounds {
  std::vector<Wide> ahead;   // d_n - d_v
  std::vector<Wide> behind;  // d_v - d_n
  Wide offset = 0;           // d_n - d_i, exactly

  explicit LaterBounds(uint32_t n) : ahead(n + 1, wide_infinity), behind(n + 1, wide_infinity) {}

  // The bounds of d_{i-1} - d_i (below) and d_i - d_{i-1} (above) that the
  // system allows given the later delays.
  void range(const DateSystem& s, const Recorded& rec, uint32_t i, Wide& below,
             Wide& above) const {
    below = above = wide_infinity;
    const Wide back = code(-offset, false), forth = code(offset, false);
    for (uint32_t a = s.active_start[i]; a < s.active_start[i + 1]; ++a) {
      const uint32_t v = s.active[a];
      if (v == i) {
        below = std::min(below, rec.to[a]);
        above = std::min(above, rec.from[a]);
        continue;
      }
      below = std::min(below, add(rec.to[a], add(behind[v], forth)));
      above = std::min(above, add(add(ahead[v], back), rec.from[a]));
    }
  }

  // Firing i read, its delay fixed (in this lane's scale).
  void fix(const DateSystem& s, const Lane& lane, uint32_t i, Wide delay) {
    const Wide back = code(-offset, false), forth = code(offset, false);
    for (uint32_t e = s.edge_start[i]; e < s.edge_start[i + 1]; ++e) {
      const Edge& edge = s.edges[e];
      const Wide w = scaled(edge, lane);
      if (edge.later) ahead[edge.other] = std::min(ahead[edge.other], add(w, forth));
      else behind[edge.other] = std::min(behind[edge.other], add(w, back));
    }
    offset += delay;
  }
};

// The delays read from the last firing back (see the header), into
// delays[1..n] on the grid: the range's lower end when the exact system
// reaches it there (the earliest date), else the simplest point.
bool backward(const DateSystem& s, const Lane& grid_lane, const Recorded& grid_rec,
              const Lane& exact_lane, const Recorded& exact_rec, std::vector<Wide>& delays) {
  const uint32_t n = s.n;
  const int64_t grid = int64_t(grid_lane.scale);
  const Wide ratio = exact_lane.scale / grid_lane.scale;
  const std::vector<int64_t> dens = divisors(grid);
  LaterBounds on_grid(n), exact(n);
  delays.assign(n + 1, 0);
  for (uint32_t i = n; i >= 1; --i) {
    if (interrupted.load(std::memory_order_relaxed)) return false;
    Wide below = 0, above = 0;
    on_grid.range(s, grid_rec, i, below, above);
    if (below == wide_infinity) return false;
    const Wide lo = -value_of(below);
    const Wide hi = above == wide_infinity ? wide_infinity : value_of(above);
    if (lo > hi) return false;
    Wide exact_below = 0, exact_above = 0;
    exact.range(s, exact_rec, i, exact_below, exact_above);
    const bool earliest = exact_below != wide_infinity && !strict_code(exact_below) &&
                          -value_of(exact_below) == lo * ratio;
    const Wide delay = earliest ? lo : simplest_point(lo, hi, grid, dens);
    delays[i] = delay;
    on_grid.fix(s, grid_lane, i, delay);
    exact.fix(s, exact_lane, i, delay * ratio);
  }
  return true;
}

// The largest absolute bound of the system in a lane, times its dates,
// stays within wide_limit.
bool lane_fits(const DateSystem& s, const Lane& lane) {
  const Wide dates = Wide(s.n) + 2;
  for (const Edge& e : s.edges) {
    const Wide a = Wide(e.c.num) * lane.scale;
    const Wide w = a < 0 ? -a : a;
    if (w / e.c.den > wide_limit / dates) return false;
  }
  return true;
}

mpz_class to_mpz(Wide v) {
  const bool neg = v < 0;
  const unsigned __int128 u = neg ? (unsigned __int128)(-v) : (unsigned __int128)v;
  const mpz_class high(static_cast<unsigned long>(uint64_t(u >> 64)));
  const mpz_class low(static_cast<unsigned long>(uint64_t(u)));
  const mpz_class r = (high << 64) + low;
  return neg ? mpz_class(-r) : r;
}

}  // namespace

GridOutcome grid_schedule(const VSCPar& last, const FiringSequence* sequence, Schedule& schedule,
                          mpz_class& grid) {
  std::vector<const VSCPar*> chain;
  for (const PWNode* p = &last; p != nullptr; p = p->parent())
    chain.push_back(static_cast<const VSCPar*>(p));
  std::reverse(chain.begin(), chain.end());
  assert(sequence == nullptr || sequence->size() + 1 == chain.size());
  DateSystem s;
  const GridOutcome read = read_system(chain, sequence, s);
  if (read != GridOutcome::scheduled) return read;
  Recorded grid_rec;
  bool stopped = false;
  int64_t chosen = 0;
  for (int64_t N = 1; N <= grid_tries && chosen == 0; ++N) {
    const Lane lane{N, true};
    if (lane_fits(s, lane) && forward(s, lane, grid_rec, stopped)) chosen = N;
    if (stopped) return GridOutcome::interrupted;
  }
  if (chosen == 0) {
    // The grid of step 1 / (D (n + 1)), D the lcm of the bounds'
    // denominators: scaled by D the bounds are integers, and a strict one
    // made c - 1 / (n + 1) keeps every cycle of at most n + 1 edges that
    // the strict system allows non-negative.
    const mpz_class always = s.denominators * (s.n + 1);
    if (always <= grid_tries) return GridOutcome::infeasible;
    if (always > (mpz_class(1) << 62)) return GridOutcome::too_fine;
    const Lane lane{Wide(always.get_si()), true};
    if (!lane_fits(s, lane)) return GridOutcome::too_fine;
    if (!forward(s, lane, grid_rec, stopped))
      return stopped ? GridOutcome::interrupted : GridOutcome::infeasible;
    chosen = always.get_si();
  }
  // The exact system, on a scale that both the grid and the bounds divide.
  mpz_class common;
  const mpz_class chosen_z(static_cast<long>(chosen));
  mpz_lcm(common.get_mpz_t(), s.denominators.get_mpz_t(), chosen_z.get_mpz_t());
  if (common > (mpz_class(1) << 62)) return GridOutcome::too_fine;
  const Lane exact_lane{Wide(common.get_si()), false};
  if (!lane_fits(s, exact_lane)) return GridOutcome::too_fine;
  Recorded exact_rec;
  if (!forward(s, exact_lane, exact_rec, stopped))
    return stopped ? GridOutcome::interrupted : GridOutcome::infeasible;
  std::vector<Wide> delays;
  if (!backward(s, Lane{chosen, true}, grid_rec, exact_lane, exact_rec, delays)) {
    if (interrupted.load(std::memory_order_relaxed)) return GridOutcome::interrupted;
    return GridOutcome::infeasible;
  }
  grid = chosen_z;
  schedule.clear();
  schedule.reserve(s.n);
  for (uint32_t i = 1; i <= s.n; ++i) {
    mpq_class date(to_mpz(delays[i]), grid);
    date.canonicalize();
    schedule.push_back(DatedFiring{chain[i]->transition(), std::move(date)});
  }
  return GridOutcome::scheduled;
}

}  // namespace tivak
