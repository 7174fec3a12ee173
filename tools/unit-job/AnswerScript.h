#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::unitjob {

// The caller's scripted answers to the device library's questions, one rule a line:
//
//   robot|disc KIND[:CODE] ANSWER [TIMES]
//
// KIND and CODE are the event's kind and code (decimal or 0x..); ANSWER is a number or one of
// yes (1), no (0), continue (0x1000000), abort (0x2000000); TIMES (default: every time) is how
// often the rule answers before it is used up. '#' begins a comment. The first rule that
// matches and is not used up answers. Thread-safe: the library asks from several threads.
class AnswerScript {
public:
    enum class Source { Robot, Disc };

    // The script of a text; nullopt with the line and reason in `error`.
    static std::optional<AnswerScript> Parse(std::string_view text, std::string* error = nullptr);

    AnswerScript() = default;
    AnswerScript(AnswerScript&& other) noexcept : rules_(std::move(other.rules_)) {}
    AnswerScript& operator=(AnswerScript&& other) noexcept {
        rules_ = std::move(other.rules_);
        return *this;
    }

    // The scripted answer to an event, or nullopt when no rule takes it.
    std::optional<std::uint32_t> Answer(Source source, std::uint32_t kind, std::uint32_t code);
    // Rules with answers left (TIMES not used up); a script whose rules were all meant to fire
    // ends with none.
    int RulesLeft() const;

private:
    struct Rule {
        Source source = Source::Robot;
        std::uint32_t kind = 0;
        std::optional<std::uint32_t> code;
        std::uint32_t answer = 0;
        int timesLeft = -1;  // -1: every time
    };
    mutable std::mutex mutex_;
    std::vector<Rule> rules_;
};

}  // namespace brisquel::unitjob
