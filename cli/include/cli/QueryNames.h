#pragma once
// The trademark names of a run: reading a names file, and checking that a name
// reaches the service exactly as it was typed. Pure functions: any thread may
// call them.

#include <string>
#include <string_view>
#include <vector>

// Empty when the name (UTF-8) can be sent as it is: valid UTF-8 in which every
// character survives the trip through code page 936 unchanged. Otherwise what is
// wrong, naming the first character (or byte) at fault, e.g.
// the name "a😀" holds U+1F600 "😀", which code page 936 cannot write
// An empty name is fine.
std::string nameProblem(std::string_view name);

struct NameLine {
    int line = 0;  // from 1
    std::string name;
};

// The names of a names file: one a line, LF or CR LF line ends, a UTF-8 byte-order
// mark at the start dropped, blank lines (nothing but spaces and TABs) skipped.
// Names are otherwise taken as written, bytes unchecked.
std::vector<NameLine> readNameLines(std::string_view text);
