#pragma once
// A small model for the expression tests: state variables x and y
// (int32_t), an array a of 4 int32_t, a record r {int8_t f; int16_t g},
// a constant-memory constant k, and helpers to build nodes.

#include <memory>

#include "language/access.hpp"
#include "language/lconstraint.hpp"
#include "language/lexpression.hpp"
#include "language/type.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"
#include "model/variable.hpp"

namespace tivak::testing_support {

struct ModelFixture {
  CTS model{0, "coin"};
  const Variable* x;
  const Variable* y;
  const Variable* a;
  const Variable* r;
  const Variable* k;
  std::unique_ptr<Array> array_type;
  std::unique_ptr<Record> record_type;

  ModelFixture() {
    current_cts = &model;
    const Type* i32 = type_table.int32_type();
    array_type = std::make_unique<Array>(1000, "a_t", 4, i32);
    record_type = std::make_unique<Record>(1001, "r_t");
    record_type->add_field("f", type_table.int8_type());
    record_type->add_field("g", type_table.int16_type());
    x = declare("x", i32);
    y = declare("y", i32);
    a = declare("a", array_type.get());
    r = declare("r", record_type.get());
    model.declare("k", i32, true, true, nullptr, false, false);
    k = model.last_declared();
    model.grow_constant_image();
  }
  ~ModelFixture() { current_cts = nullptr; }

  const Variable* declare(const char* name, const Type* type) {
    model.declare(name, type, false, false, nullptr, false, true);
    return model.last_declared();
  }
};

inline lexpression::Litteral* lit(int32_t v, int line = 1) {
  return new lexpression::Litteral(RValue(v, true), line);
}
inline lexpression::LValue* lv(const Variable* v, int line = 1) {
  return new lexpression::LValue(v, line);
}
inline lexpression::RLValue* rl(const Variable* v, int line = 1) {
  return new lexpression::RLValue(lv(v, line), line);
}

// Owns a node for the length of a test.
template <class T>
std::unique_ptr<T> own(T* node) {
  return std::unique_ptr<T>(node);
}

}  // namespace tivak::testing_support
