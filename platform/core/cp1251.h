// Code page 1251 texts and the protocol-style text files written in it.
// Operator texts are UTF-8 inside the program; files the operator keeps are
// in code page 1251 with CR LF line ends.
#pragma once

#include <string>
#include <string_view>

namespace tv {

// A character with no code-page equivalent, and every invalid UTF-8 sequence,
// becomes one '?' and is counted in *unmappable (when given); nothing is
// dropped silently.
std::string utf8ToCp1251(std::string_view utf8, int *unmappable = nullptr);
// The few byte values the code page leaves undefined become '?'.
std::string cp1251ToUtf8(std::string_view cp1251);

// Text files addressed by integer handles. Open creates a missing file and
// never truncates an existing one; every write goes to the end.
// Returns a handle > 0, or -1 when the file cannot be opened.
int openTextFileAppend(const std::string &path);
// Writes the UTF-8 text converted to code page 1251, each line end as CR LF
// (a CR LF already in the text stays one), in one piece: a write that
// fails leaves the file as it was. Returns the number of bytes written, or
// -1 for a bad handle or a failed write (errno then says why).
int writeTextFile(int handle, std::string_view utf8);
// Returns 0, or -1 for a bad handle or a failed close.
int closeTextFile(int handle);

} // namespace tv
