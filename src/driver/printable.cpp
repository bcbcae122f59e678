/*
 * Streams a printable object through its virtual to_string, whatever its class.
 */
#include "driver/printable.hpp"

namespace tivak {

std::ostream& operator<<(std::ostream& os, const Printable& p) { return os << p.to_string(); }

}  // namespace tivak
