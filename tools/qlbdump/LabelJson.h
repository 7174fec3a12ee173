#pragma once

#include <string>

#include "designer/document/LabelFile.h"

namespace brisquel::tools {

// The whole label as JSON: document fields, papers, objects with every stored field, and the
// data fields. Keys are stable so that tests and scripts can rely on them.
std::string LabelToJson(const designer::LabelContent& content);

}  // namespace brisquel::tools
