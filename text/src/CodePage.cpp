#include "text/CodePage.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TextInternal.h"

// Code page 936 is ICU's Windows-936 table ("windows-936-2000": 0x80 is the euro
// sign, 0xFF a one-byte character). ICU converters keep state, so every thread
// has its own. The GBK work goes through two lookup tables that are read out of
// that same converter at first use; whatever the tables do not cover (malformed
// bytes, characters GBK lacks, surrogates) goes to the converter itself, so the
// results are ICU's throughout. UTF-8 uses ICU's UTF-8 string routines.

using text_internal::untilZero;

namespace {

constexpr const char* kGbkConverterName = "windows-936-2000";
// What code page 936 writes for a character it lacks.
constexpr char kGbkDefaultCharacter = '?';

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr openConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) converter.reset();
    return converter;
}

// The calling thread's GBK converter, substituting malformed input (ICU's default).
UConverter* threadGbkConverter() {
    thread_local const ConverterPtr converter = openConverter(kGbkConverterName);
    if (converter) ucnv_reset(converter.get());
    return converter.get();
}

// Output appended to a string. Room is reserved ahead and never zero-filled, so
// a large result is written once, in place.
template <typename Char>
struct Output {
    std::basic_string<Char>& buffer;

    void reserve(std::size_t more) {
        const std::size_t wanted = buffer.size() + more;
        if (wanted > buffer.capacity()) buffer.reserve(std::max(wanted, 2 * buffer.capacity()));
    }
    void put(Char c) { buffer.push_back(c); }
    void append(std::basic_string_view<Char> items) { buffer.append(items); }
    // Lets write fill up to room units at the end; keeps the count it returns.
    template <typename Write>
    void writeAtEnd(std::size_t room, Write write) {
        const std::size_t at = buffer.size();
        buffer.resize(at + room);
        buffer.resize(at + write(buffer.data() + at, room));
    }
};

// Appends what converter makes of input, substituting what is malformed or missing
// in the target. convert is ucnv_toUnicode or ucnv_fromUnicode, which share a shape.
template <typename In, typename Out, typename Convert>
void runConverter(Convert convert, UConverter* converter, std::basic_string_view<In> input,
                  std::basic_string<Out>& out) {
    if (!converter || input.empty()) return;
    const In* source = input.data();
    std::size_t written = out.size();
    out.resize(written + 2 * input.size() + 8);
    while (true) {
        Out* target = out.data() + written;
        UErrorCode status = U_ZERO_ERROR;
        convert(converter, &target, out.data() + out.size(), &source, input.data() + input.size(), nullptr, true,
                &status);
        written = static_cast<std::size_t>(target - out.data());
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
        out.resize(out.size() * 2);
    }
    out.resize(written);
}

void icuToUtf16(UConverter* converter, std::string_view bytes, std::u16string& out) {
    runConverter(ucnv_toUnicode, converter, bytes, out);
}

void icuFromUtf16(UConverter* converter, std::u16string_view units, std::string& out) {
    runConverter(ucnv_fromUnicode, converter, units, out);
}

constexpr char16_t kNoUnit = 0xFFFF;  // U+FFFF is a noncharacter no GBK byte maps to

struct GbkTables {
    bool asciiIdentity = false;          // bytes 0x01..0x7F are the characters U+0001..U+007F both ways
    std::array<char16_t, 256> single{};  // one-byte characters; kNoUnit for the rest
    std::vector<char16_t> pair;          // [lead << 8 | trail]; 0 where ICU must decide
    std::vector<std::uint16_t> fromBmp;  // a byte (< 0x100) or lead << 8 | trail; 0 where ICU must decide
};

// Runs converter over the whole input with a callback that skips what it cannot
// convert, and reports for every output unit the input offset it came from.
void convertWithOffsets(UConverter* converter, std::string_view bytes, std::u16string& units,
                        std::vector<int32_t>& offsets) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    units.assign(bytes.size() + 1, u'\0');
    offsets.assign(bytes.size() + 1, -1);
    const char* source = bytes.data();
    UChar* target = units.data();
    ucnv_toUnicode(converter, &target, units.data() + units.size(), &source, source + bytes.size(), offsets.data(),
                   true, &status);
    units.resize(static_cast<std::size_t>(target - units.data()));
    offsets.resize(units.size());
}

GbkTables buildGbkTables() {
    GbkTables tables;
    tables.single.fill(kNoUnit);
    tables.pair.assign(0x10000, 0);
    tables.fromBmp.assign(0x10000, 0);
    const ConverterPtr converter = openConverter(kGbkConverterName);
    if (!converter) return tables;

    std::u16string units;
    std::vector<int32_t> offsets;

    // Every byte followed by a space: a unit at the byte's own offset is a one-byte character.
    std::string probe;
    for (int byte = 1; byte < 0x100; ++byte) probe.append({static_cast<char>(byte), ' '});
    // Whether output unit k is the only one that came from its input offset.
    const auto soleUnit = [&units, &offsets](std::size_t k) {
        return offsets[k] >= 0 && (k == 0 || offsets[k - 1] != offsets[k]) &&
               (k + 1 == units.size() || offsets[k + 1] != offsets[k]);
    };
    convertWithOffsets(converter.get(), probe, units, offsets);
    for (std::size_t k = 0; k < units.size(); ++k) {
        if (soleUnit(k) && offsets[k] % 2 == 0 && !U16_IS_SURROGATE(units[k]))
            tables.single[offsets[k] / 2 + 1] = units[k];
    }

    // Every lead byte with every trail byte, then a space that ends whatever is left:
    // a unit at the lead byte's offset is the pair's character.
    probe.clear();
    std::vector<int> pairIndex;
    for (int lead = 0x80; lead < 0x100; ++lead) {
        if (tables.single[lead] != kNoUnit) continue;
        for (int trail = 1; trail < 0x100; ++trail) {
            probe.append({static_cast<char>(lead), static_cast<char>(trail), ' '});
            pairIndex.push_back(lead << 8 | trail);
        }
    }
    ucnv_reset(converter.get());
    convertWithOffsets(converter.get(), probe, units, offsets);
    for (std::size_t k = 0; k < units.size(); ++k) {
        if (soleUnit(k) && offsets[k] % 3 == 0 && !U16_IS_SURROGATE(units[k]) && units[k] != 0) {
            tables.pair[pairIndex[offsets[k] / 3]] = units[k];
        }
    }

    // Every BMP unit but the surrogates; bytes at a unit's offset are its character.
    std::u16string bmp;
    for (char32_t unit = 1; unit < 0x10000; ++unit) {
        if (!U16_IS_SURROGATE(unit)) bmp.push_back(static_cast<char16_t>(unit));
    }
    std::string bytes(2 * bmp.size() + 8, '\0');
    std::vector<int32_t> byteOffsets(bytes.size(), -1);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter.get());
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    const UChar* source = bmp.data();
    char* target = bytes.data();
    ucnv_fromUnicode(converter.get(), &target, bytes.data() + bytes.size(), &source, source + bmp.size(),
                     byteOffsets.data(), true, &status);
    const std::size_t produced = static_cast<std::size_t>(target - bytes.data());
    for (std::size_t k = 0; k < produced;) {
        std::size_t width = 1;
        while (k + width < produced && byteOffsets[k + width] == byteOffsets[k]) ++width;
        const auto first = static_cast<unsigned char>(bytes[k]);
        const bool known = byteOffsets[k] >= 0;  // without an offset ICU keeps deciding
        const char16_t unit = known ? bmp[static_cast<std::size_t>(byteOffsets[k])] : u'\0';
        if (known && width == 1 && first != 0) {
            tables.fromBmp[unit] = first;
        } else if (known && width == 2 && first >= 0x80) {
            tables.fromBmp[unit] = static_cast<std::uint16_t>(first << 8 | static_cast<unsigned char>(bytes[k + 1]));
        }
        k += width;
    }
    tables.asciiIdentity = true;
    for (char16_t unit = 1; unit < 0x80; ++unit) {
        if (tables.single[unit] != unit || tables.fromBmp[unit] != unit) tables.asciiIdentity = false;
    }
    return tables;
}

// Length of the run of bytes below 0x80 at the start of bytes.
std::size_t asciiRun(std::string_view bytes) {
    std::size_t length = 0;
    // Eight bytes at a time while none of them has its high bit set.
    for (std::uint64_t word = 0; length + 8 <= bytes.size(); length += 8) {
        std::memcpy(&word, bytes.data() + length, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (length < bytes.size() && static_cast<unsigned char>(bytes[length]) < 0x80) ++length;
    return length;
}

const GbkTables& gbkTables() {
    static const GbkTables tables = buildGbkTables();
    return tables;
}

// Receives the units of decoded GBK as UTF-16. Room for one unit per input byte is
// reserved beforehand.
struct Utf16Sink {
    Output<char16_t> out;
    void reserveFor(std::size_t bytes) { out.reserve(bytes); }
    void unit(char16_t unit) { out.put(unit); }
    void units(std::u16string_view units) { out.append(units); }
    void ascii(std::string_view bytes) {
        const std::size_t at = out.buffer.size();
        out.buffer.resize(at + bytes.size());
        std::transform(bytes.begin(), bytes.end(), out.buffer.begin() + static_cast<std::ptrdiff_t>(at),
                       [](char byte) { return static_cast<char16_t>(byte); });
    }
};

// Receives the units of decoded GBK as UTF-8, three bytes at most per unit.
struct Utf8Sink {
    Output<char> out;
    // Chinese text takes half as many bytes again; more grows the output.
    void reserveFor(std::size_t bytes) { out.reserve(bytes + bytes / 2); }
    void ascii(std::string_view bytes) { out.append(bytes); }
    void unit(char16_t unit) {
        if (unit < 0x80) {
            out.put(static_cast<char>(unit));
        } else if (unit < 0x800) {
            out.put(static_cast<char>(0xC0 | unit >> 6));
            out.put(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            out.put(static_cast<char>(0xE0 | unit >> 12));
            out.put(static_cast<char>(0x80 | (unit >> 6 & 0x3F)));
            out.put(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    void units(std::u16string_view units);
};

// UTF-8 of units, U+FFFD for a lone surrogate, as ICU writes it.
void appendUtf8(std::u16string_view units, Output<char>& out) {
    if (units.empty()) return;
    out.writeAtEnd(3 * units.size(), [&units](char* target, std::size_t room) {
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strToUTF8WithSub(target, static_cast<int32_t>(room), &length, units.data(),
                           static_cast<int32_t>(units.size()), 0xFFFD, nullptr, &status);
        return U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0;
    });
}

void Utf8Sink::units(std::u16string_view units) { appendUtf8(units, out); }

// Decodes GBK into sink. Characters the tables hold are looked up; from a byte they
// do not cover, ICU decides up to the next two bytes below 0x80 in a row, after which
// it is back at a character boundary whatever came before.
template <typename Sink>
void decodeGbk(std::string_view bytes, Sink& sink) {
    const GbkTables& tables = gbkTables();
    const std::size_t size = bytes.size();
    sink.reserveFor(size);
    std::size_t pos = 0;
    while (pos < size) {
        const auto byte = static_cast<unsigned char>(bytes[pos]);
        if (byte < 0x80 && tables.asciiIdentity) {
            const std::size_t run = asciiRun(bytes.substr(pos));
            sink.ascii(bytes.substr(pos, run));
            pos += run;
            continue;
        }
        const char16_t single = tables.single[byte];
        if (single != kNoUnit) {
            sink.unit(single);
            ++pos;
            continue;
        }
        if (pos + 1 < size) {
            const char16_t unit = tables.pair[byte << 8 | static_cast<unsigned char>(bytes[pos + 1])];
            if (unit != 0) {
                sink.unit(unit);
                pos += 2;
                continue;
            }
        }
        std::size_t end = pos + 2;
        while (end < size &&
               (static_cast<unsigned char>(bytes[end]) >= 0x80 || static_cast<unsigned char>(bytes[end - 1]) >= 0x80)) {
            ++end;
        }
        end = std::min(end + 1, size);
        std::u16string decided;
        icuToUtf16(threadGbkConverter(), bytes.substr(pos, end - pos), decided);
        sink.units(decided);
        sink.reserveFor(size - end);
        pos = end;
    }
}

// The units of the default-ignorable character at pos (one, or two for a
// surrogate pair), 0 when there is none. ICU drops such a character where the
// target lacks it; GBK writes its default character for it like for any other.
std::size_t ignorableAt(std::u16string_view units, std::size_t pos) {
    UChar32 c = units[pos];
    std::size_t width = 1;
    if (U16_IS_LEAD(c) && pos + 1 < units.size() && U16_IS_TRAIL(units[pos + 1])) {
        c = U16_GET_SUPPLEMENTARY(c, units[pos + 1]);
        width = 2;
    }
    return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ? width : 0;
}

// Encodes UTF-16 units (no zero unit) as GBK into out. A default-ignorable character
// the table does not cover becomes "?". From any other unit the table does not
// cover, ICU decides up to and including the next unit it covers (after which no
// surrogate is pending), or up to the next such default-ignorable character.
void encodeGbk(std::u16string_view units, Output<char>& out) {
    const GbkTables& tables = gbkTables();
    const std::size_t size = units.size();
    out.reserve(size);
    std::size_t pos = 0;
    while (pos < size) {
        const std::uint16_t code = tables.fromBmp[units[pos]];
        if (code >= 0x100) {
            out.put(static_cast<char>(code >> 8));
            out.put(static_cast<char>(code & 0xFF));
            ++pos;
            continue;
        }
        if (code != 0) {
            out.put(static_cast<char>(code));
            ++pos;
            continue;
        }
        if (const std::size_t width = ignorableAt(units, pos)) {
            out.put(kGbkDefaultCharacter);
            pos += width;
            continue;
        }
        std::size_t end = pos + 1;
        while (end < size && tables.fromBmp[units[end]] == 0 && ignorableAt(units, end) == 0) ++end;
        if (end < size && tables.fromBmp[units[end]] != 0) ++end;
        std::string decided;
        icuFromUtf16(threadGbkConverter(), units.substr(pos, end - pos), decided);
        out.append(decided);
        pos = end;
    }
}

std::u16string_view untilZeroUnit(std::u16string_view units) {
    return units.substr(0, std::min(units.find(u'\0'), units.size()));
}

// UTF-16 of UTF-8, U+FFFD for each maximal malformed part, as ICU reads it.
void appendUtf16(std::string_view utf8, Output<char16_t>& out) {
    if (utf8.empty()) return;
    // A unit never takes less than a byte.
    out.writeAtEnd(utf8.size(), [&utf8](char16_t* target, std::size_t room) {
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(target, static_cast<int32_t>(room), &length, utf8.data(),
                             static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
        return U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0;
    });
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string units;
    Output<char16_t> out{units};
    appendUtf16(utf8, out);
    return units;
}

Text utf16ToUtf8(std::u16string_view units) {
    Text utf8;
    Output<char> out{utf8};
    appendUtf8(untilZeroUnit(units), out);
    return utf8;
}

// The BMP code point of the well-formed two- or three-byte UTF-8 sequence at pos, and
// its length; a length of 0 for anything else (ICU reads those).
std::pair<char16_t, std::size_t> wellFormedBmpSequence(std::string_view utf8, std::size_t pos) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
    const unsigned char lead = at(pos);
    const auto isTrail = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF && pos + 1 < utf8.size() && isTrail(at(pos + 1))) {
        return {static_cast<char16_t>((lead & 0x1F) << 6 | (at(pos + 1) & 0x3F)), 2};
    }
    if (lead >= 0xE0 && lead <= 0xEF && pos + 2 < utf8.size() && isTrail(at(pos + 1)) && isTrail(at(pos + 2))) {
        const auto unit = static_cast<char16_t>((lead & 0x0F) << 12 | (at(pos + 1) & 0x3F) << 6 | (at(pos + 2) & 0x3F));
        if (unit >= 0x800 && !U16_IS_SURROGATE(unit)) return {unit, 3};
    }
    return {0, 0};
}

// Where a base character and the combining marks after it have one precomposed
// character in GBK, that character replaces them; other sequences stay as they are.
std::u16string precomposeForGbk(std::u16string_view units) {
    const auto isMark = [](char16_t unit) { return unit >= 0x300 && u_getCombiningClass(unit) != 0; };
    if (std::none_of(units.begin() + (units.empty() ? 0 : 1), units.end(), isMark)) return std::u16string(units);

    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    const GbkTables& tables = gbkTables();
    std::u16string result;
    result.reserve(units.size());
    for (std::size_t pos = 0; pos < units.size(); ++pos) {
        char16_t current = units[pos];
        while (U_SUCCESS(status) && pos + 1 < units.size() && isMark(units[pos + 1])) {
            const UChar32 composed = unorm2_composePair(nfc, current, units[pos + 1]);
            if (composed < 0 || composed > 0xFFFF || tables.fromBmp[static_cast<std::size_t>(composed)] == 0) break;
            current = static_cast<char16_t>(composed);
            ++pos;
        }
        result.push_back(current);
    }
    return result;
}

// The UTF-16 units of text read in codePage; nothing when the code page is unknown.
std::optional<std::u16string> decodeCodePage(std::string_view text, int codePage) {
    text = untilZero(text);
    std::u16string units;
    if (codePage == kCodePageSystem || codePage == kCodePageGbk) {
        units = gbkToUtf16(text);
    } else if (codePage == kCodePageUtf8) {
        units = utf8ToUtf16(text);
    } else if (const ConverterPtr other = openConverter(("windows-" + std::to_string(codePage)).c_str())) {
        icuToUtf16(other.get(), text, units);
    } else {
        return std::nullopt;
    }
    return units;
}

// The units written in codePage, up to the first zero byte; empty when the code page is unknown.
Text encodeCodePage(std::u16string_view units, int codePage) {
    units = untilZeroUnit(units);
    Text bytes;
    if (codePage == kCodePageSystem || codePage == kCodePageGbk) {
        Output<char> out{bytes};
        encodeGbk(units, out);
    } else if (codePage == kCodePageUtf8) {
        bytes = utf16ToUtf8(units);
    } else if (const ConverterPtr other = openConverter(("windows-" + std::to_string(codePage)).c_str())) {
        icuFromUtf16(other.get(), units, bytes);
    }
    bytes.resize(untilZero(bytes).size());
    return bytes;
}

ByteSet unitsToWideBytes(std::u16string_view units) {
    ByteSet wide(2 * units.size() + 2, 0);  // ends with the zero unit
    for (std::size_t k = 0; k < units.size(); ++k) {
        wide[2 * k] = static_cast<std::uint8_t>(units[k] & 0xFF);
        wide[2 * k + 1] = static_cast<std::uint8_t>(units[k] >> 8);
    }
    return wide;
}

// floor(size / 2) little-endian units, up to the first zero unit.
std::u16string wideBytesToUnits(const ByteSet& wide) {
    std::u16string units;
    units.reserve(wide.size() / 2);
    for (std::size_t k = 0; k + 1 < wide.size(); k += 2) {
        const auto unit = static_cast<char16_t>(wide[k] | wide[k + 1] << 8);
        if (unit == 0) break;
        units.push_back(unit);
    }
    return units;
}

}  // namespace

ByteSet toWideBytes(std::string_view text, int codePage) {
    const std::optional<std::u16string> units = decodeCodePage(text, codePage);
    return units ? unitsToWideBytes(*units) : ByteSet();
}

Text fromWideBytes(const ByteSet& wide, int codePage) { return encodeCodePage(wideBytesToUnits(wide), codePage); }

std::u16string codePageToUtf16(std::string_view text, int codePage) {
    return decodeCodePage(text, codePage).value_or(std::u16string());
}

Text utf16ToCodePage(std::u16string_view units, int codePage) { return encodeCodePage(units, codePage); }

Text gbkToUtf8(std::string_view gbk) {
    Text utf8;
    Utf8Sink sink{{utf8}};
    decodeGbk(untilZero(gbk), sink);
    return utf8;
}

Text utf8ToGbk(std::string_view utf8) {
    utf8 = untilZero(utf8);
    const GbkTables& tables = gbkTables();
    // A character takes no more bytes in GBK than in UTF-8, and what GBK lacks or what
    // is malformed becomes one "?" per character or malformed part, so the result
    // fits in as many bytes as the input: it is written in place and cut to size.
    Text gbk(utf8.size(), '\0');
    std::size_t written = 0;
    const auto put = [&gbk, &written](std::string_view bytes) {
        if (written + bytes.size() > gbk.size()) gbk.resize(std::max(written + bytes.size(), 2 * gbk.size()));
        std::memcpy(gbk.data() + written, bytes.data(), bytes.size());
        written += bytes.size();
    };
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[pos]);
        if (byte < 0x80 && tables.asciiIdentity) {
            const std::size_t run = asciiRun(utf8.substr(pos));
            put(utf8.substr(pos, run));
            pos += run;
            continue;
        }
        const auto [unit, length] =
            byte < 0x80 ? std::pair<char16_t, std::size_t>{byte, 1} : wellFormedBmpSequence(utf8, pos);
        const std::uint16_t code = length ? tables.fromBmp[unit] : 0;
        if (code >= 0x100) {
            const char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            put({pair, 2});
            pos += length;
        } else if (code != 0) {
            const char single = static_cast<char>(code);
            put({&single, 1});
            pos += length;
        } else {
            // ICU reads up to and including the next byte below 0x80, which ends any sequence.
            std::size_t end = pos + 1;
            while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) >= 0x80) ++end;
            end = std::min(end + 1, utf8.size());
            Text decided;
            Output<char> out{decided};
            encodeGbk(utf8ToUtf16(utf8.substr(pos, end - pos)), out);
            put(decided);
            pos = end;
        }
    }
    gbk.resize(written);
    return gbk;
}

ByteSet gbkToWideBytes(std::string_view gbk) { return toWideBytes(gbk, kCodePageGbk); }

Text wideBytesToGbk(const ByteSet& wide) { return utf16ToGbk(wideBytesToUnits(wide)); }

std::u16string gbkToUtf16(std::string_view gbk) {
    std::u16string units;
    Utf16Sink sink{{units}};
    decodeGbk(untilZero(gbk), sink);
    return units;
}

Text utf16ToGbk(std::u16string_view units) {
    Text gbk;
    Output<char> out{gbk};
    encodeGbk(precomposeForGbk(untilZeroUnit(units)), out);
    return gbk;
}
