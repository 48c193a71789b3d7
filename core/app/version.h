#pragma once
// The version of qwd and qwdtool, one number set by the build.

namespace qwd {

const char* ProgramVersion();

}  // namespace qwd
