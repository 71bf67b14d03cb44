#pragma once
// ICU's own converter, used by tests and fuzz targets as the reference that the
// text module's conversions must equal. A converter keeps state between calls,
// so each thread uses its own.

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <memory>
#include <string>
#include <string_view>

class IcuConverter {
  public:
    explicit IcuConverter(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        converter_.reset(ucnv_open(name, &status));
        note(status);
        if (converter_) {
            ucnv_setFromUCallBack(converter_.get(), substituteEveryMissing, nullptr, nullptr, nullptr, &status);
            note(status);
        }
    }

    std::u16string toUtf16(std::string_view bytes) const {
        std::u16string units(2 * bytes.size() + 4, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(converter_.get(), units.data(), static_cast<int32_t>(units.size()),
                                             bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        note(status);
        units.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
        return units;
    }

    std::string fromUtf16(std::u16string_view units) const {
        std::string bytes(4 * units.size() + 4, '\0');
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_fromUChars(converter_.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                                               units.data(), static_cast<int32_t>(units.size()), &status);
        note(status);
        bytes.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
        return bytes;
    }

    // False once opening the converter or any conversion has failed.
    bool ok() const { return ok_; }

  private:
    // A character the target lacks becomes the target's substitute, default-ignorable
    // ones too: ICU's own callback drops those, the code pages as the system knows
    // them do not.
    static void substituteEveryMissing(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                                       UConverterCallbackReason reason, UErrorCode* error) {
        if (reason > UCNV_IRREGULAR) return;
        *error = U_ZERO_ERROR;
        ucnv_cbFromUWriteSub(args, 0, error);
    }

    void note(UErrorCode status) const { ok_ = ok_ && U_SUCCESS(status); }

    struct Closer {
        void operator()(UConverter* converter) const { ucnv_close(converter); }
    };
    std::unique_ptr<UConverter, Closer> converter_;
    mutable bool ok_ = true;
};
