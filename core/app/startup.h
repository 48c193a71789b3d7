#pragma once
// The start-up readers, in their order: QWD.INI, the first net data file, the
// board data, signature, facemark and ID list files. False as soon as one
// fails (it has shown its message): the program then ends.

namespace qwd {

struct State;

bool RunStartupReaders(State& state);

}  // namespace qwd
