#include "DescriptorHeadroom.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

bool DescriptorHeadroom::available(int count)
{
    std::vector<int> opened;
    opened.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int fd = ::eventfd(0, EFD_CLOEXEC);
        if (fd < 0)
            break;
        opened.push_back(fd);
    }
    const bool enough = int(opened.size()) == count;
    for (int fd : opened)
        ::close(fd);
    return enough;
}

bool DescriptorHeadroom::raiseSoftLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}
