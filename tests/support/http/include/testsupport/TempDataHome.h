#pragma once
// Points XDG_DATA_HOME at a fresh temporary folder for the object's lifetime, so
// that the cookie store a test uses is its own and starts empty. Create it before
// any thread of the test uses the store.

#include <filesystem>

#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempDir.h"

class TempDataHome {
  public:
    // Restores the previous XDG_DATA_HOME and removes the folder when it goes.
    TempDataHome();
    TempDataHome(const TempDataHome&) = delete;
    TempDataHome& operator=(const TempDataHome&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }

  private:
    TempDir folder_;
    ScopedEnvironment environment_;
};
