#pragma once
// The operating-system calls of the command-line front end, in one place: the
// arguments as UTF-8, standard streams that pass UTF-8 bytes unchanged, terminal
// detection and Ctrl-C. Linux and Windows branches live in Platform.cpp.

#include <chrono>
#include <string>
#include <vector>

// The program's arguments after its name, as UTF-8. On Windows they come from
// the wide command line, whatever the console's code page; elsewhere argv as is.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Makes standard input, output and error pass bytes unchanged (no line-end
// translation) and a console show UTF-8. Does nothing where that is already so.
void useUtf8StandardStreams();

enum class StandardStream { output, error };

bool isTerminal(StandardStream stream);

// Columns of the terminal standard error writes to; 80 when unknown.
int terminalColumns();

// From now on the first Ctrl-C only sets the interrupt flag (and wakes a pause);
// a second one ends the process as Ctrl-C normally does.
void catchInterrupt();

// True once Ctrl-C has been pressed after catchInterrupt(). Any thread.
bool interruptRequested();

// Waits for the duration or until Ctrl-C, whichever comes first; false when
// interrupted (at once when Ctrl-C came earlier).
bool pauseUnlessInterrupted(std::chrono::milliseconds duration);
