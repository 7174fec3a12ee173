/*
 * Gives each client error a fixed English text for messages. The strings are literals, so callers
 * never free them.
 */
#include "devicectl/cddb/CddbTypes.h"

namespace brisquel::cddb {

const char* ToString(CddbError error) {
    // There is no default case, so compilers can warn when a new enumerator lacks its text.
    switch (error) {
        case CddbError::None:
            return "no error";
        case CddbError::InvalidArgument:
            return "the CDDB host name does not resolve or the request is malformed";
        case CddbError::MessageTooLong:
            return "the CDDB reply is too long";
        case CddbError::ProtocolNotSupported:
            return "the CDDB server's reply is not a valid CDDB answer";
        case CddbError::NetworkUnreachable:
            return "the CDDB server cannot be reached";
        case CddbError::ConnectionReset:
            return "the CDDB server closed the connection";
        case CddbError::TimedOut:
            return "the CDDB server did not answer in time";
        case CddbError::ConnectionRefused:
            return "the CDDB server refused the connection";
    }
    // Reached only by a number cast to the enum that matches no enumerator.
    return "unknown CDDB error";
}

}  // namespace brisquel::cddb
