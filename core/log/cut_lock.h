#pragma once
// The lock that keeps cuts of one folder apart: flock on a lock file
// (kCutLockName) that the holder removes when it is done. A waiter that gets
// the lock of a removed file tries again with the new one. A lock file left
// by a killed cut is taken over like any other.

#include <chrono>
#include <string>

#include "core/text/file_result.h"

namespace qwd {

class CutLock {
  public:
    enum class Status { Locked, Busy, Failed };

    CutLock() = default;
    ~CutLock() { Release(); }
    CutLock(const CutLock&) = delete;
    CutLock& operator=(const CutLock&) = delete;

    // Takes the lock of `folder`, waiting up to `wait` for another cut.
    Status Acquire(const std::string& folder, std::chrono::milliseconds wait);
    void Release();

    // Why the lock could not be taken: the lock file's name and the reason.
    std::string Problem() const;

  private:
    std::string m_path;
    int m_fd = -1;
    FileResult m_problem;
};

}  // namespace qwd
