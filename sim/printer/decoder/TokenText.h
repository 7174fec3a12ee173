#pragma once

#include <string>

#include "sim/printer/decoder/StreamTokenizer.h"

namespace brisquel::sim::printer {

// One line describing a token with its decoded fields, e.g. "line-feed feed=35000".
std::string DescribeToken(const StreamToken& token);

}  // namespace brisquel::sim::printer
