#include "app/QtText.h"

#include <string>

#include "text/CodePage.h"
#include "text/UrlCodec.h"

namespace {

// Unreserved bytes and the delimiters a URL may carry as they are. '#', '[' and
// ']' are left out: in the query part they would change how the URL is read.
bool isUrlSafe(unsigned char c) {
    return isUnreservedUrlByte(c) ||
           std::string_view(":/?@!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

QString toQString(std::string_view gbk) { return QString::fromStdU16String(gbkToUtf16(gbk)); }

Text fromQString(const QString& text) {
    return utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
}

QByteArray encodeUrlBytes(std::string_view gbkUrl) {
    const Text encoded = percentEncode(gbkUrl, {.passes = isUrlSafe, .keepEscapes = true});
    return QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size()));
}

QUrl urlFromGbk(std::string_view gbkUrl) { return QUrl::fromEncoded(encodeUrlBytes(gbkUrl), QUrl::StrictMode); }
