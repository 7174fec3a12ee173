#pragma once

#include <string>

namespace brisquel::devices::fixture {

// The description of one unit as start-up sees it: a hub with the printer's USB device (an
// lp port below its interface), the serial bridge (a tty below it) and the drive's USB
// device (an optical block device below it). `prefix` keeps the ids of several units apart.
inline std::string UnitDescription(const std::string& prefix, const std::string& serial) {
    const std::string p = prefix;
    return "[node " + p +
           "hub]\nsubsystem=usb\ndevtype=usb_device\nvendor=0424\nproduct=2514\n"
           "[node " +
           p + "printer]\nparent=" + p +
           "hub\nsubsystem=usb\ndevtype=usb_device\n"
           "vendor=1a2b\nproduct=0c0d\nserial=" +
           serial +
           "\nmodel=Disc Printer\n"
           "[node " +
           p + "printer-if]\nparent=" + p +
           "printer\nsubsystem=usb\ndevtype=usb_interface\n"
           "[node " +
           p + "lp]\nparent=" + p +
           "printer-if\nsubsystem=usbmisc\ndevnode=/dev/usb/lp0\n"
           "[node " +
           p + "bridge]\nparent=" + p +
           "hub\nsubsystem=usb\ndevtype=usb_device\n"
           "vendor=10c4\nproduct=ea60\n"
           "[node " +
           p + "tty]\nparent=" + p +
           "bridge\nsubsystem=tty\ndevnode=/dev/ttyUSB0\n"
           "[node " +
           p + "drive]\nparent=" + p +
           "hub\nsubsystem=usb\ndevtype=usb_device\n"
           "vendor=0e8d\nproduct=1806\n"
           "[node " +
           p + "sr]\nparent=" + p + "drive\nsubsystem=block\ndevtype=disk\ndevnode=/dev/sr0\ncdrom=1\n";
}

}  // namespace brisquel::devices::fixture
