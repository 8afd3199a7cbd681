// Stand-in until the payload build provides the size of the embedded program.
#include "records.hpp"

namespace vl {
std::uint64_t payload_unpacked_size() { return 37913600; }
}  // namespace vl
