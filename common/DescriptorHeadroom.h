#ifndef DESCRIPTORHEADROOM_H
#define DESCRIPTORHEADROOM_H

// Room in the process's table of open files. A thread's event loop needs a
// descriptor for its wake-up as it starts, and the event loop libraries end
// the process when they find none; a thread is therefore started only when
// a few can be opened, and its start counts as failed otherwise.
namespace DescriptorHeadroom {

constexpr int forThreadStart = 8;

// True when `count` more descriptors can be opened now.
bool available(int count = forThreadStart);

// Raises the soft limit of open files to the hard one; false when it
// could not be read or set.
bool raiseSoftLimit();

}

#endif
