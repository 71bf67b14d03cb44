#include "testsupport/TempDataHome.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace {

std::filesystem::path makeTemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trademark-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

}  // namespace

TempDataHome::TempDataHome() : path_(makeTemporaryFolder()), environment_({{"XDG_DATA_HOME", path_.string()}}) {}

TempDataHome::~TempDataHome() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}
