#pragma once
// Putting back a cut that was interrupted: the journal it left is read and
// only the files it lists, as the cut left them, are cut back or removed.

#include <string>

namespace qwd {

class Feedback;
struct JournalPlace;

// The outcome of recovery: nothing to do or all put back; the user told
// what was left alone (the folder may be cut into again); or the folder
// could not be put back (the journal stays for another try).
enum class Recovery { Clean, Reported, Failed };

// Recovery with the cut lock of `place.folder` held.
Recovery RecoverLocked(const JournalPlace& place, Feedback& fb);

}  // namespace qwd
