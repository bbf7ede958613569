#pragma once
// The reference on the local account service that `make run`'s launcher gives the program
// (scripts/start-local): a descriptor of the service's programs file, locked shared, which
// the program inherits and holds while it runs. The service is stopped once no process holds
// such a reference any more. A later copy passes its reference on to the running copy with
// its start, so the service outlives the copy that handed over while the running copy runs.

#include <optional>
#include <vector>

#include "common/unique_fd.h"

namespace snapveil::app {

inline constexpr const char* kServiceReferenceVariable = "SNAPVEIL_SERVICE_REFERENCE_FD";
inline constexpr size_t kMaxKeptReferences = 16;

/**
 * The descriptor that SNAPVEIL_SERVICE_REFERENCE_FD names, made close-on-exec so that no
 * program started from here holds it after this one ends; none when the variable is absent
 * or names no open regular file.
 */
std::optional<int> inherited_service_reference();

/** References handed over by later copies, held until the process ends: one per file, at most 16 files. */
class KeptReferences {
 public:
  void keep(UniqueFd reference);

 private:
  std::vector<UniqueFd> kept_;
};

}  // namespace snapveil::app
