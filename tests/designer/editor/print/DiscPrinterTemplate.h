#pragma once

#include <gtest/gtest.h>

#include <string>

#include "designer/document/TemplateFile.h"

namespace brisquel::designer::testing {

// A disc printer's page of 2 x 2 inches with a disc of `diameter` inches (hole 0.5) in its
// middle.
inline CTemplateFile DiscPrinter(const std::string& diameter) {
    CTemplateFile t;
    EXPECT_TRUE(t.Parse("PRINTER\nDisc printer\n\n2\n2\n0\n0\nDISC\n1\nDisc\n1\n1\n" + diameter +
                        "\n0.5\nENDOBJECT\nEND\n"));
    return t;
}

}  // namespace brisquel::designer::testing
