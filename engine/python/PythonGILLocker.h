#pragma once

namespace Ombrix {

/// Holds the interpreter lock for its lifetime. Any thread; nests. Does nothing while no interpreter runs.
class PythonGILLocker {
public:
    PythonGILLocker();
    ~PythonGILLocker();
    PythonGILLocker(const PythonGILLocker&) = delete;
    PythonGILLocker& operator=(const PythonGILLocker&) = delete;

private:
    bool _locked = false;
    int _previousState = 0;
};

/// Gives the interpreter lock up for its lifetime, however deeply this thread holds it; does nothing when the thread
/// does not hold it. Put one around every wait for another thread, which may need the lock to finish.
class PythonGILReleaser {
public:
    PythonGILReleaser();
    ~PythonGILReleaser();
    PythonGILReleaser(const PythonGILReleaser&) = delete;
    PythonGILReleaser& operator=(const PythonGILReleaser&) = delete;

private:
    void* _threadState = nullptr;
};

}  // namespace Ombrix
