#include "Globals.h"

#include <utility>

#include "cancel/CancelToken.h"
#include "query/QueryRun.h"

namespace {

// Each global is shared with whoever stored or read it last, so replacing one
// never frees a text a reader on another thread is still using; null is empty.
using GlobalText = std::shared_ptr<const Text>;

GlobalText gClassNumber;
GlobalText gResultHtml;
GlobalText gRowNumber;
GlobalText gRowName;

GlobalText& globalText(Global global) {
    switch (global) {
        case Global::classNumber:
            return gClassNumber;
        case Global::resultHtml:
            return gResultHtml;
        case Global::rowNumber:
            return gRowNumber;
        case Global::rowName:
            break;
    }
    return gRowName;
}

}  // namespace

std::mutex& globalsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const Text> storeGlobal(Global global, Text value) {
    auto stored = std::make_shared<const Text>(std::move(value));
    GlobalText replaced;  // freed after the lock is released
    const std::lock_guard lock(globalsMutex());
    const CancelToken* run = CancelToken::current();
    if (run && run->cancelled()) return nullptr;
    replaced = std::exchange(globalText(global), stored);
    return stored;
}

Text loadGlobal(Global global) {
    const std::lock_guard lock(globalsMutex());
    const GlobalText& value = globalText(global);
    return value ? *value : Text();
}

Text gClassNumberValue() { return loadGlobal(Global::classNumber); }
Text gResultHtmlValue() { return loadGlobal(Global::resultHtml); }
Text gRowNumberValue() { return loadGlobal(Global::rowNumber); }
Text gRowNameValue() { return loadGlobal(Global::rowName); }

void releaseGlobals() {
    const std::lock_guard lock(globalsMutex());
    for (GlobalText* global : {&gClassNumber, &gResultHtml, &gRowNumber, &gRowName}) global->reset();
}
