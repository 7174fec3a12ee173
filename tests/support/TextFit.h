#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace brisquel::test {

// The texts that do not fit where `root` and its children show them, one line each naming the
// control and the widths: a combo box narrower than any of its items needs (the style's size
// for the item's text and icon, the arrow included), a header section of a list narrower than
// its caption with the style's margins, and a label that runs into another label or into a
// group box's title. Only what is visible is measured: a hidden page is not laid out yet.
// `exempt` names the controls whose texts come from outside and have no bound (a list of the
// installed fonts): they are not measured.
std::vector<std::string> ClippedTexts(const QWidget& root,
                                      const std::function<bool(const QWidget&)>& exempt = {});

}  // namespace brisquel::test
