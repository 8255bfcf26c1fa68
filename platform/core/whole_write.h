// Appending to a file so that a piece (a line, a row) is either there whole
// or not at all: a full disk or a failing device never leaves half of one.
#pragma once

#include <string_view>

namespace tv {

// Writes bytes at the end of the open file fd. On failure the file is cut
// back to the length it had, errno says why, and the result is false. On a
// pipe or terminal, which cannot be cut back, a failure may leave a part.
bool appendWhole(int fd, std::string_view bytes);

} // namespace tv
