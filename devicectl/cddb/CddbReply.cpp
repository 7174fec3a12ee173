/*
 * Turns the text of a server's reply into a code, query matches or a disc record. ParseQueryReply
 * takes the code and hands single result lines to ParseQueryResultLine; ParseXmcd gathers raw
 * bytes line by line, checks that the needed parts were seen and only then decodes and splits
 * them. Both walk the text with LineReader, whose views point into the caller's buffer, and copy
 * what they keep into owned strings. The HTTP header has to be stripped first, since ReplyCode
 * looks at the very first characters.
 */
#include "devicectl/cddb/CddbReply.h"

#include <charconv>
#include <cstdint>

#include "platform/archive/TextCodec.h"

namespace brisquel::cddb {
namespace {

constexpr std::string_view kSpaces = " \t\r\n\f\v";

// The result is a view into the same buffer; text of nothing but spaces gives an empty view.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kSpaces);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kSpaces);
    return text.substr(first, last - first + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The text after its first `count` characters (empty when it is shorter).
std::string_view After(std::string_view text, std::size_t count) {
    return count < text.size() ? text.substr(count) : std::string_view{};
}

// Splits the text into lines ending at "\n" (a "\r" before it is dropped); the last line may
// lack its end.
class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {}
    // An empty line in the middle is still delivered, so "a\n\nb" gives "a", "" and "b". After a
    // final "\n" the rest is empty and counts as the end, not as one more line.
    bool Next(std::string_view* line) {
        if (done_) return false;
        const auto end = rest_.find('\n');
        if (end == std::string_view::npos) {
            *line = rest_;
            done_ = true;
            if (line->empty()) return false;
        } else {
            *line = rest_.substr(0, end);
            rest_.remove_prefix(end + 1);
        }
        if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
        return true;
    }

private:
    std::string_view rest_;
    bool done_ = false;
};

// A leading decimal number (after spaces); false when there is none or it does not fit.
bool LeadingInt(std::string_view text, std::int32_t* value) {
    text = Trim(text);
    // from_chars stops at the first character that is no digit, so "2952 seconds" gives 2952. On
    // failure the target keeps its old value.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
    return result.ec == std::errc{};
}

std::int32_t LeadingIntOr0(std::string_view text) {
    std::int32_t value = 0;
    return LeadingInt(text, &value) ? value : 0;
}

// Skips no spaces and knows no "0x" prefix, so the digits must start at once. Whatever follows
// them is ignored, and a number over 32 bits fails.
bool LeadingHex(std::string_view text, std::uint32_t* value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), *value, 16);
    return result.ec == std::errc{};
}

// "TTITLE12" with prefix "TTITLE": 12. -1 when the rest is not a number from 0 to the bound.
int TrackKeyIndex(std::string_view key, std::string_view prefix) {
    if (!StartsWith(key, prefix)) return -1;
    const std::string_view digits = key.substr(prefix.size());
    if (digits.empty() || digits.size() > 3) return -1;
    int index = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // The whole rest of the key must be digits: "TTITLE1x" is refused, while "TTITLE07" gives 7.
    if (result.ec != std::errc{} || result.ptr != digits.data() + digits.size()) return -1;
    if (index < 0 || index > kMaxXmcdTrackIndex) return -1;
    return index;
}

// Continuation lines of a key append to the same entry. A key whose number is lower than an
// earlier one's keeps the entries after it: the list only ever grows.
void AppendToTrackEntry(std::vector<std::string>* list, int index, std::string_view value) {
    // Growing happens even for an empty value, so a bare "EXTT3=" still creates its entry;
    // ParseXmcd relies on that when it compares the list sizes. The index bound in TrackKeyIndex
    // keeps a list at 99 entries or fewer.
    if (list->size() < static_cast<std::size_t>(index) + 1) list->resize(static_cast<std::size_t>(index) + 1);
    (*list)[static_cast<std::size_t>(index)] += value;
}

// Runs of blanks and tabs count as one separator. The words are views, valid only as long as the
// text behind them.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    while (true) {
        const auto start = text.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        const auto end = text.find_first_of(" \t");
        words.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end);
    }
    return words;
}

}  // namespace

std::string_view SkipHttpHeader(std::string_view reply) {
    // The first match ends the header; blank lines later in the body stay untouched.
    const auto end = reply.find("\r\n\r\n");
    if (end == std::string_view::npos) return reply;
    return reply.substr(end + 4);
}

int ReplyCode(std::string_view body) {
    if (body.size() < 3) return -1;
    int code = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (body[i] < '0' || body[i] > '9') return -1;
        code = code * 10 + (body[i] - '0');
    }
    return code;
}

// Works inwards from the left: category up to the first space, then the identifier, then the text.
// For "rock 0401a202 A / B" that gives "rock", 0x0401a202, "A" and "B".
bool ParseQueryResultLine(std::string_view line, CCDDBQueryResult* result) {
    line = Trim(line);
    const auto categoryEnd = line.find(' ');
    if (categoryEnd == 0 || categoryEnd == std::string_view::npos) return false;
    std::string_view rest = line.substr(categoryEnd);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    const auto idEnd = rest.find(' ');
    std::uint32_t discId = 0;
    if (!LeadingHex(rest.substr(0, idEnd), &discId)) return false;
    std::string_view text = idEnd == std::string_view::npos ? std::string_view{} : rest.substr(idEnd);
    // Writing starts only after both checks have passed, so a refused line leaves the result as it
    // was. From here each field is set, which lets ParseQueryReply reuse one object for many
    // lines.
    result->category = std::string(line.substr(0, categoryEnd));
    result->discId = discId;
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        result->artist.clear();
        result->title = archive::DecodeSystemText(Trim(text));
    } else {
        result->artist = archive::DecodeSystemText(Trim(text.substr(0, slash)));
        result->title = archive::DecodeSystemText(Trim(text.substr(slash + 1)));
    }
    return true;
}

int ParseQueryReply(std::string_view body, std::vector<CCDDBQueryResult>* results) {
    const int code = ReplyCode(body);
    LineReader lines(body);
    std::string_view line;
    // Reading the first line also moves past the code line, so the list loop below starts at the
    // first match.
    if (!lines.Next(&line)) return code;
    CCDDBQueryResult result;
    if (code == 200) {
        // The match follows the three digits and one separator, hence the offset of 4. A line that
        // does not parse adds nothing, yet the code 200 is still returned, so callers must look at
        // the list too.
        if (line.size() > 4 && ParseQueryResultLine(line.substr(4), &result)) results->push_back(result);
    } else if (IsListCode(code)) {
        // Malformed lines are skipped, not fatal. The list ends at the "." line or, if that never
        // comes, at the end of the text.
        while (lines.Next(&line)) {
            if (Trim(line) == ".") break;
            if (ParseQueryResultLine(line, &result)) results->push_back(result);
        }
    }
    return code;
}

std::string UnescapeXmcdValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash as the last character has no partner and is copied as it stands.
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[i + 1];
            if (next == 'n' || next == 't' || next == '\\') {
                out += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
                // Skipping the second character keeps it from starting another escape: a doubled
                // backslash followed by "n" becomes one backslash and the letter n, not a line
                // feed.
                ++i;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// The record is reset first and filled while reading, so after a false return it may hold part of
// the data and must not be used. Lines starting with "#" carry the offsets, length, revision and
// submitter; the others are key=value pairs.
bool ParseXmcd(std::string_view text, CddbRecord* record) {
    *record = CddbRecord{};
    bool marked = false, haveLength = false, haveSubmitted = false, haveDiscId = false, haveTitle = false;
    bool inOffsets = false;
    std::string discTitle;
    std::string playOrder;
    std::string year;

    LineReader lines(text);
    std::string_view line;
    while (lines.Next(&line)) {
        if (!line.empty() && line.front() == '#') {
            const std::string_view comment = Trim(line.substr(1));
            if (StartsWith(comment, "xmcd")) {
                marked = true;
            } else if (comment.find("Track frame offsets:") != std::string_view::npos) {
                // Opens the stretch in which comment lines are read as frame offsets; the "Disc
                // length:" line closes it, so numbers in later comments are not taken for tracks.
                inOffsets = true;
            } else if (StartsWith(comment, "Disc length:")) {
                record->discLengthSeconds = LeadingIntOr0(After(comment, 13));
                haveLength = true;
                inOffsets = false;
            } else if (StartsWith(comment, "Revision:")) {
                record->revision = LeadingIntOr0(After(comment, 9));
            } else if (StartsWith(comment, "Submitted via:")) {
                const auto words = Words(After(comment, 14));
                if (words.size() < 2) return false;
                record->submittedClient = std::string(words[0]);
                record->submittedVersion = std::string(words[1]);
                // Only the third word is kept as the comment; words after it are dropped.
                record->submittedComment = words.size() > 2 ? std::string(words[2]) : std::string();
                haveSubmitted = true;
            } else if (inOffsets && !comment.empty()) {
                std::int32_t offset = 0;
                // A comment line in this stretch that does not begin with a number is passed over.
                if (LeadingInt(comment, &offset)) record->trackFrameOffsets.push_back(offset);
            }
            continue;
        }
        const auto equals = line.find('=');
        // This also passes over the terminating "." line, which has no "=".
        if (equals == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, equals));
        // The value is not trimmed, because long values are spread over several lines with the
        // same key and a space at the break belongs to the text.
        const std::string value = UnescapeXmcdValue(line.substr(equals + 1));
        if (key == "DISCID") {
            // Needs at least eight characters, the full width of an identifier. Reading stops at
            // the first non-hex character, so of a comma-separated list the first identifier
            // counts; a later valid DISCID line replaces it.
            if (value.size() > 7 && LeadingHex(value, &record->discId)) haveDiscId = true;
        } else if (key == "DTITLE") {
            discTitle += value;
            haveTitle = true;
        } else if (key == "DYEAR") {
            year += value;
        } else if (key == "DGENRE") {
            record->genre += value;
        } else if (key == "EXTD") {
            record->extendedData += value;
        } else if (key == "PLAYORDER") {
            playOrder += value;
        } else if (const int title = TrackKeyIndex(key, "TTITLE"); title >= 0) {
            AppendToTrackEntry(&record->trackTitles, title, value);
        } else if (const int extended = TrackKeyIndex(key, "EXTT"); extended >= 0) {
            AppendToTrackEntry(&record->extendedTrackData, extended, value);
        }
    }

    // The two track lists are compared with each other only, not with the number of offsets.
    // Titles 0 to 11 with extended entries 0 to 10 give 12 against 11 and fail.
    if (!marked || record->trackFrameOffsets.empty() || !haveLength || !haveSubmitted || !haveDiscId ||
        !haveTitle || record->trackTitles.size() != record->extendedTrackData.size()) {
        return false;
    }

    // Servers at this protocol level send Latin-1; UTF-8 passes as it is.
    discTitle = archive::DecodeSystemText(discTitle);
    // Decoding waits until the pieces are joined, since a line break may fall inside a multi-byte
    // UTF-8 character and neither half would be valid alone.
    record->genre = archive::DecodeSystemText(record->genre);
    record->extendedData = archive::DecodeSystemText(record->extendedData);
    for (auto* list : {&record->trackTitles, &record->extendedTrackData}) {
        for (std::string& text : *list) text = archive::DecodeSystemText(text);
    }
    // The separator includes its spaces, so "A/B / C" splits into "A/B" and "C". Without it the
    // whole text serves as both artist and title.
    const auto split = discTitle.find(" / ");
    if (split == std::string::npos) {
        record->artist = discTitle;
        record->title = discTitle;
    } else {
        record->artist = discTitle.substr(0, split);
        record->title = discTitle.substr(split + 3);
    }
    // A missing or non-numeric year becomes 0.
    record->year = LeadingIntOr0(year);
    std::string_view order = playOrder;
    while (!order.empty()) {
        const auto comma = order.find(',');
        std::int32_t entry = 0;
        // Entries that are not numbers are left out, so "3,,1" gives 3 and 1.
        if (LeadingInt(order.substr(0, comma), &entry)) record->playOrder.push_back(entry);
        if (comma == std::string_view::npos) break;
        order.remove_prefix(comma + 1);
    }
    return true;
}

}  // namespace brisquel::cddb
