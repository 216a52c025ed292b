// The method-call codec decoding arbitrary bytes from the other end of a channel.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "channel/method_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray message(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto call = channel::MethodCodec::decodeCall(message)) {
        // What decodes must encode and decode to the same call.
        const auto again = channel::MethodCodec::decodeCall(channel::MethodCodec::encodeCall(*call));
        if (!again || again->method != call->method) __builtin_trap();
    }
    channel::MethodCodec::decodeReply(message);
    return 0;
}
