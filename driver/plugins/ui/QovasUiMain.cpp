// qovasui: the printer's windows and set-up steps for one queue.
//   qovasui --properties <queue>   the queue's Properties window
//   qovasui --change-cartridges <queue>
//                                  the Properties window on its maintenance page with the
//                                  cartridge wizard running (the device library's manual
//                                  ink change)
//   qovasui --preferences <queue>  the user's printing preferences for the queue
//   qovasui --initialize <queue>   prepares a new queue (run by whoever creates it); no display
//   qovasui --popup <code> <queue> one of the numbered dialogs; its result is the exit status
//                                  (-1, an unknown code or a dialog that cannot be shown, as 255)
//   qovasui --notifier             shows the language monitor's dialogs for this user's jobs
//   qovasui --vendor-setup <text>  the cartridge identification wizard for the printer named
//                                  between the first and the last double quote of the text
//   qovasui --delete-printer <queue>
//                                  removes the queue (after a pause of ten seconds, so that the
//                                  caller can end first) and, with its driver's last queue,
//                                  the driver's settings; no display
//   qovasui --help | --version     on standard output, with no display
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/ToolUsage.h"
#include "driver/plugins/common/PrinterInitialize.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/UserDestination.h"
#include "driver/plugins/ui/MaintenanceDialogs.h"
#include "driver/plugins/ui/MaintenancePage.h"
#include "driver/plugins/ui/NotifierClient.h"
#include "driver/plugins/ui/PopupDialogs.h"
#include "driver/plugins/ui/PrinterRemoval.h"
#include "driver/plugins/ui/PrintingPreferencesPage.h"
#include "driver/plugins/ui/PropertiesWindow.h"
#include "driver/plugins/ui/SuppliesOrder.h"
#include "driver/plugins/ui/VendorSetup.h"
#include "platform/spooler/CupsSpooler.h"
#include "platform/ui/Pictures.h"

namespace {

using namespace brisquel;

constexpr ToolUsage kUsage(
    "qovasui",
    "usage: qovasui --properties QUEUE | --change-cartridges QUEUE | --preferences QUEUE\n"
    "       qovasui --initialize QUEUE\n"
    "       qovasui --popup CODE QUEUE | --notifier\n"
    "       qovasui --vendor-setup '\"QUEUE\"' | --delete-printer QUEUE\n"
    "       qovasui --help | --version\n");

int Usage() {
    return kUsage.Refuse();
}

bool KnownCommand(std::string_view option) {
    for (std::string_view known : {"--properties", "--change-cartridges", "--preferences", "--initialize",
                                   "--popup", "--notifier", "--delete-printer"}) {
        if (option == known) return true;
    }
    return option == driver::ui::kVendorSetupArgument;
}

int Fail(const std::string& error) {
    std::fprintf(stderr, "qovasui: %s\n", error.c_str());
    return 1;
}

int Preferences(const std::string& queue) {
    std::string error;
    const auto options = driver::ReadUserOptions(queue, &error);
    if (!options) return Fail(error);
    const std::uint32_t cartridgeClass = driver::PrinterSettings(queue).CurrentCartridgeClass();
    QDialog dialog;
    dialog.setWindowTitle(QObject::tr("%1 Printing Preferences").arg(QString::fromStdString(queue)));
    auto* layout = new QVBoxLayout(&dialog);
    auto* page = new driver::ui::PrintingPreferencesPage(queue, *options, cartridgeClass, &dialog);
    layout->addWidget(page);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, &dialog);
    layout->addWidget(buttons);
    auto apply = [&] {
        std::string why;
        if (page->Apply(&why)) return true;
        QMessageBox::warning(&dialog, dialog.windowTitle(), QString::fromStdString(why));
        return false;
    };
    QObject::connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, &dialog, apply);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (apply()) dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.exec();
    return 0;
}

int Properties(const std::string& queue, bool changeCartridges) {
    spooler::CupsSpooler spooler;
    std::string error;
    const auto printer = spooler.GetPrinter(queue, &error);
    if (!printer) return Fail(error);
    driver::ui::PropertiesWindow window(*printer, driver::ui::MaintenancePage::Factory());
    if (changeCartridges) {
        auto* page = window.findChild<driver::ui::MaintenancePage*>();
        if (page == nullptr) return Fail("the queue has no maintenance page: " + queue);
        window.tabs()->setCurrentWidget(page);
        QTimer::singleShot(0, page, &driver::ui::MaintenancePage::InstallCartridge);
    }
    window.exec();
    return 0;
}

int Popup(int argc, char** argv) {
    char* end = nullptr;
    const long code = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || code < INT_MIN || code > INT_MAX) return Usage();
    QApplication app(argc, argv);
    QApplication::setApplicationName("qovasui");
    brisquel::ui::UseThemeStandardIcons();
    driver::ui::PopupHooks hooks;
    hooks.maintenanceDialog = &driver::ui::ShowMaintenanceDialog;
    hooks.orderSupplies = [](const QString& printer) { driver::ui::OrderSuppliesForPrinter(printer); };
    return driver::ui::TuskPopupDialog(static_cast<int>(code), QString::fromLocal8Bit(argv[3]), nullptr,
                                       hooks) &
           0xFF;
}

int Notifier(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("qovasui");
    brisquel::ui::UseThemeStandardIcons();
    QApplication::setQuitOnLastWindowClosed(false);
    driver::ui::NotifierClient client;
    client.Start();
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (kUsage.Asked(argc, argv) || kUsage.VersionAsked(argc, argv)) return 0;
    if (argc > 1 && IsOption(argv[1]) && !KnownCommand(argv[1])) return kUsage.RefuseOption(argv[1]);
    if (argc == 2 && std::strcmp(argv[1], "--notifier") == 0) return Notifier(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--popup") == 0) return Popup(argc, argv);
    if (argc != 3) return Usage();
    const std::string command = argv[1];
    const std::string queue = argv[2];
    if (command == "--initialize") {
        spooler::CupsSpooler spooler;
        std::string error;
        return driver::InitializePrinter(spooler, queue, &error) ? 0 : Fail(error);
    }
    if (command == "--delete-printer") {
        spooler::CupsSpooler spooler;
        std::string error;
        const bool removed = driver::ui::OEMDeletePrinterDriver(spooler, queue, {}, &error);
        if (!error.empty()) std::fprintf(stderr, "qovasui: %s\n", error.c_str());
        return removed ? 0 : 1;
    }
    if (command != "--properties" && command != "--preferences" && command != "--change-cartridges" &&
        command != driver::ui::kVendorSetupArgument)
        return Usage();
    QApplication app(argc, argv);
    QApplication::setApplicationName("qovasui");
    brisquel::ui::UseThemeStandardIcons();
    // A queue that cannot be read shows nothing and is no error of the caller's.
    if (command == driver::ui::kVendorSetupArgument)
        return driver::ui::OEMStartVendorSetup(queue) == 1 ? 0 : 1;
    if (command == "--preferences") return Preferences(queue);
    return Properties(queue, command == "--change-cartridges");
}
