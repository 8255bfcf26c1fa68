// Ordinary accidents of a lab PC, made for real in a child process: a folder
// that is a tiny disk of its own (so writes fail with "No space left on
// device" part way through), or a folder mounted read-only (which holds
// even for root, unlike file modes). Each uses a private mount namespace,
// so nothing outside the child sees it and it is gone when the child ends.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace testsupport {

// In the calling process (a child, before exec): dir becomes a fresh empty
// disk of `bytes`. Empty on success, otherwise why not.
std::string mountSmallDisk(const std::string &dir, std::size_t bytes);
// In the calling process: dir, with what it holds, becomes read-only.
std::string mountReadOnly(const std::string &dir);

// Why a child here cannot make either accident; empty when it can. Tests
// that need one skip with this reason.
std::string accidentsUnavailable();

// Runs body in a forked child; its exit status (-1 when it did not exit).
int inChild(const std::function<int()> &body);

} // namespace testsupport
