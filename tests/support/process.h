// Running the real program as a child process, as a user starts it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Runs program with args in folder dir; prepare() runs in the child first
// (to set its environment). Standard output goes to the file out, standard
// error to err (the same file is fine). The exit status, -1 when it did not exit.
int runProcess(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
               const std::function<void()> &prepare, const std::string &out, const std::string &err);

// The same with standard output read as the program writes it: each line
// (without its line end) goes to onLine, which may act on the world meanwhile
// (stop a server, free a lock) and may stop the program (SIGSTOP) and let it
// go on; *out gets the whole output. child: the program's process id, for that.
int runProcessReading(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                      const std::function<void()> &prepare,
                      const std::function<void(const std::string &line, int child)> &onLine, std::string *out,
                      const std::string &err);

} // namespace testsupport
