#pragma once

#include <string>
#include <string_view>

namespace brisquel {

// The user's well-known folders by their Windows value names, as the device library, the job
// manager and the designer ask for them: "AppData" is the XDG data home (below which the
// programs keep "Brisquel/<Program>/"), "Personal" the user's documents folder. The result
// ends with a '/'; with doubleBackslash every backslash of it stands twice (for callers that
// embed the path in an escaped text). An unknown name gives "".
std::string GetShellFolder(std::string_view valueName, bool doubleBackslash);

}  // namespace brisquel
