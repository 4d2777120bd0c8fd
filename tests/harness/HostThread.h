#ifndef HOSTTHREAD_H
#define HOSTTHREAD_H

#include "harness/NetLab.h"

#include <atomic>
#include <functional>
#include <thread>

// Runs `work` on a thread of its own inside host `host` of a lab, so that a
// test can drive load with blocking calls while its own thread keeps the
// event loop of the components under test turning.
class HostThread
{
public:
    HostThread(NetLab &lab, int host, std::function<void()> work)
        : thread([this, &lab, host, work] {
              lab.enter(host);
              work();
              lab.leave();
              done = true;
          })
    {
    }
    ~HostThread() { join(); }
    HostThread(const HostThread &) = delete;
    HostThread &operator=(const HostThread &) = delete;

    bool isDone() const { return done; }
    void join()
    {
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> done{false};
    std::thread thread;
};

#endif
