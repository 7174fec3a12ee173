// The driver's client asking the virtual printer for items through a minimal stand-in for the
// language monitor's socket: one request per connection, the packet written to the printer,
// what it sends back returned as the reply.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/MonitorPipeMessage.h"
#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/common/StatusPackets.h"
#include "platform/ipc/SeqPacketSocket.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/support/TempRoot.h"

namespace brisquel::sim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
constexpr const char* kPort = "qovas:/dev/usb/lp0";

class MonitorStandIn {
public:
    // Listens before the thread starts, so a client can connect as soon as the constructor
    // returns. The in-class initializers, `stop_` among them, have run before this body, so Serve
    // finds them set.
    explicit MonitorStandIn(StatusPrinter& printer) : printer_(printer) {
        const auto path = driver::PipeClient::SocketPath(kPort);
        std::filesystem::create_directories(path.parent_path());
        listener_.emplace(std::move(*ipc::SeqPacketListener::Listen(path)));
        thread_ = std::thread([this] { Serve(); });
    }
    // Serve looks at `stop_` between clients, so the join takes up to one 20 ms accept, or longer
    // while a client is being served. The join must come before the members Serve uses are
    // destroyed.
    ~MonitorStandIn() {
        stop_ = true;
        thread_.join();
    }

private:
    void Serve() {
        while (!stop_) {
            auto client = listener_->Accept(20ms);
            if (!client) continue;
            auto bytes = client->Receive(driver::kMaxPipeMessageBytes, 2s);
            auto request = bytes ? driver::ParsePipeRequest(*bytes) : std::nullopt;
            // Leaves the client without any reply. For a printer that has gone away the driver
            // then sees pipe result 0, distinct from the explicit no-reply code below.
            if (!request || request->code != driver::kPipeTransaction || printer_.Disconnected()) continue;
            printer_.Write(request->data);
            Bytes reply = printer_.Read();
            driver::PipeReply answer{driver::kPipeNoReply, 0, {}};
            if (!reply.empty()) {
                // Cuts the reply to the asker's size less 4: a request with size 64 gets at most
                // 60 bytes.
                if (reply.size() > request->size - 4) reply.resize(request->size - 4);
                answer = {driver::kPipeReplyData, 0, reply};
            }
            // Sent after the printer has handled the packet, so a test whose request has returned
            // can look at the printer's items.
            client->Send(driver::EncodePipeReply(answer));
        }
    }

    StatusPrinter& printer_;
    std::optional<ipc::SeqPacketListener> listener_;
    std::thread thread_;
    // Atomic because the destructor sets it on the test's thread while Serve reads it on its own.
    std::atomic<bool> stop_{false};
};

// Member order matters: `monitor_` refers to `printer_`, and destruction in reverse joins the
// serving thread while the printer still exists.
class GetItemThroughSocketTest : public ::testing::Test {
protected:
    test::TempRoot root_;
    StatusPrinter printer_;
    MonitorStandIn monitor_{printer_};
    driver::PrinterChannel channel_{"disc1", kPort};
};

TEST_F(GetItemThroughSocketTest, ReadsItemsOfTheVirtualPrinter) {
    driver::ItemResult id = driver::GetItem(channel_, 0x0013);
    ASSERT_TRUE(id.ok);
    EXPECT_EQ(id.value, driver::kDeviceIdentifier);
    EXPECT_EQ(id.pipeResult, driver::kPipeReplyData);

    // All bits set must come back as a plain value and not be taken for a failed read.
    printer_.SetItem(driver::BidiItem::Number(0x0013, 4, 0xFFFFFFFF));
    id = driver::GetItem(channel_, 0x0013);
    ASSERT_TRUE(id.ok);
    EXPECT_EQ(id.value, 0xFFFFFFFFu);

    EXPECT_FALSE(driver::GetItem(channel_, 0x7777).ok);
}

TEST_F(GetItemThroughSocketTest, FragmentedSilentAndVanishedPrintersFail) {
    printer_.SetFragmentReplies(true);
    driver::ItemResult r = driver::GetItem(channel_, 0x0013);
    EXPECT_FALSE(r.ok);
    // Data did arrive, so the failure lies in the fragmented packet and not in the transport.
    EXPECT_EQ(r.pipeResult, driver::kPipeReplyData);
    printer_.SetFragmentReplies(false);

    printer_.SetSilent(true);
    r = driver::GetItem(channel_, 0x0013);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.pipeResult, driver::kPipeNoReply);
    printer_.SetSilent(false);

    printer_.Disconnect();
    r = driver::GetItem(channel_, 0x0013);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.pipeResult, 0u);
}

TEST_F(GetItemThroughSocketTest, SettingItemsThroughTheChannelChangesThePrinter) {
    const auto reply = channel_.Transact(driver::SetCartridgesPacket(3, 1));
    EXPECT_TRUE(reply.answered);
    EXPECT_EQ(printer_.ItemValue(0x0100), 0x50u);
    EXPECT_EQ(printer_.ItemValue(0x0200), 0x30u);
}

}  // namespace
}  // namespace brisquel::sim
