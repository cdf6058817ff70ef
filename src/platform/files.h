#pragma once
// Whole-file replacement that a reader never sees half done.
#include <string>
#include <string_view>

namespace selvane::platform {

// Writes `contents` to a new file beside `path` and renames it over `path`:
// a program reading `path` meanwhile sees either the old file or the new
// one, never a part. Answers 0, or the errno of the step that failed (the
// old file is then untouched and no temporary file is left).
int replaceFile(const std::string& path, std::string_view contents);

}  // namespace selvane::platform
