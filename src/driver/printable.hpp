#pragma once
// Printable: root of nearly every class; gives each object its text.
// LObject: a Printable with a 32-bit id and a name (models, parameters,
// transitions, variables, types, functions). Its text is the name.

#include <cstdint>
#include <ostream>
#include <string>

namespace tivak {

class Printable {
 public:
  virtual std::string to_string() const = 0;
  virtual ~Printable() = default;
  Printable() = default;
  Printable(const Printable&) = default;
  Printable& operator=(const Printable&) { return *this; }
};

std::ostream& operator<<(std::ostream& os, const Printable& p);

class LObject : public Printable {
 public:
  LObject(uint32_t id, const std::string& name) : id_(id), name_(name) {}
  LObject(const LObject&) = default;
  std::string to_string() const override { return name_; }
  uint32_t id() const { return id_; }
  const std::string& name() const { return name_; }

 protected:
  uint32_t id_;
  std::string name_;
};

}  // namespace tivak
