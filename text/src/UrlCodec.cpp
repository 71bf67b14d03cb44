#include "text/UrlCodec.h"

#include <atomic>
#include <cstring>

#include "TextInternal.h"
#include "text/CodePage.h"

namespace {

std::atomic<PendingEventsHook> gPendingEventsHook{nullptr};

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool passesWithKeep(unsigned char byte) {
    return (byte >= 0x2C && byte <= 0x39) || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// Value of the byte after "%" at index: 0-15 for a hexadecimal digit of either case,
// -2 for any other byte (not found in the digit table), 0 past the end (an empty
// needle is found at position 1).
int digitValue(std::string_view text, std::size_t index) {
    if (index >= text.size()) return 0;
    const unsigned char byte = text_internal::byteAt(text, index);
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    return -2;
}

// Whether a "%" at index is followed by two hexadecimal digits.
bool startsEscape(std::string_view text, std::size_t index) {
    return text[index] == '%' && index + 2 < text.size() && digitValue(text, index + 1) >= 0 &&
           digitValue(text, index + 2) >= 0;
}

// percentEncode's loop into out, which has room for three bytes per byte; returns
// the bytes written. Whether escapes are kept is fixed per instance, so the loop
// that keeps none has no test for them.
template <bool kKeepEscapes>
std::size_t encodeBytes(std::string_view bytes, const PercentEncoding& encoding, char* const out) {
    // Copies, so the writes through out need not reload them.
    const PassesUnescaped passes = encoding.passes;
    void (*const afterEachByte)() = encoding.afterEachByte;
    std::size_t written = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = text_internal::byteAt(bytes, i);
        if (kKeepEscapes && byte == '%' && startsEscape(bytes, i)) {
            std::memcpy(out + written, bytes.data() + i, 3);
            written += 3;
            i += 2;
            if (afterEachByte != nullptr) {
                afterEachByte();
                afterEachByte();
            }
        } else if (passes != nullptr && passes(byte)) {
            out[written++] = static_cast<char>(byte);
        } else {
            out[written] = '%';
            out[written + 1] = kHexDigits[byte >> 4];
            out[written + 2] = kHexDigits[byte & 0xF];
            written += 3;
        }
        if (afterEachByte != nullptr) afterEachByte();
    }
    return written;
}

}  // namespace

void setPendingEventsHook(PendingEventsHook hook) { gPendingEventsHook.store(hook, std::memory_order_release); }

bool isUnreservedUrlByte(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

Text percentEncode(std::string_view bytes, const PercentEncoding& encoding) {
    bytes = text_internal::untilZero(bytes);
    Text encoded(3 * bytes.size(), '\0');
    const std::size_t written = encoding.keepEscapes ? encodeBytes<true>(bytes, encoding, encoded.data())
                                                     : encodeBytes<false>(bytes, encoding, encoded.data());
    encoded.resize(written);
    return encoded;
}

Text urlEncode(std::string_view text, bool keep, bool utf8) {
    const Text utf8Form = utf8 ? gbkToUtf8(text) : Text();
    return percentEncode(utf8 ? std::string_view(utf8Form) : text,
                         {.passes = keep ? passesWithKeep : nullptr,
                          .afterEachByte = gPendingEventsHook.load(std::memory_order_acquire)});
}

Text urlDecode(std::string_view text, bool utf8) { return urlDecode(Text(text_internal::untilZero(text)), utf8); }

Text urlDecode(Text&& text, bool utf8) {
    Text decoded = std::move(text);
    decoded.resize(text_internal::untilZero(decoded).size());
    // Decoded in place: a byte is written no later than it was read from.
    std::size_t written = 0;
    std::size_t pos = 0;
    while (pos < decoded.size()) {
        // Runs without "%" are moved whole.
        const void* percent = std::memchr(decoded.data() + pos, '%', decoded.size() - pos);
        const std::size_t runEnd = percent ? static_cast<const char*>(percent) - decoded.data() : decoded.size();
        std::memmove(decoded.data() + written, decoded.data() + pos, runEnd - pos);
        written += runEnd - pos;
        if (runEnd == decoded.size()) break;
        const int value = 16 * digitValue(decoded, runEnd + 1) + digitValue(decoded, runEnd + 2);
        const auto byte = static_cast<unsigned char>(static_cast<unsigned>(value) & 0xFFu);
        if (byte != 0) decoded[written++] = static_cast<char>(byte);
        pos = runEnd + 3;
    }
    decoded.resize(written);
    return utf8 ? utf8ToGbk(decoded) : decoded;
}
