/*
 * Turns button sets and answers into fixed names; the strings are literals, so callers may keep
 * the pointer and must not free it.
 */
#include "platform/ui/Prompter.h"

namespace brisquel::ui {

const char* ToString(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::Ok:
            return "Ok";
        case PromptButtons::OkCancel:
            return "OkCancel";
        case PromptButtons::YesNo:
            return "YesNo";
        case PromptButtons::YesNoCancel:
            return "YesNoCancel";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "?";
}

const char* ToString(PromptAnswer answer) {
    switch (answer) {
        case PromptAnswer::Ok:
            return "Ok";
        case PromptAnswer::Cancel:
            return "Cancel";
        case PromptAnswer::Yes:
            return "Yes";
        case PromptAnswer::No:
            return "No";
    }
    return "?";
}

}  // namespace brisquel::ui
