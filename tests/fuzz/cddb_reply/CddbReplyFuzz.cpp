// The query reply parser (HTTP header, reply code, result lines) on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "devicectl/cddb/CddbReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const std::string_view body = brisquel::cddb::SkipHttpHeader(reply);
    std::vector<brisquel::cddb::CCDDBQueryResult> results;
    const int code = brisquel::cddb::ParseQueryReply(body, &results);
    if (code < -1 || code > 999) __builtin_trap();
    if (!results.empty() && code != 200 && !brisquel::cddb::IsListCode(code)) __builtin_trap();
    return 0;
}
