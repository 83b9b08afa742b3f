// A fresh directory for one test, removed with everything in it afterwards;
// with helpers to lay out and read back the files a test works on.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string operator/(std::string_view relative) const;
  // Writes the bytes (creating directories on the way); reads them back.
  void write(std::string_view relative, std::string_view bytes) const;
  std::string read(std::string_view relative) const;
  void make_dir(std::string_view relative) const;
  bool exists(std::string_view relative) const;

 private:
  std::string path_;
};

// Changes the process's current directory for the life of the object.
class scoped_cwd {
 public:
  explicit scoped_cwd(const std::string& dir);
  ~scoped_cwd();
  scoped_cwd(const scoped_cwd&) = delete;
  scoped_cwd& operator=(const scoped_cwd&) = delete;

 private:
  std::string saved_;
};

}  // namespace platform
