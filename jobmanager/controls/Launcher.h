#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

namespace brisquel::controls {

// Opens what the user activates in the shell views. Documents and folders go to the
// desktop's opener; an executable file (any execute bit, or a desktop entry, which would
// run its command) is never started from the panes. Programs of "Open With" and Send To run
// detached with an argument list, never through a shell. Both ways out can be replaced
// (tests record them).
class Launcher {
public:
    using Opener = std::function<bool(const QUrl&)>;
    using Runner = std::function<bool(const QString& program, const QStringList& arguments)>;

    Launcher();
    void SetOpener(Opener opener) { opener_ = std::move(opener); }
    void SetRunner(Runner runner) { runner_ = std::move(runner); }

    bool Open(const std::string& path) const;
    // argv[0] is the program; false for an empty list.
    bool Run(const std::vector<std::string>& argv) const;

    static bool IsExecutable(const std::string& path);

private:
    Opener opener_;
    Runner runner_;
};

}  // namespace brisquel::controls
