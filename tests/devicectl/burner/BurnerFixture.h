#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/ManualClock.h"
#include "devicectl/burner/CDVDBurnerGrabber.h"
#include "devicectl/cddb/CddbOptions.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "platform/burnkit/FakeBurnKit.h"

namespace rondelinectrl::test {

struct Event {
    std::int32_t burner;
    std::uint32_t kind, code, value;
    bool operator==(const Event&) const = default;
};

// Records disc events and answers them through a replaceable rule (1 by default).
class EventRecorder {
public:
    std::uint32_t OnDisc(std::int32_t, std::int32_t burner, std::uint32_t kind, std::uint32_t code,
                         std::uint32_t value, std::uintptr_t) {
        std::function<std::uint32_t(const Event&)> rule;
        {
            std::lock_guard lock(mutex_);
            events_.push_back({burner, kind, code, value});
            rule = answer;
        }
        // The end report's answer becomes the last result: give the result back, as the job
        // manager does.
        if (kind == DiscEventKind::WorkerFinished) return code;
        return rule ? rule(Event{burner, kind, code, value}) : 1;
    }
    std::vector<Event> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<Event> OfKind(std::uint32_t kind) const {
        std::vector<Event> out;
        for (const auto& e : Events()) {
            if (e.kind == kind) out.push_back(e);
        }
        return out;
    }
    bool Has(std::uint32_t kind) const { return !OfKind(kind).empty(); }
    void Clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    std::function<std::uint32_t(const Event&)> answer;

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// A burner on the fake kit with a manual clock, a captured event log and a recorder
// installed as its disc callback.
class BurnerFixture : public ::testing::Test {
protected:
    BurnerFixture() : frame(unitLock, 2, 1) {
        kit.Start();
        BurnerEnvironment environment;
        environment.kit = &kit;
        environment.clock = &clock;
        environment.log = [this](int, std::string_view text) {
            std::lock_guard lock(logMutex);
            log.emplace_back(text);
        };
        environment.watchPollWait = std::chrono::milliseconds(10000);
        localNow.tm_year = 126;
        localNow.tm_mon = 11;
        localNow.tm_mday = 13;
        localNow.tm_wday = 0;
        localNow.tm_hour = 21;
        localNow.tm_min = 56;
        localNow.tm_sec = 25;
        environment.localTime = [this] { return localNow; };
        environment.appDataFolder = [this] { return appData; };
        environment.cddbOptions = [this] { return cddb; };
        burner = std::make_unique<CDVDBurnerGrabber>(environment, frame);
        burner->InitHandler(2, 1);
        record.deviceName = "\\\\?\\stdio:/virtual";
        record.path = "E:";
        record.writeModes = {1, 1, 1, 0};
        burner->SetDriveRecord(0, &record);
        frame.Install(Record(), 7);
    }

    DiscCallbackRecord Record() { return MakeDiscCallback<&EventRecorder::OnDisc>(recorder); }

    bool Logged(std::string_view text) const {
        std::lock_guard lock(logMutex);
        return std::find(log.begin(), log.end(), text) != log.end();
    }
    std::vector<std::string> Log() const {
        std::lock_guard lock(logMutex);
        return log;
    }

    // Fills the track table with files made of the given sizes.
    void SetTracks(std::vector<std::tuple<std::string, int, int, std::uint64_t>> tracks) {
        int index = 1;
        for (const auto& [file, session, mode, size] : tracks) {
            burner->Tracks().SetTrackInfo(file, session, mode, index, static_cast<std::uint32_t>(size),
                                          static_cast<std::uint32_t>(size >> 32));
            burner->Tracks().SetCDTextArtist("artist" + std::to_string(index), index);
            burner->Tracks().SetCDTextTitle("title" + std::to_string(index), index);
            ++index;
        }
    }

    // The local time the burner sees (21:56:25 on 13 December 2026 unless a test sets it).
    std::tm localNow{};
    // Master images go here; CDDB lookups go to these options (a closed local port unless a
    // test starts a server).
    std::filesystem::path appData = "/nonexistent/brisquel-appdata";
    brisquel::cddb::CddbOptions cddb{"127.0.0.1", 9, "/~cddb/cddb.cgi", 300, 2000, {}, {}};
    std::recursive_mutex unitLock;
    DiscWorkerFrame frame;
    brisquel::burnkit::FakeBurnKit kit;
    brisquel::ManualClock clock;
    EventRecorder recorder;
    DriveRecord record;
    mutable std::mutex logMutex;
    std::vector<std::string> log;
    std::unique_ptr<CDVDBurnerGrabber> burner;
};

}  // namespace rondelinectrl::test
