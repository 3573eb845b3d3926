#pragma once
// What every program of Quarn does first thing in main, whatever process it is given.

namespace quarn::terminal {

// The start of every program's main:
// - opens the null device on each of standard input, output and error that is not open (input
//   for reading, output and error for writing), so that no file that the program opens later
//   (the server's database or key, a lock, a log, a script's file, a password file) takes one
//   of those numbers: the lines meant for the watcher would land in that file, and a password
//   read from standard input would come from it;
// - makes a write that would grow a file past the file-size limit of the process (`ulimit -f`)
//   fail with "File too large", as a write to a full disk fails, instead of SIGXFSZ ending the
//   program without a word: the program names the file and the cause in its one line.
void openClosedStreamsOnNullAndIgnoreSigxfsz() noexcept;

}  // namespace quarn::terminal
