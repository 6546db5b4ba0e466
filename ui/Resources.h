#pragma once

namespace orv {

// Registers the program's compiled-in resources (templates, strings, images). The library
// is static, so its resources are registered on first use rather than at load time.
void EnsureResources();

}  // namespace orv
