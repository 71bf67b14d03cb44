#pragma once
// A fresh, empty folder under the system's temporary folder, readable and
// writable by the current user only; removed with its content when the object
// goes. Throws std::runtime_error when the folder cannot be made. Its path may be
// read from any thread while the object lives.

#include <filesystem>

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};
