#pragma once
// Reading an input file (a theory file, an ARI or ITS file) whole, as UTF-8
// text. Every failure ends the program with a message naming the path.
#include <string>

namespace varnu {

// The whole content of the file at path. A file that cannot be opened ends
// the program with path ": openFile: " kind " (" system text ")", for
// example "x.ari: openFile: does not exist (No such file or directory)"; a
// failed read with the operation "hGetContents" in place of "openFile"; a
// text that is not UTF-8 with the same operation, "invalid argument" and the
// byte offset of the first bad sequence.
std::string readTextFile(const std::string& path);

// The kind of an I/O failure as the messages above name it ("does not
// exist", "permission denied", ...), from the system error number.
const char* ioFailureKind(int errnum);

}  // namespace varnu
