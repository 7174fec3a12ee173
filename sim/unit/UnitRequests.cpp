// The control requests and the state of the virtual unit as JSON.
#include <charconv>
#include <climits>
#include <cstdio>
#include <sstream>

#include "platform/burnkit/StdioTray.h"
#include "sim/unit/VirtualUnit.h"

namespace brisquel::sim {

namespace {

// Turns one line of text into a call on the virtual unit and answers with a JSON object whose "ok"
// member tells whether it was accepted. Request splits the line into words, checks their count and
// ranges, and hands the values to the unit's own methods, which drive the robot, the printer, the
// burners and the disc model. A fault set this way is also recorded in faults_, and StateJson
// later reports whether it has taken effect. Texts that vary go through Quote, so that a path or
// an error message cannot break the JSON.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be
                // negative there, count as below 0x20 and be escaped. As it is, bytes from 0x80 up
                // pass through unchanged.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string Failure(const std::string& error) {
    return "{\"ok\":false,\"error\":" + Quote(error) + "}";
}

// Reads a whole word as decimal, or as hex after a lower-case "0x", and gives nothing unless it
// lies in low to high, both included. "0x1F" gives 31 and "010" gives 10, not an octal 8.
std::optional<long> Number(std::string_view text, long low, long high) {
    long value = 0;
    int base = 10;
    if (text.starts_with("0x")) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The end check refuses trailing characters: "12a" parses as 12 but stops before the "a". An
    // empty word, a bare "0x" and a value too large for a long come back as an error from
    // from_chars.
    if (failure != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

std::string IdList(const std::vector<int>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(ids[i]);
    }
    return out + "]";
}

}  // namespace

// Each branch tests the exact number of words or turns a wrong number into a failure, so surplus
// words are refused rather than ignored. A line that matches no branch gets the usage text.
std::string VirtualUnit::Request(std::string_view line) {
    std::vector<std::string> words;
    {
        std::istringstream in{std::string(line)};
        for (std::string word; in >> word;) words.push_back(word);
    }
    static const char* kUsage =
        "requests: state | load left|right N | action-ms N | busy answer|silent | fault drop-ack ACTION "
        "[TIMES] | fault hold ACTION SECONDS | release | fault jam DISC "
        "| "
        "fault read-only|unreadable|full|appendable DISC | fault link-down|offline|stall SECONDS | fault "
        "unit-error [ACTION] | fault error-after|false-done ACTION | fault burner-stall-after ACTION SECONDS "
        "| fault stall-burner BURNER SECONDS "
        "| "
        "reset bridge";
    if (words.empty()) return Failure(kUsage);
    std::string error;
    // Holds error by reference: the unit's method runs as the argument of done, so its reason is
    // already in error when Failure reads it.
    auto done = [&](bool ok) { return ok ? std::string("{\"ok\":true}") : Failure(error); };
    const std::string& verb = words[0];
    if (verb == "state" && words.size() == 1) return StateJson();
    if (verb == "load" && words.size() == 3) {
        const auto basket = DiscModel::PlaceFromName(words[1]);
        const auto count = Number(words[2], 0, 1000);
        // Other places of the disc model have names too, so a name that is known is not enough:
        // only the two input baskets can be loaded.
        if (!basket || (*basket != Place::LeftBasket && *basket != Place::RightBasket) || !count)
            return Failure("load left|right N (0 to 1000)");
        return done(LoadBlanks(*basket, static_cast<int>(*count), &error));
    }
    if (verb == "action-ms" && words.size() == 2) {
        const auto ms = Number(words[1], 0, 600000);
        if (!ms) return Failure("action-ms N (0 to 600000)");
        SetActionTime(static_cast<std::uint32_t>(*ms));
        return done(true);
    }
    if (verb == "busy" && words.size() == 2) {
        const auto manner = BusyMannerFromName(words[1]);
        if (!manner) return Failure("busy answer|silent");
        SetBusyManner(*manner);
        return done(true);
    }
    // Without an action the fault hits whichever action comes next, and is recorded with the value
    // 0. With an action, "unit-error" is handled by the kHalfMoves table below.
    if (verb == "fault" && words.size() == 2 && words[1] == "unit-error") {
        FailNextAction();
        return done(true);
    }
    if (verb == "fault" && words.size() >= 3) {
        using F = RobotController::ActionFault;
        static const std::pair<const char*, F> kHalfMoves[] = {{"unit-error", F::ErrorDuring},
                                                               {"error-after", F::ErrorAfterDone},
                                                               {"false-done", F::FalselyDone}};
        for (const auto& [name, how] : kHalfMoves) {
            if (words[1] != name) continue;
            // Any count but three words leaves action empty, so the failure below names this
            // fault's own form. The limit of 255 lets the value fit the byte it is cast to.
            const auto action = words.size() == 3 ? Number(words[2], 0, 255) : std::nullopt;
            if (!action || !IsRobotAction(static_cast<std::uint8_t>(*action)))
                return Failure(std::string("fault ") + name + " ACTION (one of the robot's actions)");
            FaultAction(static_cast<std::uint8_t>(*action), how);
            return done(true);
        }
        if (words[1] == "drop-ack" && words.size() <= 4) {
            const auto action = Number(words[2], 0, 255);
            // TIMES may be left out and is then 1. If it is given but wrong, the optional is empty
            // and the request fails instead of falling back to 1.
            const auto times = words.size() == 4 ? Number(words[3], 1, 1000) : std::optional<long>(1);
            if (!action || !times) return Failure("fault drop-ack ACTION (0 to 255) [TIMES (1 to 1000)]");
            DropAckOf(static_cast<std::uint8_t>(*action), static_cast<int>(*times));
            return done(true);
        }
        if (words[1] == "hold") {
            const auto action = Number(words[2], 0, 255);
            // Three words or more than four leave seconds empty, which gives the specific message.
            // At most 3600 seconds also keeps HoldAction's conversion to milliseconds, 3600000,
            // well inside 32 bits.
            const auto seconds = words.size() == 4 ? Number(words[3], 1, 3600) : std::nullopt;
            if (!action || !seconds) return Failure("fault hold ACTION (0 to 255) SECONDS (1 to 3600)");
            HoldAction(static_cast<std::uint8_t>(*action), static_cast<std::uint32_t>(*seconds));
            return done(true);
        }
        if (words[1] == "burner-stall-after") {
            const auto action = Number(words[2], 0, 255);
            const auto seconds = words.size() == 4 ? Number(words[3], 1, 3600) : std::nullopt;
            if (!action || !seconds)
                return Failure("fault burner-stall-after ACTION (0 to 255) SECONDS (1 to 3600)");
            // Nothing stalls yet: the fault is only recorded, and OnAction writes the stall files
            // of all the unit's burners when that action ends.
            StallBurnersAfter(static_cast<std::uint8_t>(*action), static_cast<std::uint32_t>(*seconds));
            return done(true);
        }
        if (words[1] == "link-down-at") {
            const auto action = Number(words[2], 0, 255);
            const auto seconds = words.size() == 4 ? Number(words[3], 1, 3600) : std::nullopt;
            if (!action || !seconds)
                return Failure("fault link-down-at ACTION (0 to 255) SECONDS (1 to 3600)");
            LinkDownAt(static_cast<std::uint8_t>(*action), static_cast<std::uint32_t>(*seconds));
            return done(true);
        }
        if (words[1] == "stall-burner") {
            // This range is only that of the request. StallBurner compares the number with the
            // unit's real count, so burner 2 on a unit with two burners passes here and fails
            // there with its reason.
            const auto burner = Number(words[2], 0, 3);
            const auto seconds = words.size() == 4 ? Number(words[3], 1, 3600) : std::nullopt;
            if (!burner || !seconds) return Failure("fault stall-burner BURNER (0 to 3) SECONDS (1 to 3600)");
            return done(StallBurner(static_cast<int>(*burner), static_cast<std::uint32_t>(*seconds), &error));
        }
        // An empty disc is no error yet, since the third word may be a number of seconds for a
        // branch further down. Each branch that needs a disc tests it.
        const auto disc = Number(words[2], 1, INT32_MAX);
        if (words.size() == 3 && disc && words[1] == "jam") {
            JamOnDisc(static_cast<int>(*disc));
            return done(true);
        }
        static const std::pair<const char*, Medium> kMedia[] = {{"read-only", Medium::ReadOnly},
                                                                {"unreadable", Medium::Unreadable},
                                                                {"full", Medium::Full},
                                                                {"appendable", Medium::Appendable}};
        for (const auto& [name, fault] : kMedia)
            if (words.size() == 3 && disc && words[1] == name)
                return done(SpoilDisc(static_cast<int>(*disc), fault, &error));
        // The same third word, now read as seconds. Pump ends these three faults when their time
        // is over, so they last until it is next called after that.
        const auto seconds = Number(words[2], 1, 3600);
        if (words.size() == 3 && seconds && words[1] == "link-down") {
            LinkDown(static_cast<std::uint32_t>(*seconds));
            return done(true);
        }
        if (words.size() == 3 && seconds && words[1] == "offline") {
            PrinterOffline(static_cast<std::uint32_t>(*seconds));
            return done(true);
        }
        if (words.size() == 3 && seconds && words[1] == "stall") {
            Stall(static_cast<std::uint32_t>(*seconds));
            return done(true);
        }
        return Failure(kUsage);
    }
    if (verb == "release" && words.size() == 1) {
        ReleaseHeldAction();
        return done(true);
    }
    if (verb == "reset" && words.size() == 2 && words[1] == "bridge") {
        // Without this check a unit started without ports would get a robot port and a description
        // from the reset.
        if (!servePorts_) return Failure("the unit serves no ports");
        return done(ResetBridge(&error));
    }
    return Failure(kUsage);
}

// The parts are read one after another and the lock is taken only for the later ones, so an action
// that ends meanwhile can show in one part and not in another.
std::string VirtualUnit::StateJson() {
    std::ostringstream out;
    out << "{\"ok\":true,\"places\":{";
    for (int i = 0; i < DiscModel::kPlaces; ++i) {
        const auto place = static_cast<Place>(i);
        out << (i ? "," : "") << Quote(DiscModel::PlaceName(place)) << ":" << IdList(discs_.At(place));
    }
    out << "},\"robot\":{\"left\":" << robot_.LeftBasket() << ",\"right\":" << robot_.RightBasket()
        << ",\"output\":" << robot_.OutputBasket() << ",\"ejected\":" << robot_.Ejected()
        << ",\"arm\":" << (robot_.ArmHolds() ? "true" : "false")
        << ",\"burnerTray\":" << (robot_.BurnerTrayHolds() ? "true" : "false")
        << ",\"printerTray\":" << (robot_.PrinterTrayHolds() ? "true" : "false")
        << ",\"status\":" << robot_.Status() << ",\"version\":" << robot_.Version()
        << ",\"port\":" << Quote(RobotPort()) << "},\"burners\":[";
    for (int i = 0; i < options_.burners; ++i) {
        // A tray state that cannot be read shows as closed here, while the robot's tray gate, set
        // in the constructor, takes it as open.
        const auto tray = burnkit::ReadStdioTray(BurnerFolder(i));
        out << (i ? "," : "") << "{\"medium\":" << Quote(BurnerMedium(i).string())
            << ",\"tray\":" << Quote(tray.value_or(false) ? "open" : "closed")
            << ",\"disc\":" << (std::filesystem::exists(BurnerMedium(i)) ? "true" : "false") << "}";
    }
    out << "],\"discs\":[";
    bool first = true;
    for (const auto& disc : discs_.Discs()) {
        std::error_code failure;
        // On failure file_size returns the largest value of its type, so the output below writes 0
        // for a medium that cannot be measured.
        const auto bytes = std::filesystem::file_size(disc.medium, failure);
        out << (first ? "" : ",") << "{\"id\":" << disc.id
            << ",\"place\":" << Quote(DiscModel::PlaceName(disc.place))
            << ",\"medium\":" << Quote(disc.medium.string()) << ",\"mediumBytes\":" << (failure ? 0 : bytes)
            << ",\"picture\":" << (disc.picture.empty() ? std::string("null") : Quote(disc.picture.string()))
            << ",\"reachedBurner\":" << (disc.reachedBurner ? "true" : "false") << "}";
        first = false;
    }
    // The robot is asked before mutex_ is taken. Its observer, OnAction, takes mutex_ from inside
    // the robot, so calling the robot with the lock held would reverse that order and risk a
    // deadlock.
    std::vector<int> ackDropsLeft(256);
    for (int action = 0; action < 256; ++action)
        ackDropsLeft[action] = robot_.AckDropsLeft(static_cast<std::uint8_t>(action));
    const bool lostCommandMet = !robot_.LosesCommand();
    const bool holdMet = robot_.HoldMet();
    std::lock_guard lock(mutex_);
    // The held jobs include those still being decoded. The printed count leaves out jams, prints
    // with no disc on the tray and jobs without a picture.
    out << "],\"printer\":{\"socket\":" << Quote(servePorts_ ? PrinterSocketPath().string() : "")
        << ",\"jobsHeld\":" << held_.size() << ",\"printed\":" << printed_ << "},\"faults\":[";
    for (std::size_t i = 0; i < faults_.size(); ++i) {
        const Fault& fault = faults_[i];
        // A dropped acknowledgement is counted down, and a lost command met, by the robot itself.
        const bool fired = fault.kind == "drop-ack"
                               ? ackDropsLeft[static_cast<std::uint8_t>(fault.disc)] < fault.times
                           : fault.kind == "link-down-at" ? lostCommandMet
                           : fault.kind == "hold"         ? holdMet
                                                          : fault.fired;
        // The value depends on the kind: a disc id for a jam or a spoiled disc, an action for
        // faults tied to one, and seconds for "link-down", "offline", "stall" and "stall-burner".
        out << (i ? "," : "") << "{\"fault\":" << Quote(fault.kind) << ",\"value\":" << fault.disc
            << ",\"fired\":" << (fired ? "true" : "false") << "}";
    }
    // The ended actions, numbered from 1: the first kept one's number, then each one.
    out << "],\"actionsEnded\":" << actionsEnded_ << ",\"actions\":[";
    for (std::size_t i = 0; i < endedActions_.size(); ++i)
        out << (i ? "," : "") << "{\"n\":" << actionsEnded_ - endedActions_.size() + i + 1
            << ",\"action\":" << int{endedActions_[i].action} << ",\"moved\":" << endedActions_[i].moved
            << "}";
    out << "],\"errors\":[";
    // A print job that was cut short is not listed here, because Decode reports it on stderr only.
    for (std::size_t i = 0; i < errors_.size(); ++i) out << (i ? "," : "") << Quote(errors_[i]);
    out << "]}";
    return out.str();
}

}  // namespace brisquel::sim
