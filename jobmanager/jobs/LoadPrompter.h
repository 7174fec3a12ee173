#pragma once

#include <string_view>

namespace brisquel::jobmanager {

// How the job and queue loaders talk to the user: the dialog answers with message boxes
// (topmost, brought to the foreground), tests with canned answers. Called on the loader's
// thread.
class LoadPrompter {
public:
    virtual ~LoadPrompter() = default;

    // A Yes/No question; true for Yes.
    virtual bool AskYesNo(std::string_view question) = 0;
    // A message with an OK button.
    virtual void ShowMessage(std::string_view message) = 0;
};

}  // namespace brisquel::jobmanager
