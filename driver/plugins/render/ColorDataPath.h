#pragma once

#include <string>

namespace brisquel::driver {

// The colour-data file a job prints with: the one for the user's country in the driver's
// folder; a build tree or an installation without the driver folder keeps the files in the
// data folder itself.
std::string JobColorDataPath();

}  // namespace brisquel::driver
