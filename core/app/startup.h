#pragma once
// The start-up readers, in their order: QWD.INI, the first net data file, the
// board data, signature, facemark and ID list files. False as soon as one
// fails (it has shown its message): the program then ends.

#include "core/app/sample_setup.h"
#include "core/settings/paths.h"

namespace qwd {

class Feedback;
struct State;

// `cutFolderSound` (when given) is false when a cut that was interrupted
// could not be put back whole (the user has been told); start-up goes on.
bool RunStartupReaders(State& state, bool* cutFolderSound = nullptr);

// Before start-up on a per-user setup folder without QWD.INI: says where
// QWD.INI was looked for and offers to make the starter setup (the sample
// network) there. True when start-up may go on: QWD.INI is there, or it was
// just made, or the folder was chosen by QWD_HOME or is the executable's (the
// missing file is then reported by ReadIni as always). False after No, or
// when the starter setup could not be made (after saying why).
bool OfferStarterSetup(Feedback& fb, const SetupFolder& where, const SampleOptions& sample);

}  // namespace qwd
