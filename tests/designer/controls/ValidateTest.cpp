/*
 * Runs tables of texts through three validators that share one interface: a permissive base, one
 * for integers and one for real numbers. A validator returns an error message, empty when it
 * accepts, and may rewrite the text it was given.
 */
#include <gtest/gtest.h>

#include "designer/controls/CEditValidate.h"
#include "designer/controls/CIntValidate.h"
#include "designer/controls/CRealValidate.h"

namespace brisquel::designer {
namespace {

struct Case {
    const char* text;
    const char* rewritten;
    const char* error;
};

void Check(const CEditValidate& validator, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.text);
        // The text is passed by reference and may be changed, so the message and the text left
        // behind are both compared. Empty input to the number validators becomes "0", while
        // refused input must stay as typed.
        EXPECT_EQ(validator.Validate(text), QString::fromUtf8(c.error)) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.rewritten)) << c.text;
    }
}

constexpr const char* kPoints = "Error: too many decimal points";
constexpr const char* kMinus = "Error: invalid use of '-'";

TEST(Validators, RealNumbers) {
    Check(CRealValidate(), {
                               {"", "0", ""},
                               {"1.5", "1.5", ""},
                               {"-1.5", "-1.5", ""},
                               {".", ".", ""},
                               {"1.2.3", "1.2.3", kPoints},
                               {"-1.2.", "-1.2.", kPoints},  // the points are checked first
                               {"1-2", "1-2", kMinus},
                               {"--1", "--1", kMinus},
                               {"5-", "5-", kMinus},
                           });
}

TEST(Validators, Integers) {
    Check(CIntValidate(), {
                              {"", "0", ""},
                              {"-12", "-12", ""},
                              {"1-2", "1-2", kMinus},
                              {"--1", "--1", kMinus},
                              {"1.5", "1.5", ""},  // the field's characters keep the point out
                          });
}

TEST(Validators, BaseAcceptsAnything) {
    // Even an empty text stays empty here; filling in "0" belongs to the number validators.
    Check(CEditValidate(), {{"", "", ""}, {"1.2.3--", "1.2.3--", ""}, {"abc", "abc", ""}});
}

}  // namespace
}  // namespace brisquel::designer
