#include "driver/plugins/monitor/MonitorDaemon.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "common/Paths.h"
#include "driver/plugins/common/OperatorGroupFile.h"
#include "driver/plugins/common/PrinterQueue.h"
#include "driver/plugins/monitor/PortName.h"
#include "driver/plugins/monitor/WaitingConnections.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

std::vector<std::uint8_t> U32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

LanguageMonitor::Options WithPresenter(LanguageMonitor::Options options, DialogPresenter& presenter) {
    if (options.presenter == nullptr) options.presenter = &presenter;
    return options;
}

uid_t UserId(const std::string& name) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return static_cast<uid_t>(-1);
    return found->pw_uid;
}

}  // namespace

std::filesystem::path MonitorDaemon::ControlSocketPath() {
    return paths::RuntimeFolder() / "qova" / ".qovaslm";
}

std::vector<uid_t> MonitorDaemon::DefaultTrustedUids() {
    // Backends and filters run as the spooler's user unless they run as root.
    std::vector<uid_t> uids = {0, ::geteuid()};
    if (const uid_t lp = UserId("lp"); lp != static_cast<uid_t>(-1)) uids.push_back(lp);
    return uids;
}

MonitorDaemon::MonitorDaemon(std::shared_ptr<spooler::Spooler> spooler, LanguageMonitor::Options options,
                             std::vector<uid_t> trusted, std::chrono::milliseconds labelWait,
                             std::string operatorGroup)
    : spooler_(std::move(spooler)),
      monitor_(WithPresenter(std::move(options), presenter_)),
      trusted_(std::move(trusted)),
      labelWait_(labelWait),
      operatorGroup_(std::move(operatorGroup)) {
    ConnectDialogResults(relay_, monitor_);
}

MonitorDaemon::~MonitorDaemon() {
    Stop();
}

bool MonitorDaemon::Start(std::string* error) {
    const auto path = ControlSocketPath();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        SetError(error, path.parent_path().string() + ": " + ec.message());
        return false;
    }
    std::filesystem::permissions(path.parent_path(), std::filesystem::perms(0755), ec);
    // The claim's refusal names no group: a refused user's advice names the one read here.
    if (std::string groupError;
        !driver::WriteOperatorGroupFile(driver::OperatorGroupFilePath(), operatorGroup_, &groupError))
        std::fprintf(stderr, "qovaslm: the operator group is not published: %s\n", groupError.c_str());
    auto listener = ipc::SeqPacketListener::Listen(path, 0666, error);
    if (!listener) return false;
    control_.emplace(std::move(*listener));
    if (!relay_.Start(error)) {
        control_.reset();
        return false;
    }
    std::string scanError;
    if (!Rescan(&scanError)) std::fprintf(stderr, "qovaslm: no queues yet: %s\n", scanError.c_str());
    letGo_.ReleaseRecorded();
    return true;
}

std::optional<std::map<std::string, std::string>> MonitorDaemon::QueuePorts(std::string* error) {
    auto printers = spooler_->ListPrinters(error);
    if (!printers) return std::nullopt;
    std::map<std::string, std::string> ports;
    for (const spooler::PrinterInfo& info : *printers) {
        // A queue of this monitor is always local; a remote one is served by its own host.
        if (!driver::IsBidiPrinter(info) || driver::IsRemotePrinter(info) || info.remote) continue;
        ports.emplace(driver::PortName(info), info.name);
    }
    return ports;
}

bool MonitorDaemon::OpenPort(const std::string& portName, const std::string& printerName,
                             std::string* error) {
    const std::string name = MonitorPort::NormalName(portName);
    if (servers_.contains(name)) return true;
    // A printer that is not plugged in yet is looked for at each job; anything that is there
    // but is no printer is never opened.
    if (const auto address = ParsePortName(portName); address && address->kind == PortAddress::Kind::Path) {
        std::error_code ec;
        if (std::filesystem::symlink_status(address->value, ec).type() !=
                std::filesystem::file_type::not_found &&
            !CheckPortPath(address->value, error))
            return false;
    }
    if (!monitor_.OpenPortEx(portName, printerName, error)) return false;
    auto server = std::make_unique<JobServer>(monitor_, portName);
    server->SetBounds(jobBounds_);
    // Which job may start is the spooler's word, never the start's.
    server->SetStartCheck(
        [this](const JobRequest& start) { return jobCheck_.Check(start.printer, start.jobId); });
    // The job's user is whom its dialogs are shown to.
    server->SetJobHook([this](const JobRequest& start, bool running) {
        if (!running) {
            relay_.ForgetJob(start.printer, start.jobId);
            return;
        }
        const uid_t user = UserId(start.user);
        if (user != static_cast<uid_t>(-1)) relay_.SetJobOwner(start.printer, start.jobId, user);
    });
    auto claim = std::make_unique<PortClaim>(labelWait_);
    // The port's writes follow the raw writes' stream the claim keeps (until the claim goes).
    if (const auto port = monitor_.Find(portName)) port->SetRecord(&claim->Record());
    server->SetClaim(claim.get());
    // Each job sent back is on record before its backend hears it, so that a daemon killed
    // during the run leaves it to the next one to release; one whose backend was gone waits
    // nowhere, and comes off the record once the spooler shows it ended.
    server->SetSendBackHook([this](const JobRequest& start, JobServer::SendBack stage) {
        switch (stage) {
            case JobServer::SendBack::Keeping:
                letGo_.Keep(start.jobId, start.printer, start.user);
                break;
            case JobServer::SendBack::Told:
                letGo_.Hold(start.jobId);
                break;
            case JobServer::SendBack::Gone:
                letGo_.Add(start.jobId);
                break;
        }
    });
    PipeServer::Options pipeOptions;
    pipeOptions.trusted = trusted_;
    pipeOptions.mayPrint = [this, printerName](uid_t uid) { return access_.Judge(printerName, uid); };
    pipeOptions.relay = &relay_;
    pipeOptions.claim = claim.get();
    // A filter's transaction waits for its job's start only for a job the spooler holds.
    pipeOptions.jobWaiting = [this, printerName](std::uint32_t jobId) {
        return jobCheck_.Holds(printerName, jobId);
    };
    auto pipe = std::make_unique<PipeServer>(monitor_, portName, std::move(pipeOptions));
    ClaimServer::Options claimOptions;
    // Root, the daemon's own user and the operators hold the printer; the trusted users of the
    // pipe socket do not, and the filters' account never does.
    claimOptions.owners = {0, ::geteuid()};
    if (const uid_t lp = UserId("lp"); lp != static_cast<uid_t>(-1)) claimOptions.never = {lp};
    claimOptions.operatorGroup = operatorGroup_;
    claimOptions.letGo = [this](std::uint32_t jobId) { letGo_.Add(jobId); };
    // The claim server stops before the pipe server goes (ClosePort).
    claimOptions.readHolds = [pipe = pipe.get()](std::chrono::milliseconds wait) {
        return pipe->ReadHolds(wait);
    };
    claimOptions.closeRaw = [pipe = pipe.get()] { return pipe->CloseRawStream(); };
    auto claimServer = std::make_unique<ClaimServer>(*claim, portName, std::move(claimOptions));
    if (!server->Start(error) || !pipe->Start(error) || !claimServer->Start(error)) {
        server->Stop();
        claimServer->Stop();
        pipe->Stop();
        if (const auto port = monitor_.Find(portName)) port->SetRecord(nullptr);
        monitor_.ClosePort(portName);
        return false;
    }
    servers_.emplace(name, std::move(server));
    pipes_.emplace(name, std::move(pipe));
    claimServers_.emplace(name, std::move(claimServer));
    claims_.emplace(name, std::move(claim));
    std::fprintf(stderr, "qovaslm: opened %s for %s\n", portName.c_str(), printerName.c_str());
    return true;
}

void MonitorDaemon::ClosePort(const std::string& name) {
    const auto it = servers_.find(name);
    if (it == servers_.end()) return;
    // The job and pipe servers first: they end a running job or file print while the port is
    // still there. The claim server, which asks the pipe server what the printer holds, stops
    // before the pipe server goes.
    it->second->Stop();
    servers_.erase(it);
    if (const auto claim = claimServers_.find(name); claim != claimServers_.end()) {
        claim->second->Stop();
        claimServers_.erase(claim);
    }
    if (const auto pipe = pipes_.find(name); pipe != pipes_.end()) {
        pipe->second->Stop();
        pipes_.erase(pipe);
    }
    if (const auto port = monitor_.Find(name)) port->SetRecord(nullptr);
    claims_.erase(name);
    monitor_.ClosePort(name);
    std::fprintf(stderr, "qovaslm: closed %s\n", name.c_str());
}

bool MonitorDaemon::Rescan(std::string* error) {
    std::lock_guard lock(mutex_);
    const auto ports = QueuePorts(error);
    if (!ports) return false;
    std::vector<std::string> wanted;
    refused_.clear();
    for (const auto& [port, printer] : *ports) {
        wanted.push_back(MonitorPort::NormalName(port));
        std::string why;
        if (!OpenPort(port, printer, &why)) {
            std::fprintf(stderr, "qovaslm: queue %s: cannot open %s: %s\n", printer.c_str(), port.c_str(),
                         why.c_str());
            refused_[MonitorPort::NormalName(port)] = why.empty() ? "the port cannot be opened" : why;
        }
    }
    std::vector<std::string> gone;
    for (const auto& [name, server] : servers_) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) gone.push_back(name);
    }
    for (const std::string& name : gone) ClosePort(name);
    return true;
}

void MonitorDaemon::ServeControl(std::chrono::milliseconds slice) {
    if (!control_) return;
    // Whom it does not serve is closed as he is accepted, and the next one taken at once: a
    // flood of them empties the backlog rather than filling it.
    const auto served = [this](const std::optional<ipc::PeerCredentials>& peer) {
        return peer && (peer->uid == 0 || peer->uid == ::geteuid() ||
                        std::find(trusted_.begin(), trusted_.end(), peer->uid) != trusted_.end());
    };
    auto client = control_->Accept(slice);
    for (int accepted = 1; client && !served(client->Peer()); ++accepted) {
        if (accepted >= WaitingConnections::kAcceptBurst) return;
        client = control_->Accept(0ms);
    }
    if (!client) return;
    bool truncated = false;
    const auto request = client->Receive(kMaxPortNameBytes, 2s, nullptr, &truncated);
    if (!request || truncated || request->empty()) return;
    const std::string portName(request->begin(), request->end());
    if (!monitor_.Find(portName)) Rescan();
    if (monitor_.Find(portName)) {
        client->Send(U32(kControlOpen));
        return;
    }
    // A queue's port the daemon will not open: the backend tells the job's log why.
    std::vector<std::uint8_t> reply = U32(kControlUnknown);
    {
        std::lock_guard lock(mutex_);
        if (const auto it = refused_.find(MonitorPort::NormalName(portName)); it != refused_.end()) {
            reply = U32(kControlRefused);
            const std::string_view why = std::string_view(it->second).substr(0, kMaxRefusalBytes);
            reply.insert(reply.end(), why.begin(), why.end());
        }
    }
    client->Send(reply);
}

void MonitorDaemon::Stop() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [name, server] : servers_) names.push_back(name);
    for (const std::string& name : names) ClosePort(name);
    monitor_.CloseAll();
    relay_.Stop();
    control_.reset();
}

bool MonitorDaemon::WithPipe(const std::string& portName, const std::function<void(PipeServer&)>& use) {
    std::lock_guard lock(mutex_);
    const auto it = pipes_.find(MonitorPort::NormalName(portName));
    if (it == pipes_.end()) return false;
    use(*it->second);
    return true;
}

std::vector<std::string> MonitorDaemon::OpenPorts() const {
    return monitor_.PortNames();
}

}  // namespace brisquel::monitor
