/*
 * Turns a text of rules into a list and answers events from it. Parsing stops at the first bad
 * line and yields no script at all, so a caller never gets half of the rules. Answering walks the
 * rules in the order of the text and uses up counted ones under the mutex, so the state left
 * behind depends on the events asked about so far.
 */
#include "tools/unit-job/AnswerScript.h"

#include <charconv>
#include <sstream>

#include "devicectl/exports/CallbackProtocol.h"

namespace brisquel::unitjob {
namespace {

std::optional<std::uint32_t> Number(std::string_view text) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint32_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be digits: "12x" stops early, a bare "0x" is empty by now, and a value
    // over 32 bits sets the failure.
    if (text.empty() || failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> AnswerWord(std::string_view word) {
    namespace Answer = rondelinectrl::CallbackAnswer;
    if (word == "yes") return Answer::Yes;
    if (word == "no") return Answer::No;
    if (word == "continue") return Answer::Continue;
    if (word == "abort") return Answer::Abort;
    return Number(word);
}

}  // namespace

std::optional<AnswerScript> AnswerScript::Parse(std::string_view text, std::string* error) {
    AnswerScript script;
    std::istringstream lines{std::string(text)};
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counted before blank and comment lines are skipped, so that an error names the line as
        // the text has it.
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        if (words.empty()) continue;
        auto fail = [&](const std::string& why) {
            if (error) *error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        if (words.size() < 3 || words.size() > 4)
            return fail("expected: robot|disc KIND[:CODE] ANSWER [TIMES]");
        Rule rule;
        if (words[0] == "robot")
            rule.source = Source::Robot;
        else if (words[0] == "disc")
            rule.source = Source::Disc;
        else
            return fail("the source is robot or disc, not \"" + words[0] + "\"");
        const std::string& event = words[1];
        const auto colon = event.find(':');
        // Without a colon, substr takes the whole word; "0x10:3" gives kind 16 and code 3, while
        // "5:" is refused for its empty code.
        const auto kind = Number(std::string_view(event).substr(0, colon));
        if (!kind) return fail("bad kind \"" + event + "\"");
        rule.kind = *kind;
        if (colon != std::string::npos) {
            rule.code = Number(std::string_view(event).substr(colon + 1));
            if (!rule.code) return fail("bad code \"" + event + "\"");
        }
        const auto answer = AnswerWord(words[2]);
        if (!answer) return fail("bad answer \"" + words[2] + "\"");
        rule.answer = *answer;
        if (words.size() == 4) {
            const auto times = Number(words[3]);
            // Zero is refused because a timesLeft of 0 marks a used-up rule; the upper bound keeps
            // the cast to int in range.
            if (!times || *times == 0 || *times > 100000) return fail("bad count \"" + words[3] + "\"");
            rule.timesLeft = static_cast<int>(*times);
        }
        script.rules_.push_back(rule);
    }
    return script;
}

std::optional<std::uint32_t> AnswerScript::Answer(Source source, std::uint32_t kind, std::uint32_t code) {
    std::lock_guard lock(mutex_);
    for (Rule& rule : rules_) {
        // A rule without a code takes every code of its kind. With "disc 5 yes 2" above "disc 5
        // no", the third such event passes the used-up rule and gets no.
        if (rule.source != source || rule.kind != kind || (rule.code && *rule.code != code) ||
            rule.timesLeft == 0)
            continue;
        if (rule.timesLeft > 0) --rule.timesLeft;
        return rule.answer;
    }
    return std::nullopt;
}

int AnswerScript::RulesLeft() const {
    std::lock_guard lock(mutex_);
    int left = 0;
    // Unlimited rules hold -1 and so are not counted.
    for (const Rule& rule : rules_) left += rule.timesLeft > 0 ? 1 : 0;
    return left;
}

}  // namespace brisquel::unitjob
