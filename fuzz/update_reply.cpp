// Any bytes as the update server's reply: the number is short or absent, never read past
// the reply, and a newer version only ever comes from status 200.
#include "shell/UpdateReply.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const std::optional<int> version = ParseUpdateVersion(reply);
    if (version && (*version < 0 || *version > 99999900)) std::abort();
    int remote = 0;
    const UpdateResult result = EvaluateUpdateReply(200, reply, 48000, &remote);
    if (result == UpdateResult::Newer && (!version || remote != *version || remote <= 48000)) std::abort();
    if (EvaluateUpdateReply(500, reply, 48000, &remote) != UpdateResult::NoTransfer) std::abort();
    FormatUpdateVersion(remote);
    IsWebRoot(reply);
    return 0;
}
